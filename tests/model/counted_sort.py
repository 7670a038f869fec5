#!/usr/bin/env python3
"""A model of the program's sort, for working out comparison counts.

It follows the steps of the sort routine one by one, written afresh and
kept apart from the C++ code, so that an expected count in a test comes
from here and not from the program: the quicksort with a median of three
(partitions of six or more) down to partitions of fewer than four, the
guard that merge-sorts a partition once more than 8 * n * b comparisons
have been made (b the number of bits of n), the sentinel search among the
first four and the insertion pass.

Elements are compared by their value only (negative, 0, positive), which
is how entries with equal pages and encapsulators compare by key.

  counted_sort.py halves 100000 b a       100000 copies of b, then of a
  counted_sort.py alternate 200000 a b    a, b, a, b, ...
  counted_sort.py list 3 1 2              the values given
  --no-guard                              the quicksort without the guard
  --budget N                              the guard's budget instead
  --start N                               the count made before the sort

It prints the number of comparisons, and "guard fired" when it did.
"""

import sys


class Sorter:
    def __init__(self, values, guard=True, budget=None, start=0):
        self.a = list(values)
        self.count = start
        n = len(self.a)
        if budget is None and guard:
            budget = 8 * n * n.bit_length()
        self.budget = budget
        self.fired = False

    def cmp(self, x, y):
        self.count += 1
        return (x > y) - (x < y)

    def sort(self):
        a = self.a
        n = len(a)
        if n <= 1:
            return
        limit = n
        if n >= 4:
            self.partition_pass(0, n)
            limit = 4
        m = 0
        for k in range(1, limit):
            if self.cmp(a[m], a[k]) > 0:
                m = k
        if m != 0:
            a[0], a[m] = a[m], a[0]
        for p in range(1, n):
            h = p - 1
            while h >= 0 and self.cmp(a[h], a[p]) > 0:
                h -= 1
            h += 1
            if h != p:
                a.insert(h, a.pop(p))

    def merge_sort(self, first, end):
        if end - first <= 1:
            return
        half = first + (end - first) // 2
        self.merge_sort(first, half)
        self.merge_sort(half, end)
        left = self.a[first:half]
        right = self.a[half:end]
        out = []
        i = j = 0
        while i < len(left) and j < len(right):
            if self.cmp(left[i], right[j]) > 0:
                out.append(right[j])
                j += 1
            else:
                out.append(left[i])
                i += 1
        out += left[i:] + right[j:]
        self.a[first:end] = out

    def partition_pass(self, first, end):
        a = self.a
        c = end - first
        while True:
            if self.budget is not None and self.count > self.budget:
                self.fired = True
                self.merge_sort(first, end)
                return
            mid = first + c // 2
            last = end - 1
            if c >= 6:
                j = first if self.cmp(a[first], a[mid]) > 0 else mid
                if self.cmp(a[j], a[last]) > 0:
                    j = mid if j == first else first
                    if self.cmp(a[j], a[last]) < 0:
                        j = last
                if j != mid:
                    a[mid], a[j] = a[j], a[mid]
            i = first
            j = last
            # step 3.1 to 3.4
            while True:
                while i < mid and self.cmp(a[i], a[mid]) <= 0:
                    i += 1
                moved = False
                while j > mid:
                    if self.cmp(a[mid], a[j]) <= 0:
                        j -= 1
                        continue
                    if i == mid:
                        a[i], a[j] = a[j], a[i]
                        mid = j
                        i += 1
                    else:
                        a[i], a[j] = a[j], a[i]
                        i += 1
                        j -= 1
                    moved = True
                    break
                if moved:
                    continue
                if i == mid:
                    break
                a[i], a[mid] = a[mid], a[i]
                mid = i
                j -= 1
            lo = mid - first
            hi = end - (mid + 1)
            if lo <= hi:
                if lo >= 4:
                    self.partition_pass(first, mid)
                first = mid + 1
                c = hi
            else:
                if hi >= 4:
                    self.partition_pass(mid + 1, end)
                end = mid
                c = lo
            if c < 4:
                return


def main(argv):
    guard = "--no-guard" not in argv
    args = [x for x in argv if x != "--no-guard"]
    options = {}
    for name in ("--budget", "--start"):
        if name in args:
            k = args.index(name)
            options[name] = int(args[k + 1])
            del args[k:k + 2]
    if not args:
        sys.exit(__doc__)
    kind = args[0]
    if kind == "halves":
        k = int(args[1])
        values = [args[2]] * k + [args[3]] * k
    elif kind == "alternate":
        n = int(args[1])
        values = [args[2 + i % 2] for i in range(n)]
    elif kind == "list":
        values = [int(x) for x in args[1:]]
    else:
        sys.exit(__doc__)
    s = Sorter(values, guard, options.get("--budget"), options.get("--start", 0))
    sys.setrecursionlimit(10000)
    s.sort()
    assert s.a == sorted(values)
    print(s.count - options.get("--start", 0), "guard fired" if s.fired else "")


if __name__ == "__main__":
    main(sys.argv[1:])

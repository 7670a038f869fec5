#!/usr/bin/env python3
"""The measurements of bench/run (see there): generates the inputs, times
idxsort and its peers side by side, prints the table and checks or records
the checksums of the inputs and of every output.

  measure.py --idxsort BIN --data DIR --checksums FILE --groups G1,G2,...
             [--runs N] [--update-checksums] [--measured TEXT]
"""

import argparse
import hashlib
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "generate.py")
LANGUAGE_LOCALE = "de_DE.UTF-8"

# The generated inputs: name, number of entries, shape of bench/generate.py.
INPUTS = [
    ("gen-10k", 10000, "book"),
    ("gen-100k", 100000, "book"),
    ("gen-1m", 1000000, "book"),
    ("distinct-1m", 1000000, "distinct"),
    ("deep-1m", 1000000, "deep"),
    ("sorted-1m", 1000000, "sorted"),
    ("gen-5m", 5000000, "book"),
    ("utf8-1m", 1000000, "utf8"),
    ("utf8-distinct-1m", 1000000, "utf8-distinct"),
    ("utf8-mixed-1m", 1000000, "utf8-mixed"),
    ("hostile-halves", 200000, "halves"),
    ("hostile-alternating", 200000, "alternating"),
    ("markup-1m", 1000000, "markup"),
    ("xref-1m", 1000000, "xref"),
]
ENTRIES = {name: n for name, n, _ in INPUTS}
SHAPE = {name: shape for name, _, shape in INPUTS}

# Style files of the runs that turn a setting on and off.
STYLES = {
    "markup-on.ist": "sort_markup 1\n",
    "markup-off.ist": "sort_markup 0\n",
    "pages-on.ist": "see_last 1\npage_once 1\n",
    "pages-off.ist": "see_last 0\npage_once 0\n",
}


class Variant:
    """One way of running idxsort on an input. A variant named like its
    input writes <input>.ind and <input>.ilg; any other writes its own
    name's .ind and .ilg (with -o and -t)."""

    def __init__(self, name, options, group, language=False):
        self.name = name
        self.options = options
        self.group = group
        self.language = language


# Per input, the variants of each group; the groups are bench/run's
# options (default, quick, shapes, options, large, language, hostile,
# markup, pages).
VARIANTS = {
    "gen-10k": [Variant("gen-10k", ["-q"], "quick")],
    "gen-100k": [Variant("gen-100k", ["-q"], "quick")],
    "gen-1m": [
        Variant("gen-1m", ["-q"], "default"),
        Variant("gen-1m-l", ["-q", "-l"], "options"),
        Variant("gen-1m-c", ["-q", "-c"], "options"),
    ],
    "distinct-1m": [Variant("distinct-1m", ["-q"], "shapes")],
    "deep-1m": [Variant("deep-1m", ["-q"], "shapes")],
    "sorted-1m": [Variant("sorted-1m", ["-q"], "shapes")],
    "gen-5m": [Variant("gen-5m", ["-q"], "large")],
    "utf8-1m": [
        Variant("utf8-1m", ["-q", "-L"], "language", language=True),
        Variant("utf8-1m-on", ["-q", "-L", "-s", "markup-on.ist"], "markup", language=True),
        Variant("utf8-1m-off", ["-q", "-L", "-s", "markup-off.ist"], "markup", language=True),
    ],
    "utf8-distinct-1m": [
        Variant("utf8-distinct-1m", ["-q", "-L"], "language", language=True),
        Variant("utf8-distinct-1m-on", ["-q", "-L", "-s", "markup-on.ist"], "markup", language=True),
        Variant("utf8-distinct-1m-off", ["-q", "-L", "-s", "markup-off.ist"], "markup", language=True),
    ],
    "utf8-mixed-1m": [Variant("utf8-mixed-1m", ["-q", "-L"], "language", language=True)],
    "hostile-halves": [Variant("hostile-halves", ["-q"], "hostile")],
    "hostile-alternating": [Variant("hostile-alternating", ["-q"], "hostile")],
    "markup-1m": [
        Variant("markup-1m-on", ["-q", "-L", "-s", "markup-on.ist"], "markup", language=True),
        Variant("markup-1m-off", ["-q", "-L", "-s", "markup-off.ist"], "markup", language=True),
    ],
    "xref-1m": [
        Variant("xref-1m-on", ["-q", "-s", "pages-on.ist"], "pages"),
        Variant("xref-1m-off", ["-q", "-s", "pages-off.ist"], "pages"),
    ],
}
# Inputs also timed with sort in the locale of ordering by language.
SORT_IN_LOCALE = {"utf8-1m", "utf8-distinct-1m"}
# Pairs of variants whose ratio is printed: what is measured, on, off.
PAIRS = [
    ("markup reading (-L, sort_markup 1 / 0)", "markup-1m-on", "markup-1m-off"),
    ("markup reading on utf8-1m (-L, sort_markup 1 / 0)", "utf8-1m-on", "utf8-1m-off"),
    ("markup reading on utf8-distinct-1m (-L, sort_markup 1 / 0)", "utf8-distinct-1m-on",
     "utf8-distinct-1m-off"),
    ("cross-references last, each page once (1 / 0)", "xref-1m-on", "xref-1m-off"),
]
# The shapes made to be hostile to the sort; every other one must stay
# below the guard's budget.
HOSTILE = {"hostile-halves", "hostile-alternating"}

ALL_NAMES = [v.name for name, _, _ in INPUTS for v in VARIANTS[name]]


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def generate(data, name):
    path = os.path.join(data, name + ".idx")
    if os.path.exists(path) and os.path.getsize(path) > 0 and os.path.getmtime(path) >= os.path.getmtime(GENERATOR):
        return
    print("Generating %s.idx (%d entries) ..." % (name, ENTRIES[name]), flush=True)
    subprocess.run([sys.executable, GENERATOR, str(ENTRIES[name]), "--seed", "1", "--shape", SHAPE[name],
                    "-o", path + ".tmp"], check=True)
    os.replace(path + ".tmp", path)


def idxsort_args(binary, variant, input_name):
    args = [binary] + variant.options
    if variant.name != input_name:
        args += ["-o", variant.name + ".ind", "-t", variant.name + ".ilg"]
    return args + [input_name + ".idx"]


def environment(locale):
    env = dict(os.environ)
    env.pop("INDEXSTYLE", None)
    if locale is not None:
        env["LC_ALL"] = locale
    return env


def timed(args, env):
    t0 = time.perf_counter()
    r = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t0, r.returncode


def peak_rss_kb(args, env, report):
    """Runs args once under GNU time; its peak resident set size in kB, or
    None when the run failed."""
    r = subprocess.run(["/usr/bin/time", "-v", "-o", report] + args, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.stderr.write(r.stderr.decode("utf-8", "replace"))
        return None
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(report).read())
    return int(m.group(1))


def comparisons(ilg):
    m = re.search(rb"done \((\d+) comparisons\)", open(ilg, "rb").read())
    return int(m.group(1)) if m else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--idxsort", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--checksums", required=True)
    ap.add_argument("--groups", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--update-checksums", action="store_true")
    ap.add_argument("--measured", default="")
    args = ap.parse_args()
    groups = set(args.groups.split(","))
    n_cores = cores()

    plan = []  # (input name, [variants])
    for name, _, _ in INPUTS:
        chosen = [v for v in VARIANTS[name] if v.group in groups]
        if chosen:
            plan.append((name, chosen))

    os.makedirs(args.data, exist_ok=True)
    for name, _ in plan:
        generate(args.data, name)
    os.chdir(args.data)
    for style, text in STYLES.items():
        if not os.path.exists(style) or open(style).read() != text:
            with open(style, "w") as f:
                f.write(text)

    # sort of the same file, on all cores and on one; in the C locale, and
    # for some inputs also in the locale of ordering by language.
    def peers(name):
        p = [("sort -p%d" % n_cores, ["sort", "--parallel=%d" % n_cores], "C"),
             ("sort -p1", ["sort", "--parallel=1"], "C")]
        if name in SORT_IN_LOCALE:
            p += [("locale sort -p%d" % n_cores, ["sort", "--parallel=%d" % n_cores], LANGUAGE_LOCALE),
                  ("locale sort -p1", ["sort", "--parallel=1"], LANGUAGE_LOCALE)]
        return [(label, cmd + ["-o", "/dev/null", name + ".idx"], environment(loc)) for label, cmd, loc in p]

    failed = False
    actual = {}  # checksum name -> sha256
    rows = []
    for name, variants in plan:
        n = ENTRIES[name]
        size = os.path.getsize(name + ".idx")
        print("Measuring %s (%d entries; %s; %d runs each) ..." % (
            name, n, ", ".join(v.name for v in variants), args.runs), flush=True)
        actual[name + ".idx"] = sha256(name + ".idx")
        commands = []  # (label, args, env, variant or None)
        info = {}
        ok = True
        for v in variants:
            env = environment(LANGUAGE_LOCALE if v.language else "")
            run_args = idxsort_args(args.idxsort, v, name)
            for ext in ("ind", "ilg"):
                if os.path.exists(v.name + "." + ext):
                    os.remove(v.name + "." + ext)
            # The warm-up run (it also brings the input into the page
            # cache) gives the peak memory and the outputs checked.
            rss = peak_rss_kb(run_args, env, v.name + ".time")
            if rss is None:
                print("FAILED: idxsort %s exited with an error" % " ".join(run_args[1:]), file=sys.stderr)
                failed = True
                ok = False
                continue
            for ext in ("ind", "ilg"):
                actual[v.name + "." + ext] = sha256(v.name + "." + ext)
            info[v.name] = (rss, comparisons(v.name + ".ilg"))
            commands.append((v.name, run_args, env, v))
        if not ok and not commands:
            continue
        peer_commands = peers(name)
        for _, cmd, env in peer_commands:
            subprocess.run(cmd, env=env, check=True)
        commands += [(label, cmd, env, None) for label, cmd, env in peer_commands]

        times = {label: [] for label, _, _, _ in commands}
        n_variants = len(commands) - len(peer_commands)
        for r in range(args.runs):
            # Every other round takes the variants, and then the peers, in
            # the reverse order, so that a drift of the machine's load
            # within a round, or the command timed just before, does not
            # favour one of them.
            order = commands[:n_variants], commands[n_variants:]
            if r % 2:
                order = order[0][::-1], order[1][::-1]
            for label, cmd, env, v in order[0] + order[1]:
                t, status = timed(cmd, env)
                if status != 0:
                    print("FAILED: %s exited with status %d on a timed run" % (" ".join(cmd), status),
                          file=sys.stderr)
                    failed = True
                times[label].append(t)
        # Every run must write the same output.
        for v in variants:
            if v.name not in info:
                continue
            for ext in ("ind", "ilg"):
                if sha256(v.name + "." + ext) != actual[v.name + "." + ext]:
                    print("MISMATCH: %s.%s differs between two runs of idxsort on the same input" % (v.name, ext),
                          file=sys.stderr)
                    failed = True
        median = {label: statistics.median(t) for label, t in times.items()}
        for v in variants:
            if v.name not in info:
                continue
            rss, count = info[v.name]
            rows.append(dict(name=v.name, input=name, n=n, size=size, rss=rss, count=count, t=median[v.name],
                             times=times[v.name], lo=min(times[v.name]), hi=max(times[v.name]),
                             multi=median["sort -p%d" % n_cores], single=median["sort -p1"],
                             locale_multi=median.get("locale sort -p%d" % n_cores),
                             locale_single=median.get("locale sort -p1")))

    report(rows, args, n_cores)
    status = check_checksums(args, actual, failed, rows)
    sys.exit(status)


def report(rows, args, n_cores):
    print()
    print("idxsort: %s; %d timed runs of each command, median wall times" % (args.measured, args.runs))
    print("cores: %d (sort -p%d is LC_ALL=C sort --parallel=%d, sort -p1 is --parallel=1)" % (
        n_cores, n_cores, n_cores))
    print()
    head = "%-20s %8s %8s %9s %9s %7s %9s %7s %8s %7s %7s" % (
        "run", "entries", "input MB", "idxsort s", "sort -p%d" % n_cores, "ratio", "sort -p1", "ratio",
        "RSS MB", "RSS/in", "cmp/nb")
    print(head)
    per_entry = {}
    for r in rows:
        bits = r["n"].bit_length()
        count = r["count"]
        per_entry[r["name"]] = r["t"] / r["n"]
        print("%-20s %8d %8.2f %9.4f %9.4f %7.2f %9.4f %7.2f %8.1f %7.2f %7s" % (
            r["name"], r["n"], r["size"] / 1e6, r["t"], r["multi"], r["t"] / r["multi"], r["single"],
            r["t"] / r["single"], r["rss"] / 1024, r["rss"] * 1024 / r["size"],
            "%.2f" % (count / (r["n"] * bits)) if count is not None else "-"))
    print("(idxsort range per run: %s)" % ", ".join("%s %.4f-%.4f s" % (r["name"], r["lo"], r["hi"]) for r in rows))
    print("(cmp/nb: comparisons / (n * b), b the bits of n; the sort's guard can only have fired above 8)")
    for r in rows:
        if r["locale_multi"] is not None:
            print("%s: idxsort -L %.4f s; sort in %s %.4f s on all cores (ratio %.3f), %.4f s on one (ratio %.3f)" % (
                r["name"], r["t"], LANGUAGE_LOCALE, r["locale_multi"], r["t"] / r["locale_multi"],
                r["locale_single"], r["t"] / r["locale_single"]))
    by_name = {r["name"]: r for r in rows}
    for what, on, off in PAIRS:
        if on in by_name and off in by_name:
            # The two are timed in the same rounds: the ratio of each round
            # is less moved by the load of the machine than the medians.
            ratios = [a / b for a, b in zip(by_name[on]["times"], by_name[off]["times"])]
            print("%s: ratio %.3f (median of the %d rounds' ratios, %.3f to %.3f; medians %.4f s / %.4f s)" % (
                what, statistics.median(ratios), len(ratios), min(ratios), max(ratios), by_name[on]["t"],
                by_name[off]["t"]))
    if "gen-1m" in per_entry and "gen-100k" in per_entry:
        print("time per entry, 1M / 100k: %.2f" % (per_entry["gen-1m"] / per_entry["gen-100k"]))
    if "gen-5m" in per_entry and "gen-1m" in per_entry:
        print("time per entry, 5M / 1M: %.2f" % (per_entry["gen-5m"] / per_entry["gen-1m"]))


def ordered(names):
    known = []
    for name, _, _ in INPUTS:
        known.append(name + ".idx")
        for v in VARIANTS[name]:
            known += [v.name + ".ind", v.name + ".ilg"]
    return [k for k in known if k in names] + sorted(k for k in names if k not in known)


def check_checksums(args, actual, failed, rows):
    expected = {}
    if os.path.exists(args.checksums):
        for line in open(args.checksums):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            s, f = line.split(None, 1)
            expected[f] = s
    print()
    status = 0
    # A shape not made hostile that spends the guard's budget is a shape
    # the guard would change.
    for r in rows:
        if r["count"] is not None and r["input"] not in HOSTILE and r["count"] > 8 * r["n"] * r["n"].bit_length():
            print("GUARD: %s made %d comparisons, more than the budget 8 * n * b" % (r["name"], r["count"]))
            status = 1
    if args.update_checksums:
        if failed or status:
            print("bench/run: not updating the checksums after a failed run", file=sys.stderr)
            return 1
        expected.update(actual)
        with open(args.checksums, "w") as f:
            f.write("# sha256 of the generated benchmark inputs (seed 1) and of the .ind and\n"
                    "# .ilg that idxsort writes for them, in every way bench/run runs it (the\n"
                    "# groups of shapes are chosen by its options); checked by bench/run,\n"
                    "# rewritten by bench/run --update-checksums.\n")
            for k in ordered(expected):
                f.write("%s  %s\n" % (expected[k], k))
        print("Checksums written to bench/checksums:")
        for k in ordered(actual):
            print("  %s  %s" % (actual[k], k))
        return 0
    for k in ordered(actual):
        want = expected.get(k)
        if want is None:
            print("MISSING: no checksum recorded for %s (bench/run --update-checksums records it)" % k)
            status = 1
        elif want != actual[k]:
            if k.endswith(".idx"):
                print("MISMATCH: %s (the generator now writes another input)" % k)
            else:
                print("MISMATCH: %s (idxsort's output changed)" % k)
            status = 1
        else:
            print("ok: %s" % k)
    return 1 if failed else status


if __name__ == "__main__":
    main()

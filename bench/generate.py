#!/usr/bin/env python3
"""Write a realistic raw index file for benchmarking idxsort.

The file imitates what a typesetter writes for a large book: one
\\indexentry{key}{page} line per index request, in document order.

  * keys of one to three levels ("!"), made of pseudo-words built from
    syllables; some words have an upper-case initial, some level-0 keys are
    all digits, a few are symbols (TeX macros, punctuation);
  * about a fifth of the entries have a display text ("sort@Display");
  * about a tenth carry an encapsulator ("|textbf", "|emph");
  * some keys have an explicit range, "|(" on one page and "|)" on a later
    page of the same key;
  * pages are mostly arabic, with lower-case roman front matter and an
    appendix numbered chapter-page ("3-12");
  * every key occurs on one to twenty pages, and the lines follow the
    document, so pages rise through the file.

The generator keeps the file free of conditions that draw warnings: on one
page a key carries only one encapsulator, no encapsulated page falls inside
an explicit range, every range opens and closes on arabic body pages of the
same key, and no key text holds a character that is special in the key
argument.

With --shape distinct every key occurs on one or two pages only, so that
most keys are distinct; with --shape deep every key has three levels and
two in five have a display text.

The output depends only on the seed, the shape and the number of
entries: the same three always give a byte-identical file.  Only random.Random.random() is
used, whose sequence for an integer seed Python keeps stable across
versions; all derived choices are made here.
"""

import argparse
import random
import sys
import unicodedata

ONSETS = ["", "", "b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p",
          "r", "s", "t", "v", "w", "z", "br", "cr", "dr", "fl", "gr", "pl",
          "pr", "sk", "st", "str", "th", "tr", "ch", "sh", "qu", "sl", "sn",
          "sp", "bl", "gl"]
VOWELS = ["a", "e", "i", "o", "u", "a", "e", "o", "ai", "ea", "ou", "io",
          "y", "ae", "ie", "ee"]
CODAS = ["", "", "", "", "", "", "", "n", "r", "s", "l", "m", "t", "nd", "st", "rk", "x",
         "ng", "ck", "ll", "ph"]

# Symbol keys (first character in the symbol class); none holds a character
# that is special in the key argument (! @ | ") and braces are balanced.
SYMBOLS = ["*", "+", "-", "/", "<", "=", ">", "&", "#", "$", "~", "[", "]",
           "(", ")", ",", ".", ";", ":", "?", "^", "_", "\\", "'", "`",
           "$\\alpha$", "$\\beta$", "$\\gamma$", "$\\pi$", "$\\sum$",
           "$x^2$", "$\\infty$", "<=", ">=", "==", "->", "<-", "&&", "++",
           "#define", "#include", "\\LaTeX", "\\TeX", "3D", "2nd order",
           "4th edition", "80/20 rule", "$n$-gram", "\\S"]

DISPLAY_FORMS = ["\\emph{%s}", "\\textit{%s}", "\\texttt{%s}", "\\textsc{%s}",
                 "%s", "\\textbf{%s}"]


class Rng:
    """Integer and choice helpers on top of random.Random.random()."""

    def __init__(self, seed):
        self._r = random.Random(seed)
        self.random = self._r.random

    def below(self, n):
        """An integer in 0 .. n-1."""
        v = int(self.random() * n)
        return v if v < n else n - 1

    def between(self, lo, hi):
        """An integer in lo .. hi, both included."""
        return lo + self.below(hi - lo + 1)

    def choice(self, seq):
        return seq[self.below(len(seq))]

    def weighted(self, weights):
        """An index into weights, chosen in proportion to them."""
        x = self.random() * sum(weights)
        for i, w in enumerate(weights):
            x -= w
            if x < 0:
                return i
        return len(weights) - 1

    def chance(self, p):
        return self.random() < p


def make_vocabulary(rng, size, onsets=ONSETS, vowels=VOWELS, codas=CODAS):
    """Distinct pseudo-words; about one in eight has an upper-case initial."""
    seen = {}
    words = []
    while len(words) < size:
        syllables = 1 + rng.weighted([25, 45, 25, 5])
        w = "".join(rng.choice(onsets) + rng.choice(vowels) + rng.choice(codas)
                    for _ in range(syllables))
        if len(w) < 2 or w in seen:
            continue
        seen[w] = True
        if rng.chance(0.125):
            w = w[0].upper() + w[1:]
        words.append(w)
    return words


def roman(n):
    out = []
    for value, letters in ((1000, "m"), (900, "cm"), (500, "d"), (400, "cd"),
                           (100, "c"), (90, "xc"), (50, "l"), (40, "xl"),
                           (10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")):
        while n >= value:
            out.append(letters)
            n -= value
    return "".join(out)


class Document:
    """Maps a position in the document (0 <= pos < 1) to a page.

    Front matter (roman pages) takes the first 2 %, the body (arabic pages)
    the next 92 %, and five appendices numbered chapter-page the last 6 %.
    """

    FRONT_END = 0.02
    BODY_END = 0.94
    APPENDICES = 5

    def __init__(self, entries):
        self.body_pages = max(40, min(9999, round(entries / 15)))
        self.front_pages = max(4, min(30, self.body_pages // 50))
        self.appendix_pages = max(3, min(60, self.body_pages // 100))

    def page(self, pos):
        """(page text, region) with region 'front', 'body' or 'appendix'."""
        if pos < self.FRONT_END:
            n = 1 + int(pos / self.FRONT_END * self.front_pages)
            return roman(min(n, self.front_pages)), "front"
        if pos < self.BODY_END:
            span = self.BODY_END - self.FRONT_END
            n = 1 + int((pos - self.FRONT_END) / span * self.body_pages)
            return str(min(n, self.body_pages)), "body"
        total = self.APPENDICES * self.appendix_pages
        k = int((pos - self.BODY_END) / (1 - self.BODY_END) * total)
        k = min(k, total - 1)
        return "%d-%d" % (1 + k // self.appendix_pages,
                          1 + k % self.appendix_pages), "appendix"


class KeyMaker:
    """Builds distinct keys: tuples of (sort, display) pairs, one per level."""

    def __init__(self, rng, words, deep=False):
        self.rng = rng
        self.words = words
        self.deep = deep
        self.seen = {}
        # Popular level-0 heads that gather subitems.
        self.heads = [self.phrase() for _ in range(max(50, len(words) // 8))]

    def word(self):
        # A skewed draw: some words are much more common than others.
        r = self.rng.random()
        return self.words[int(r * r * len(self.words))]

    def phrase(self):
        n = 1 + self.rng.weighted([75, 20, 5])
        return " ".join(self.word() for _ in range(n))

    def level0(self):
        r = self.rng.random()
        if r < 0.010:
            return str(self.rng.between(1, 2100))
        if r < 0.016:
            return self.rng.choice(SYMBOLS)
        if r < 0.030:
            # A person: "Surname, Given"
            return "%s, %s" % (self.capital(self.word()),
                               self.capital(self.word()))
        return self.phrase()

    @staticmethod
    def capital(w):
        return w[0].upper() + w[1:]

    def sublevel(self):
        if self.rng.chance(0.02):
            return str(self.rng.between(1, 999))
        return self.phrase()

    def display(self, text):
        form = self.rng.choice(DISPLAY_FORMS)
        if form == "%s":
            # A capitalised display text; a text without a lower-case
            # initial (a symbol, a number, a name) gets \emph instead, so
            # that the display always differs from the sort text.
            if self.capital(text) != text:
                return self.capital(text)
            form = "\\emph{%s}"
        return form % text

    def new_key(self):
        while True:
            levels = 3 if self.deep else 1 + self.rng.weighted([55, 35, 10])
            if levels == 1:
                sorts = [self.level0()]
            else:
                sorts = [self.rng.choice(self.heads)]
                sorts += [self.sublevel() for _ in range(levels - 1)]
            displays = [""] * levels
            if self.rng.chance(0.4 if self.deep else 0.2):
                lvl = self.rng.below(levels)
                displays[lvl] = self.display(sorts[lvl])
            key = tuple(zip(sorts, displays))
            if key not in self.seen:
                self.seen[key] = True
                return key


def key_text(key):
    return "!".join(s + ("@" + d if d else "") for s, d in key)


def occurrence_count(rng):
    """One to twenty pages per key, small counts most common."""
    return 1 + int(20 * rng.random() ** 2.5)


def plan_key(rng, doc, count):
    """Positions, pages and encapsulators of the occurrences of one key.

    Returns a list of (position, page text, encapsulator).
    """
    # The key is discussed over a stretch of the document: mostly a few
    # pages, sometimes the whole book; never fewer than three pages per
    # occurrence, so that repeats on one page stay the exception.
    width = 0.002 + 0.4 * rng.random() ** 3
    width = min(0.98, max(width, 3.0 * count / doc.body_pages))
    start = rng.random() * (1 - width)
    positions = sorted(start + width * rng.random() for _ in range(count))
    pages = [doc.page(p) for p in positions]

    # Group the occurrences by page: within one page a key has one
    # encapsulator, so repeats on a page are exact duplicates.
    groups = []  # [first index, last index] of runs of equal pages
    for i, (text, _) in enumerate(pages):
        if groups and pages[groups[-1][0]][0] == text:
            groups[-1][1] = i
        else:
            groups.append([i, i])

    encaps = [""] * len(groups)
    for g in range(len(groups)):
        if rng.chance(0.1):
            encaps[g] = "textbf" if rng.chance(0.6) else "emph"

    encs = [""] * count
    for g, (a, b) in enumerate(groups):
        for i in range(a, b + 1):
            encs[i] = encaps[g]

    # An explicit range on arabic body pages: opened on one page of the key,
    # closed on a later one; the pages in between stay plain.
    if len(groups) >= 2 and rng.chance(0.15):
        body = [g for g, (a, _) in enumerate(groups)
                if pages[a][1] == "body" and int(pages[a][0]) >= 20]
        if len(body) >= 2:
            k = rng.below(len(body) - 1)
            g_open = body[k]
            g_close = body[rng.between(k + 1, len(body) - 1)]
            bold = rng.chance(0.2)
            for g in range(g_open, g_close + 1):
                a, b = groups[g]
                for i in range(a, b + 1):
                    encs[i] = ""
            encs[groups[g_open][0]] = "(textbf" if bold else "("
            encs[groups[g_close][1]] = ")"

    return [(positions[i], pages[i][0], encs[i]) for i in range(count)]


# Other shapes than a book's index, for checking that the figures hold:
# "distinct", keys that occur on one or two pages, so that most keys are
# distinct; "deep", keys of three levels, two in five with a display text;
# "utf8", a book's index whose words also hold accented letters, written
# as UTF-8 (for ordering by language); "utf8-distinct", such words in keys
# that occur on one or two pages; "utf8-mixed", the same with every other
# line written with its accents decomposed (NFD), so that many texts are
# two forms of the same characters, which collate equal; "sorted", a book's index whose lines
# are already in about the order of the index (keys without regard to
# case, then pages); "markup", a book's index of UTF-8 words where about a
# third of the keys are written as markup (commands, accents as macros,
# math, groups); "xref", a book's index rich in cross-references (see,
# see also, and the hypertext package's form of both) and in pages
# referred to both plainly and with emphasis; and two hostile inputs
# for the sort: "halves", copies of one entry followed by as many copies
# of another, and "alternating", two entries taking turns.
SHAPES = ("book", "distinct", "deep", "utf8", "utf8-distinct", "utf8-mixed", "sorted", "markup", "xref",
          "halves", "alternating")

UTF8_ONSETS = ONSETS + ["\u00e4", "\u00f6", "\u00fc", "\u00e9", "\u0142", "\u00e5", "\u00e7", "sz", "cs",
                        "\u015b", "\u017c", "\u00f0", "\u00fe", "gy"]
UTF8_VOWELS = VOWELS + ["\u00e4", "\u00f6", "\u00fc", "\u00e9", "\u00e8", "\u00e1", "\u00ed", "\u00f3",
                        "\u00e5", "\u00f8"]
UTF8_CODAS = CODAS + ["\u00df", "\u0144", "\u0107", "\u00f1", "\u00e7"]


GREEK = ["alpha", "beta", "gamma", "delta", "epsilon", "lambda", "mu", "pi", "sigma", "omega", "Gamma",
         "Delta", "Sigma", "Omega"]
TEXT_COMMANDS = ["texttt", "emph", "textit", "textsc", "textbf", "mathrm"]
# Accents written as macros, each with the letters it goes on: control
# symbols, and a control word that takes its argument after a blank.
ACCENTS = [('\\"', "aou"), ("\\'", "e"), ("\\`", "ae"), ("\\^", "aeo"), ("\\~", "n"), ("\\c ", "c"),
           ("\\v ", "sz")]


class MarkupKeyMaker(KeyMaker):
    """Keys where about a third of the texts are written as markup."""

    def phrase(self):
        text = KeyMaker.phrase(self)
        if not self.rng.chance(0.22):
            return text
        kind = self.rng.below(5)
        if kind == 0:  # a command around the text
            return "\\%s{%s}" % (self.rng.choice(TEXT_COMMANDS), text)
        if kind == 1:  # an accent macro in the place of a letter
            accent, letters = self.rng.choice(ACCENTS)
            places = [i for i, ch in enumerate(text) if ch in letters]
            if places:
                i = self.rng.choice(places)
                return text[:i] + accent + text[i] + text[i + 1:]
            return "\\IeC {\\\"%s}%s" % (self.rng.choice("AOU"), text)
        if kind == 2:  # the accent of an older input encoding
            i = self.rng.below(len(text))
            return text[:i] + "\\IeC {\\\"%s}" % self.rng.choice("aouAOU") + text[i:]
        if kind == 3:  # math
            return "$\\%s$-%s" % (self.rng.choice(GREEK), text)
        words = text.split(" ")  # groups
        if len(words) > 1:
            return "{{%s} %s}" % (self.capital(words[0]), " ".join(words[1:]))
        return "{%s} et~al." % self.capital(text)


CROSS_REFERENCES = ["see{%s}", "seealso{%s}", "hyperindexformat{\\see {%s}}", "hyperindexformat{\\seealso {%s}}",
                    "hyperindexformat{\\see{%s}}", "see {%s}", "seeonly{%s}", "indexsee{%s}"]


def add_cross_references(rng, keys, plan):
    """Cross-references and plain pages beside emphasised ones.

    About one key in six gets a cross-reference to another key, made on
    one or two of its pages; about half of the emphasised pages are also
    referred to plainly on the same page.
    """
    extra = []
    if rng.chance(0.17):
        target = keys.phrase()
        form = rng.choice(CROSS_REFERENCES) % target
        for _ in range(1 + rng.below(2)):
            pos, page, _ = plan[rng.below(len(plan))]
            extra.append((pos, page, form))
    for pos, page, enc in plan:
        if enc in ("textbf", "emph") and rng.chance(0.5):
            extra.append((pos, page, ""))
    return plan + extra


def index_order(event):
    """About the order of the index: the key without regard to case, then
    the document position (pages rise through it)."""
    pos, seq, key, _, _ = event
    return (key.lower(), key, pos, seq)


def hostile(entries, shape, out):
    first, second = "\\indexentry{b}{1}\n", "\\indexentry{a}{1}\n"
    if shape == "halves":
        half = entries // 2
        out.write(first * (entries - half) + second * half)
    else:
        out.write("".join(second if k % 2 == 0 else first for k in range(entries)))


def generate(entries, seed, out, shape="book"):
    if shape in ("halves", "alternating"):
        hostile(entries, shape, out)
        return
    rng = Rng(seed)
    vocabulary = max(20000, min(60000, entries // 10))
    if shape.startswith("utf8") or shape == "markup":
        words = make_vocabulary(rng, vocabulary, UTF8_ONSETS, UTF8_VOWELS, UTF8_CODAS)
    else:
        words = make_vocabulary(rng, vocabulary)
    if shape == "markup":
        keys = MarkupKeyMaker(rng, words)
    else:
        keys = KeyMaker(rng, words, deep=shape == "deep")
    doc = Document(entries)
    occurrences = (lambda r: 1 + r.below(2)) if shape.endswith(("distinct", "mixed")) else occurrence_count

    events = []  # (position, sequence, key text, page, encapsulator)
    seq = 0
    while len(events) < entries:
        key = key_text(keys.new_key())
        count = min(occurrences(rng), entries - len(events))
        plan = plan_key(rng, doc, count)
        if shape == "xref":
            plan = add_cross_references(rng, keys, plan)[:entries - len(events)]
        for pos, page, enc in plan:
            events.append((pos, seq, key, page, enc))
            seq += 1
    events.sort(key=index_order if shape == "sorted" else None)

    lines = []
    for k, (_, _, key, page, enc) in enumerate(events):
        if shape == "utf8-mixed" and k % 2 == 1:
            key = unicodedata.normalize("NFD", key)
        lines.append("\\indexentry{%s%s}{%s}\n" % (key, "|" + enc if enc else "", page))
    out.write("".join(lines))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("entries", type=int, help="number of index lines")
    ap.add_argument("-s", "--seed", type=int, default=1, help="seed (default 1)")
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    ap.add_argument("--shape", choices=SHAPES, default="book", help="book (default), " + ", ".join(SHAPES[1:]))
    args = ap.parse_args()
    if args.entries < 1:
        ap.error("the number of entries must be at least 1")
    if args.output:
        encoding = "utf-8" if args.shape.startswith("utf8") or args.shape == "markup" else "latin-1"
        with open(args.output, "w", encoding=encoding, newline="\n") as f:
            generate(args.entries, args.seed, f, args.shape)
    else:
        generate(args.entries, args.seed, sys.stdout, args.shape)


if __name__ == "__main__":
    main()

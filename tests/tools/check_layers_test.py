#!/usr/bin/env python3
"""The layer check on small trees of its own: each case lays a tree (a list
and a few sources), runs scripts/check-layers on it and compares the exit
status and the faults it names."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

LAYERS = """\
# a list of three folders
src/low/
src/mid/     low icu
src/top/     low mid
src/main.cpp top
tests/support/reference_*   low
"""

# A tree that keeps to LAYERS; each case changes or adds files to it.
CLEAN = {
    "src/LAYERS": LAYERS,
    "src/low/low.h": "#pragma once\n#include <string>\n",
    "src/low/low.cpp": '#include "low/low.h"\n#include "low.h"\n',
    "src/mid/mid.h": '#pragma once\n#include "low/low.h"\n#include <unicode/utf8.h>\n',
    "src/mid/mid.cpp": '#include "mid/mid.h"\n#include "../low/low.h"\n',
    "src/top/top.h": '#pragma once\n#include "mid/mid.h"\n',
    "src/main.cpp": '#include "top/top.h"\n',
    "tests/support/helper.h": '#include "top/top.h"\n',
    "tests/support/reference_low.cpp": '#include "low/low.h"\n#include "helper.h"\n',
    "tests/unit/mid/mid_test.cpp": '#include "mid/mid.h"\n#include "helper.h"\n#include <gtest/gtest.h>\n',
    "tests/unit/top/top_helper.h": '#include "top/top.h"\n',
}

# (name, files changed or added, expected status, lines expected on the
# standard error, each as the start of a line)
CASES = [
    ("a tree that keeps to its list", {}, 0, []),
    ("a folder includes one above it", {
        "src/low/low.cpp": '#include "low/low.h"\n\n#include "mid/mid.h"\n',
    }, 1, ['src/low/low.cpp:3: includes "mid/mid.h" (of src/mid/), but src/low/ may include only low ']),
    ("a folder includes one it does not stand on", {
        "src/mid/mid.cpp": '#include "top/top.h"\n',
    }, 1, ['src/mid/mid.cpp:1: includes "top/top.h" (of src/top/)']),
    ("a relative include reaches a folder above", {
        "src/low/low.cpp": '#include "../top/top.h"\n',
    }, 1, ['src/low/low.cpp:1: includes "../top/top.h" (of src/top/)']),
    ("ICU outside the folders that may include it", {
        "src/top/top.cpp": '#include "top/top.h"\n  #  include <unicode/coll.h>\n',
    }, 1, ["src/top/top.cpp:2: includes <unicode/coll.h> (of ICU), but src/top/ may include only top, low, mid "]),
    ("main includes a folder other than its own line's", {
        "src/main.cpp": '#include "top/top.h"\n#include "low/low.h"\n',
    }, 1, ['src/main.cpp:2: includes "low/low.h" (of src/low/), but src/main.cpp may include only top ']),
    ("a source includes a test helper", {
        "src/top/top.cpp": '#include "helper.h"\n',
    }, 1, ['src/top/top.cpp:1: includes "helper.h", which is not found']),
    ("a unit test includes a folder above its own", {
        "tests/unit/mid/mid_test.cpp": '#include "mid/mid.h"\n#include "top/top.h"\n',
    }, 1, ['tests/unit/mid/mid_test.cpp:2: includes "top/top.h" (of src/top/), but the tests of src/mid/ ']),
    ("a unit test includes the helpers of another folder's tests", {
        "tests/unit/mid/mid_test.cpp": '#include "top/top_helper.h"\n',
    }, 1, ['tests/unit/mid/mid_test.cpp:1: includes "top/top_helper.h" (a helper of the tests of src/top/)']),
    ("a reference includes what it checks", {
        "tests/support/reference_low.cpp": '#include "mid/mid.h"\n',
    }, 1, ['tests/support/reference_low.cpp:1: includes "mid/mid.h" (of src/mid/), but tests/support/reference_* ']),
    ("every fault is named, not only the first", {
        "src/low/low.cpp": '#include "mid/mid.h"\n#include "top/top.h"\n',
        "src/mid/mid.cpp": '#include "top/top.h"\n',
    }, 1, ["src/low/low.cpp:1: ", "src/low/low.cpp:2: ", "src/mid/mid.cpp:1: "]),
    ("a folder of src/ without a line", {
        "src/extra/extra.cpp": '#include "low/low.h"\n',
    }, 2, ["layers: src/LAYERS: src/extra/ has no line"]),
    ("a file of src/ that no line holds", {
        "src/other.cpp": "int x;\n",
    }, 1, ["src/other.cpp: no line of src/LAYERS holds this file"]),
    ("a line names a folder that is not there", {
        "src/LAYERS": LAYERS.replace("src/top/     low mid", "src/top/     low mid lower"),
    }, 2, ["layers: src/LAYERS:4: lower is neither a folder of src/ nor icu"]),
    ("folders that include each other", {
        "src/LAYERS": LAYERS.replace("src/low/", "src/low/ top"),
    }, 2, ["layers: src/LAYERS: the folders include each other: low -> top -> "]),
]


def lay(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, changes, status, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                lay(root, {**CLEAN, **changes})
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, status, run.stderr)
                lines = run.stderr.splitlines()
                for start in expected:
                    self.assertTrue(any(line.startswith(start) for line in lines),
                                    f"no line starts with {start!r}:\n{run.stderr}")
                if status == 1:
                    faults = [line for line in lines if not line.startswith("layers:")]
                    self.assertEqual(len(faults), len(expected), run.stderr)
                    self.assertEqual(run.stdout, "")
                if status == 0:
                    self.assertEqual(run.stderr, "")
                    self.assertRegex(run.stdout, r"^layers: the includes of 9 files keep to src/LAYERS\n$")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""Regenerates the reference fixtures into a temporary folder and compares
them with the committed ones, byte for byte.

    python3 tests/tools/check_reference_fixtures.py [REPO_ROOT]

Fails when a committed fixture differs from what the references write now,
when a reference writes a file that is not committed, or when a committed
fixture of a known kind has no structure behind it any more.  The
references' own self-checks (--check) run first.
"""

import os
import subprocess
import sys
import tempfile

# (reference script, fixture folder relative to the repository, fixture suffixes)
REFERENCES = [
    ("tests/tools/reference_report.py", "tests/data", (".in", ".trace.dat", ".peaks.csv")),
    ("tests/tools/reference_display.py", "tests/data/display",
     (".in", ".trace.dat", ".xy", ".plot.pbm", ".plot.txt")),
]


def first_difference(want, got):
    for i, (a, b) in enumerate(zip(want, got)):
        if a != b:
            line = want.count(b"\n", 0, i) + 1
            return "first difference at byte %d (line %d)" % (i, line)
    return "lengths %d and %d" % (len(want), len(got))


def check(root, script, folder, suffixes):
    problems = []
    r = subprocess.run([sys.executable, os.path.join(root, script), "--check"], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("%s --check failed:\n%s%s" % (script, r.stdout, r.stderr))
    with tempfile.TemporaryDirectory(prefix="xrdtrace-fixtures-") as tmp:
        r = subprocess.run([sys.executable, os.path.join(root, script), "--write", tmp],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return problems + ["%s --write failed:\n%s%s" % (script, r.stdout, r.stderr)]
        written = sorted(os.listdir(tmp))
        committed_dir = os.path.join(root, folder)
        for name in written:
            path = os.path.join(committed_dir, name)
            with open(os.path.join(tmp, name), "rb") as fh:
                got = fh.read()
            if not os.path.isfile(path):
                problems.append("%s/%s is written by %s but not committed" % (folder, name, script))
                continue
            with open(path, "rb") as fh:
                want = fh.read()
            if got != want:
                problems.append("%s/%s differs from what %s writes now: %s"
                                % (folder, name, script, first_difference(want, got)))
        for name in sorted(os.listdir(committed_dir)):
            if name.endswith(suffixes) and name not in written:
                problems.append("%s/%s is committed but %s no longer writes it" % (folder, name, script))
        print("%s: %d files compared with %s" % (script, len(written), folder))
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    problems = []
    for script, folder, suffixes in REFERENCES:
        problems += check(root, script, folder, suffixes)
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

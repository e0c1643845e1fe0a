#!/usr/bin/env python3
"""Checks the bzip2 files the plug-in wrote with Debian's bzip2: bzip2 -t,
and bzip2 -dc must give exactly the bytes of the <file>.expected beside each.

usage: check_written.py <folder>
"""

import os
import subprocess
import sys


def main():
    folder = sys.argv[1]
    failures = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("w_") and n.endswith(".bz2"))
    if len(names) < 2:
        failures.append("expected 2 written files, found %d" % len(names))
    for name in names:
        path = os.path.join(folder, name)
        with open(path + ".expected", "rb") as source:
            expected = source.read()
        tested = subprocess.run(["bzip2", "-t", path], capture_output=True, text=True)
        if tested.returncode != 0:
            failures.append("%s: bzip2 -t failed: %s" % (name, tested.stderr))
        unpacked = subprocess.run(["bzip2", "-dc", path], capture_output=True)
        if unpacked.returncode != 0 or unpacked.stdout != expected:
            failures.append("%s: bzip2 -dc gives other bytes" % name)
    for failure in failures:
        print(failure)
    print("%d files checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

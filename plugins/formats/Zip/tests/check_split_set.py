#!/usr/bin/env python3
"""Checks the split set the engine wrote (x.z01, x.z02, x.zip in 1 MiB
volumes) with independent tools: 7z tests the set as it stands, Debian's
`zip -s 0 --out` joins it, and unzip -t and 7z t pass the joined archive.

usage: check_split_set.py <zip-split-engine folder>
"""

import os
import subprocess
import sys


def run(command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")


def main():
    folder = sys.argv[1]
    failures = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("x.z"))
    if names != ["x.z01", "x.z02", "x.zip"]:
        failures.append("volumes: %s" % names)
    for name in names:
        if os.path.getsize(os.path.join(folder, name)) > 1024 * 1024:
            failures.append("%s is larger than 1 MiB" % name)
    split = os.path.join(folder, "x.zip")
    result = run(["7z", "t", split])
    if result.returncode != 0 or "Volumes = 3" not in result.stdout:
        failures.append("7z t of the set failed\n%s" % result.stdout[-2000:])
    joined = os.path.join(folder, "joined.zip")
    if os.path.exists(joined):
        os.remove(joined)
    result = run(["zip", "-s", "0", split, "--out", joined])
    if result.returncode != 0:
        failures.append("zip -s 0 could not join the set\n%s" % result.stdout[-2000:])
    else:
        for command in (["unzip", "-t", joined], ["7z", "t", joined]):
            result = run(command)
            if result.returncode != 0:
                failures.append("%s failed on the joined archive\n%s" % (command[0], result.stdout[-2000:]))
    for failure in failures:
        print(failure)
    print("split set checked, %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

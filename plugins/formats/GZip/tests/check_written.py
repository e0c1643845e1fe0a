#!/usr/bin/env python3
"""Checks the gzip files the plug-in wrote with independent tools: gzip -t,
gzip -dc and Python's gzip module must give exactly the bytes of the
<file>.expected beside each one; one header is read field by field.

usage: check_written.py <folder>
"""

import gzip
import os
import subprocess
import sys


def main():
    folder = sys.argv[1]
    failures = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("w_") and n.endswith(".gz"))
    if len(names) < 5:
        failures.append("expected 5 written files, found %d" % len(names))
    for name in names:
        path = os.path.join(folder, name)
        with open(path + ".expected", "rb") as source:
            expected = source.read()
        tested = subprocess.run(["gzip", "-t", path], capture_output=True, text=True)
        if tested.returncode != 0:
            failures.append("%s: gzip -t failed: %s" % (name, tested.stderr))
        unpacked = subprocess.run(["gzip", "-dc", path], capture_output=True)
        if unpacked.returncode != 0 or unpacked.stdout != expected:
            failures.append("%s: gzip -dc gives other bytes" % name)
        try:
            with gzip.open(path, "rb") as archive:
                if archive.read() != expected:
                    failures.append("%s: Python's gzip gives other bytes" % name)
        except Exception as error:
            failures.append("%s: Python's gzip: %s" % (name, error))
    # The header of w_text.gz carries its name and the archive comment, both ISO 8859-1.
    text = os.path.join(folder, "w_text.gz")
    if os.path.exists(text):
        with open(text, "rb") as archive:
            head = archive.read(200)
        fields = head[10:].split(b"\0")
        if head[3] != 0x18 or fields[0] != b"report.txt" or fields[1] != "r\u00e9sum\u00e9 of the report".encode("latin-1"):
            failures.append("w_text.gz: header flags %02x, fields %r" % (head[3], fields[:2]))
    for failure in failures:
        print(failure)
    print("%d files checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

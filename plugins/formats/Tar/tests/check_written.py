#!/usr/bin/env python3
"""Checks the tar archives the plug-in wrote with independent tools: `tar -t`
lists them and Python's tarfile extracts each entry with the name, type,
time and bytes of the <archive>.expected beside it (name, size, CRC-32 in
hexadecimal, time, type, "ro" for a read-only file or "rw", tab-separated);
a read-only file has no write permission, any other its owner's.

usage: check_written.py <folder>
"""

import os
import subprocess
import sys
import tarfile
import zlib


def main():
    folder = sys.argv[1]
    failures = []
    names = sorted(n for n in os.listdir(folder) if n.startswith("w_") and n.endswith(".tar"))
    if not names:
        failures.append("no written archive found")
    for name in names:
        path = os.path.join(folder, name)
        listed = subprocess.run(["tar", "-tvf", path], capture_output=True, text=True)
        if listed.returncode != 0 or listed.stderr:
            failures.append("%s: tar -t failed: %s" % (name, listed.stderr))
        expected = []
        with open(path + ".expected", encoding="utf-8") as manifest:
            for line in manifest:
                entry, size, crc, time, kind, access = line.rstrip("\n").split("\t")
                expected.append((entry, int(size), int(crc, 16), int(time), kind, access))
        with tarfile.open(path) as tar:
            members = tar.getmembers()
            if len(members) != len(expected):
                failures.append("%s: tarfile lists %d entries, %d written" % (name, len(members), len(expected)))
                continue
            for member, (entry, size, crc, time, kind, access) in zip(members, expected):
                data = tar.extractfile(member).read() if member.isfile() else b""
                got = (member.name, member.size, zlib.crc32(data), int(member.mtime), member.type.decode())
                if got != (entry, size, crc, time, kind):
                    failures.append("%s: %r listed as %r" % (name, (entry, size, crc, time, kind), got))
                writable = member.mode & 0o222 != 0
                if writable != (access == "rw") or (writable and not member.mode & 0o200):
                    failures.append("%s: %s has mode %o, expected %s" % (name, entry, member.mode, access))
    # Headers only: an entry of 9 GiB dated the day before 1970.
    huge = os.path.join(folder, "h_huge.tar")
    if os.path.exists(huge):
        # The data are not there, so only the first entry is asked for.
        with tarfile.open(huge) as tar:
            first = tar.firstmember
            if (first.name, first.size, int(first.mtime)) != ("huge.bin", 9 << 30, -86400):
                failures.append("h_huge.tar: tarfile lists %r" % ((first.name, first.size, first.mtime),))
    else:
        failures.append("h_huge.tar was not written")
    for failure in failures:
        print(failure)
    print("%d archives checked, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Makes the bzip2 archives the plug-in tests read, with Debian's bzip2, and
beside each one a manifest line of what the entry must list as and decode to:
name, size, CRC-32 of the data, modification time (seconds since 1970, UTC),
tab-separated. Each archive is checked with `bzip2 -t` first.

usage: make_fixtures.py <output folder>
"""

import os
import random
import shutil
import subprocess
import sys
import zlib

ARCHIVE_TIME = 1600000000     # the archive file's own time: bzip2 keeps none inside


def bzip2_file(folder, data, options, archive_name, listed_name):
    archive = os.path.join(folder, archive_name)
    with open(archive, "wb") as out:
        subprocess.run(["bzip2", "-c"] + options, input=data, stdout=out, check=True)
    subprocess.run(["bzip2", "-t", archive], check=True)
    os.utime(archive, (ARCHIVE_TIME, ARCHIVE_TIME))
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        out.write("%s\t%d\t%08x\t%d\n" % (listed_name, len(data), zlib.crc32(data), ARCHIVE_TIME))
    return archive


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rng = random.Random(26)
    text = b"".join(b"line %d of the bzip2 fixture\n" % i for i in range(3000))
    noise = bytes(rng.getrandbits(8) for _ in range(50000))

    good = bzip2_file(folder, text, ["-9"], "report.txt.bz2", "report.txt")
    bzip2_file(folder, noise, ["-1"], "backup.tbz2", "backup.tar")
    bzip2_file(folder, b"", [], "empty.bz2", "empty")

    with open(good, "rb") as whole:
        stream = whole.read()
    with open(os.path.join(folder, "not_bzip.txt"), "wb") as out:
        out.write(text[:100])
    with open(os.path.join(folder, "bad_level.bz2"), "wb") as out:
        out.write(b"BZh0" + stream[4:])           # no block size 0
    with open(os.path.join(folder, "bad_magic.bz2"), "wb") as out:
        out.write(stream[:4] + b"\0" * 6 + stream[10:])
    with open(os.path.join(folder, "cut.bz2"), "wb") as out:
        out.write(stream[:4])                     # the signature and nothing else


if __name__ == "__main__":
    main()

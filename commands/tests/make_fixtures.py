#!/usr/bin/env python3
"""Makes the archives the command-layer tests run their jobs on, with
Debian's zip:

- plain.zip: a few deflated files and a folder;
- events.zip (with events.z01, events.z02): a split set, encrypted with the
  password "secret", whose large entry has one byte changed in the first
  volume, so that testing it raises every kind of engine event a reading job
  has: phases, items, password, error, progress, volume naming and change,
  and the scanners' notice.

usage: make_fixtures.py <output folder>
"""

import os
import random
import shutil
import subprocess
import sys

OUT = os.path.abspath(sys.argv[1])
STAMP = 1_600_000_000


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (STAMP, STAMP))


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    rng = random.Random(49)

    plain = os.path.join(OUT, "plainsrc")
    write(plain, "readme.txt", b"Mekto runs this job on its worker.\r\n" * 30)
    write(plain, "data/numbers.txt", "".join("%d\n" % i for i in range(2000)).encode())
    write(plain, "data/random.bin", bytes(rng.getrandbits(8) for _ in range(20_000)))
    run("zip", "-q", "-r", "-X", "-9", os.path.join(OUT, "plain.zip"), ".", cwd=plain)

    events = os.path.join(OUT, "eventsrc")
    write(events, "large.bin", bytes(rng.getrandbits(8) for _ in range(150_000)))
    write(events, "small.txt", b"small entry\n" * 10)
    run("zip", "-q", "-X", "-0", "-s", "64k", "-P", "secret",
        os.path.join(OUT, "events.zip"), "large.bin", "small.txt", cwd=events)
    first = os.path.join(OUT, "events.z01")
    with open(first, "r+b") as f:
        f.seek(40_000)
        byte = f.read(1)
        f.seek(40_000)
        f.write(bytes([byte[0] ^ 0x40]))

    with open(os.path.join(OUT, "ready"), "w") as f:
        f.write("ok\n")


main()

#!/usr/bin/env python3
"""Archives for the extractor pool, made by Debian's tar, zip and 7z: sizes
from 1 byte to 3 KiB with every 250th file at 96 KiB, so the groups carry
uneven loads.
  src/, many.tar, many.zip, many.7z        2,000 files in 20 folders
  few-src/, few.tar, few.zip, few.7z       the first 240 of them
"""
import os
import shutil
import subprocess
import sys

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
src = os.path.join(out, "src")
MTIME = 1_600_000_000

few = os.path.join(out, "few-src")
for i in range(2000):
    folders = [os.path.join(src, "d%02d" % (i % 20))]
    if i < 240:
        folders.append(os.path.join(few, "d%02d" % (i % 20)))
    size = 96 * 1024 if i % 250 == 0 else (i * 37) % 3072 + 1
    state = i + 1
    data = bytearray()
    while len(data) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        data += b"%08x item %d " % (state, i)
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "f%04d.txt" % i)
        with open(path, "wb") as f:
            f.write(bytes(data[:size]))
        os.utime(path, (MTIME, MTIME))

for tree, name in ((src, "many"), (few, "few")):
    run = lambda *args: subprocess.run(args, cwd=tree, check=True, stdout=subprocess.DEVNULL)
    members = sorted(os.listdir(tree))
    run("tar", "--owner=0", "--group=0", "--numeric-owner", "-cf", os.path.join(out, name + ".tar"), *members)
    run("zip", "-q", "-r", os.path.join(out, name + ".zip"), *members)
    run("7z", "a", "-bd", "-mx=1", os.path.join(out, name + ".7z"), *members)

#!/usr/bin/env python3
"""Makes the archives the conversion and repair tests start from: a small tree
zipped plain, under the traditional cipher and under AES-256 by Debian's zip
and 7z, and a copy with the stored bytes of one entry damaged.

usage: make_sources.py <folder>
"""

import os
import random
import shutil
import subprocess
import sys
import zipfile

FILES = {
    "readme.txt": b"Mekto conversion source\r\n" * 200,
    "one.bin": b"x",
    "empty.txt": b"",
    "folder/random.bin": random.Random(7).randbytes(150_000),
    "folder/deeper/text.log": b"archive entry volume block coder\r\n" * 4000,
    "folder/victim.txt": b"this entry is damaged on purpose " * 900,
    "folder/after.txt": b"the entry after the damaged one\r\n" * 300,
}


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    tree = os.path.join(folder, "tree")
    os.makedirs(os.path.join(tree, "folder", "empty folder"))
    for name, data in FILES.items():
        path = os.path.join(tree, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    run = lambda *args: subprocess.run(list(args), cwd=tree, check=True)
    run("zip", "-q", "-r", "-X", os.path.join(folder, "plain.zip"), ".")
    run("zip", "-q", "-r", "-X", "-P", "secret", os.path.join(folder, "trad.zip"), ".")
    run("7z", "a", "-bso0", "-tzip", "-mem=AES256", "-psecret", os.path.join(folder, "aes.zip"), ".")

    # One byte in the middle of victim.txt's deflated data flipped.
    with zipfile.ZipFile(os.path.join(folder, "plain.zip")) as archive:
        info = archive.getinfo("folder/victim.txt")
    data = bytearray(open(os.path.join(folder, "plain.zip"), "rb").read())
    header = info.header_offset
    name_length = int.from_bytes(data[header + 26:header + 28], "little")
    extra_length = int.from_bytes(data[header + 28:header + 30], "little")
    start = header + 30 + name_length + extra_length
    data[start + info.compress_size // 2] ^= 0x55
    with open(os.path.join(folder, "damaged.zip"), "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())

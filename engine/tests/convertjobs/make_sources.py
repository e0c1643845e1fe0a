#!/usr/bin/env python3
"""Makes the archives the conversion and repair tests start from: a small tree
zipped plain, under the traditional cipher and under AES-256 by Debian's zip
and 7z, copies with one entry damaged, and a small archive of several
methods for the mutation runs.

usage: make_sources.py <folder>
"""

import os
import random
import shutil
import subprocess
import sys
import zipfile

DAMAGED = "folder/victim.txt"

FILES = {
    "readme.txt": b"Mekto conversion source\r\n" * 200,
    "one.bin": b"x",
    "empty.txt": b"",
    "folder/random.bin": random.Random(7).randbytes(150_000),
    "folder/deeper/text.log": b"archive entry volume block coder\r\n" * 4000,
    "folder/victim.txt": b"this entry is damaged on purpose " * 900,
    "folder/after.txt": b"the entry after the damaged one\r\n" * 300,
}


SMALL = {
    "notes.txt": " ".join(random.Random(12).choices(["archive", "entry", "block", "volume", "coder", "header",
                                                     "\r\n"], k=700)).encode(),
    "stored.bin": random.Random(11).randbytes(1500),
    "packed.txt": b"packed with bzip2 " * 120,
    "dir/empty.txt": b"",
    "dir/inner.txt": b"inside the folder " * 60,
}


def victim_data_start(data, info):
    header = info.header_offset
    name_length = int.from_bytes(data[header + 26:header + 28], "little")
    extra_length = int.from_bytes(data[header + 28:header + 30], "little")
    return header + 30 + name_length + extra_length


def flip_victim(source, target):
    with zipfile.ZipFile(source) as archive:
        info = archive.getinfo(DAMAGED)
    data = bytearray(open(source, "rb").read())
    data[victim_data_start(data, info) + info.compress_size // 2] ^= 0x55
    with open(target, "wb") as out:
        out.write(data)


def change_victim_crc(source, target):
    with zipfile.ZipFile(source) as archive:
        info = archive.getinfo(DAMAGED)
    data = bytearray(open(source, "rb").read())
    wrong = (info.CRC ^ 0x5A5A5A5A).to_bytes(4, "little")
    assert not info.flag_bits & 0x8
    data[info.header_offset + 14:info.header_offset + 18] = wrong
    # The central record of the entry: its name follows the 46-byte record.
    name = DAMAGED.encode()
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        length = int.from_bytes(data[at + 28:at + 30], "little")
        if bytes(data[at + 46:at + 46 + length]) == name:
            data[at + 16:at + 20] = wrong
            break
        at = data.find(b"PK\x01\x02", at + 46)
    else:
        raise SystemExit("no central record for " + DAMAGED)
    with open(target, "wb") as out:
        out.write(data)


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
    # The split conversions start from stored and solid sources as well.
    run("zip", "-q", "-r", "-X", "-0", os.path.join(folder, "stored.zip"), ".")
    run("7z", "a", "-bso0", "-t7z", "-ms=on", os.path.join(folder, "solid.7z"), ".")

    # Damaged copies: one byte in the middle of victim.txt's stored data
    # flipped (plain and under the traditional cipher), and its CRC changed
    # in both headers while its data stay sound.
    flip_victim(os.path.join(folder, "plain.zip"), os.path.join(folder, "damaged.zip"))
    flip_victim(os.path.join(folder, "trad.zip"), os.path.join(folder, "damaged_trad.zip"))
    change_victim_crc(os.path.join(folder, "plain.zip"), os.path.join(folder, "crc_damaged.zip"))

    # A small archive of several methods for the mutation runs.
    small = os.path.join(folder, "small-tree")
    os.makedirs(os.path.join(small, "dir"))
    for name, data in SMALL.items():
        with open(os.path.join(small, *name.split("/")), "wb") as out:
            out.write(data)
    target = os.path.join(folder, "small.zip")
    run_in = lambda *args: subprocess.run(list(args), cwd=small, check=True)
    run_in("zip", "-q", "-X", target, "notes.txt", "dir", "dir/empty.txt", "dir/inner.txt")
    run_in("zip", "-q", "-X", "-0", target, "stored.bin")
    run_in("zip", "-q", "-X", "-Z", "bzip2", target, "packed.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())

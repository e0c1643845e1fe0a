#!/usr/bin/env python3
"""Makes the archives the external format plug-ins list and extract through
the engine: 7z archives of one small tree by Debian's 7z (LZMA2, PPMd, BCJ2,
encrypted data, encrypted headers, solid and not, split into volumes), an
ISO by genisoimage, a CAB by gcab, an LZH by jlha's lha, an XZ and an LZMA
stream by xz, a Z stream by compress, a WIM by 7z, a WIM split into volumes
by wimlib, a damaged 7z, RAR 5 archives of stored entries written here from
the format's block layout (no tool here writes RAR; Debian's 7z tests them),
and stand-ins that carry the RAR signature and nothing valid after it.

usage: make_archives.py <output folder>
"""

import os
import random
import shutil
import subprocess
import sys
import zlib

OUT = os.path.abspath(sys.argv[1])
SOURCE = os.path.join(OUT, "source")
STAMP = 1_600_000_000  # 2020-09-13
PASSWORD = "Secret pass"


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def make_source():
    rng = random.Random(24)
    files = {
        "readme.txt": b"Mekto reads this archive.\r\n" * 40,
        "data/random.bin": bytes(rng.getrandbits(8) for _ in range(70_000)),
        "data/zeros.bin": bytes(50_000),
        "data/deep/nested/text.txt": "".join("line %d\n" % i for i in range(3000)).encode(),
        "empty.txt": b"",
        # Call and jump opcodes for the BCJ2 filter to work on.
        "program.exe": b"MZ" + b"".join(b"\xe8" + rng.getrandbits(32).to_bytes(4, "little") + b"\x90" * 11
                                        for _ in range(2000)),
    }
    for name, content in files.items():
        path = os.path.join(SOURCE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    os.makedirs(os.path.join(SOURCE, "empty folder"), exist_ok=True)
    for root, dirs, names in os.walk(SOURCE):
        for name in names + dirs:
            os.utime(os.path.join(root, name), (STAMP, STAMP))
    os.utime(SOURCE, (STAMP, STAMP))


def seven_zip(name, *switches):
    target = os.path.join(OUT, name)
    if os.path.exists(target):
        os.remove(target)
    run("7z", "a", "-bd", *switches, target, ".", cwd=SOURCE)
    return target


# RAR 5 archives of stored entries, written from the published block layout
# (no tool here writes RAR) and tested by Debian's 7z before use.
RAR5_SIGNATURE = b"Rar!\x1a\x07\x01\x00"


def vint(n):
    out = bytearray()
    while True:
        out.append((n & 0x7F) | (0x80 if n >> 7 else 0))
        n >>= 7
        if not n:
            return bytes(out)


def rar5_block(kind, flags, body, data=None):
    # Common flags: 0x2 a data area follows, 0x8 it goes on from the previous
    # volume, 0x10 it goes on in the next one.
    fields = vint(kind) + vint(flags | (0x2 if data is not None else 0))
    if data is not None:
        fields += vint(len(data))
    header = vint(len(fields) + len(body)) + fields + body
    return zlib.crc32(header).to_bytes(4, "little") + header + (data or b"")


def rar5_main(volume=None):
    if volume is None:
        return rar5_block(1, 0, vint(0))
    return rar5_block(1, 0, vint(0x1 | (0x2 if volume else 0)) + (vint(volume) if volume else b""))


def rar5_file(name, content, part=None, crc=None, flags=0, folder=False):
    # File flags: 0x1 folder, 0x2 Unix time, 0x4 CRC; store method, Windows host.
    body = (vint(0x1 | 0x2 if folder else 0x2 | 0x4) + vint(len(content))
            + vint(0x10 if folder else 0x20) + STAMP.to_bytes(4, "little")
            + (b"" if folder else (zlib.crc32(content) if crc is None else crc).to_bytes(4, "little"))
            + vint(0) + vint(0) + vint(len(name.encode())) + name.encode())
    return rar5_block(2, flags, body, None if folder else (content if part is None else part))


def rar5_end(more_volumes=False):
    return rar5_block(5, 0, vint(1 if more_volumes else 0))


def make_rar5():
    rar = os.path.join(OUT, "rar")
    os.makedirs(rar)

    def source(name):
        with open(os.path.join(SOURCE, name), "rb") as f:
            return f.read()

    readme, zeros, random_bytes = source("readme.txt"), source("data/zeros.bin"), source("data/random.bin")
    tree = (RAR5_SIGNATURE + rar5_main() + rar5_file("readme.txt", readme) + rar5_file("data", b"", folder=True)
            + rar5_file("data/zeros.bin", zeros) + rar5_file("empty folder", b"", folder=True) + rar5_end())
    with open(os.path.join(rar, "tree.rar"), "wb") as f:
        f.write(tree)
    # random.bin cut across two volumes: the first part carries its own CRC,
    # the last the whole file's.
    cut = 30_000
    with open(os.path.join(rar, "vol.part1.rar"), "wb") as f:
        f.write(RAR5_SIGNATURE + rar5_main(0) + rar5_file("readme.txt", readme)
                + rar5_file("random.bin", random_bytes, random_bytes[:cut], zlib.crc32(random_bytes[:cut]), 0x10)
                + rar5_end(True))
    with open(os.path.join(rar, "vol.part2.rar"), "wb") as f:
        f.write(RAR5_SIGNATURE + rar5_main(1) + rar5_file("random.bin", random_bytes, random_bytes[cut:], None, 0x8)
                + rar5_end())
    for good in ("tree.rar", "vol.part1.rar"):
        run("7z", "t", "-bd", os.path.join(rar, good))
    # Damaged: stored bytes of readme.txt changed, so its CRC fails.
    damaged = bytearray(tree)
    at = damaged.index(readme[:20])
    damaged[at + 5] ^= 0xFF
    with open(os.path.join(rar, "damaged.rar"), "wb") as f:
        f.write(damaged)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    make_source()
    seven_zip("lzma2.7z", "-m0=LZMA2", "-ms=on")
    seven_zip("ppmd.7z", "-m0=PPMd", "-ms=off")
    seven_zip("bcj2.7z", "-mf=BCJ2", "-m0=LZMA")
    seven_zip("encrypted.7z", "-p" + PASSWORD, "-mhe=off")
    seven_zip("headers.7z", "-p" + PASSWORD, "-mhe=on")
    seven_zip("tree.wim", "-twim")
    # Volumes of 20 KiB: split.7z.001, .002 ...
    for old in os.listdir(OUT):
        if old.startswith("split.7z."):
            os.remove(os.path.join(OUT, old))
    seven_zip("split.7z", "-m0=LZMA2", "-v20k")

    # The same tree by the other tools. CAB keeps no folders; ISO and LZH
    # keep the empty one.
    run("genisoimage", "-quiet", "-J", "-R", "-o", os.path.join(OUT, "tree.iso"), SOURCE)
    files = sorted(os.path.relpath(os.path.join(root, name), SOURCE)
                   for root, dirs, names in os.walk(SOURCE) for name in names)
    run("gcab", "-c", "-z", os.path.join(OUT, "tree.cab"), *files, cwd=SOURCE)
    run("jlha", "a2q", os.path.join(OUT, "tree.lzh"), *sorted(os.listdir(SOURCE)), cwd=SOURCE)
    # A WIM split by wimlib into tree.swm, tree2.swm ...: volumes the library
    # asks for by name.
    swm = os.path.join(OUT, "swm")
    os.makedirs(swm)
    run("wimlib-imagex", "capture", SOURCE, os.path.join(swm, "whole.wim"), "--compress=LZX")
    run("wimlib-imagex", "split", os.path.join(swm, "whole.wim"), os.path.join(swm, "tree.swm"), "0.05")
    os.remove(os.path.join(swm, "whole.wim"))

    # One file in an XZ stream; its name is the archive's without ".xz".
    xz_dir = os.path.join(OUT, "xz")
    os.makedirs(xz_dir)
    shutil.copy(os.path.join(SOURCE, "data", "deep", "nested", "text.txt"), os.path.join(xz_dir, "text.txt"))
    run("xz", "-k", "-9", os.path.join(xz_dir, "text.txt"))
    run("xz", "-k", "--format=lzma", os.path.join(xz_dir, "text.txt"))
    shutil.copy(os.path.join(xz_dir, "text.txt.xz"), os.path.join(xz_dir, "notes.txz"))
    shutil.copy(os.path.join(xz_dir, "text.txt"), os.path.join(xz_dir, "expected.txt"))
    # compress replaces its input by text.txt.Z.
    run("compress", "-f", os.path.join(xz_dir, "text.txt"))

    # Damaged: bytes inside the packed data of a non-solid archive changed.
    with open(seven_zip("plain.7z", "-m0=LZMA2", "-ms=off"), "rb") as f:
        data = bytearray(f.read())
    for at in range(200, 400):
        data[at] ^= 0x5A
    with open(os.path.join(OUT, "damaged.7z"), "wb") as f:
        f.write(data)
    # Cut: the end header is gone.
    with open(os.path.join(OUT, "cut.7z"), "wb") as f:
        f.write(data[: len(data) // 2])

    make_rar5()
    with open(os.path.join(OUT, "standin.rar"), "wb") as f:
        f.write(b"Rar!\x1a\x07\x01\x00" + bytes(random.Random(5).getrandbits(8) for _ in range(200)))
    with open(os.path.join(OUT, "standin4.rar"), "wb") as f:
        f.write(b"Rar!\x1a\x07\x00" + bytes(random.Random(6).getrandbits(8) for _ in range(200)))


main()

#!/usr/bin/env python3
"""Samples for the coders over the 7-Zip library, made and checked with
Debian's tools.

make <dir>:  a small tree; ZIP archives of it made by Debian's 7z with
             Deflate64 (method 9) and PPMd (method 98); LHA archives of one
             file made by jlha with -lh5-, -lh6- and -lh7-; and the raw coded
             stream of that file cut out of each archive (<name>.raw); and
             ZIP archives of one Implode (method 6) entry for each
             dictionary size and tree count, imploded here (no tool at hand
             implodes) and accepted by 7z's test before they are used.
check <dir>: the ZIP archives the engine wrote with PPMd and Deflate64 pass
             7z's test (and unzip's, for Deflate64), every entry is of the
             method or stored, and 7z extracts the tree.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

WORDS = [b"archive ", b"entry ", b"volume ", b"block ", b"coder ", b"stream ",
         b"header ", b"the ", b"of ", b"\r\n", b"library ", b"method "]


def text(size, seed):
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += WORDS[rng.randrange(len(WORDS))]
    return bytes(out[:size])


def make_tree(root):
    rng = random.Random(24)
    files = {
        "text.txt": text(300_000, 1),
        "random.bin": bytes(rng.randrange(256) for _ in range(70_000)),
        "zeros.bin": bytes(1 << 20),
        "one.txt": b"x",
        "empty.txt": b"",
        "sub/nested.txt": text(5000, 2),
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "sub", "empty-folder"), exist_ok=True)


class BitWriter:
    """Bits from the lowest of each byte up, as Implode reads them."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, bits):
        for i in range(bits):
            self.acc |= ((value >> i) & 1) << self.count
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def done(self):
        if self.count:
            self.out.append(self.acc)
        return bytes(self.out)


def implode(data, flags):
    """A greedy imploder whose Shannon-Fano trees give every value of a tree
    the same code length, so each code is the value's complement sent from
    its highest bit down. Flag bit 1: 8 KiB dictionary (7 low distance bits
    sent as they are), else 4 KiB (6); bit 2: literals through a tree of 256
    codes and matches of 3 bytes or more, else plain literals and matches of 2
    or more."""
    big, literal_tree = flags & 2, flags & 4
    out = BitWriter()

    def tree_code(value, bits):
        code = ((1 << bits) - 1) - value
        out.put(int(format(code, "0%db" % bits)[::-1], 2), bits)

    # A tree: its byte count less one, then bytes of (run length - 1, code length - 1).
    tree64 = bytes([3, 0xF5, 0xF5, 0xF5, 0xF5])
    tree256 = bytes([15] + [0xF7] * 16)
    head = (tree256 if literal_tree else b"") + tree64 + tree64
    window = 8192 if big else 4096
    low = 7 if big else 6
    shortest = 3 if literal_tree else 2
    starts = {}
    i = 0
    while i < len(data):
        best, distance = 0, 0
        for j in reversed(starts.get(data[i:i + 2], [])[-16:]):
            if i - j > window:
                continue
            length = 0
            while i + length < len(data) and length < shortest + 62 and data[j + length] == data[i + length]:
                length += 1
            if length > best:
                best, distance = length, i - j
        if best >= shortest:
            out.put(0, 1)
            out.put((distance - 1) & ((1 << low) - 1), low)
            tree_code((distance - 1) >> low, 6)
            tree_code(best - shortest, 6)
            step = best
        else:
            out.put(1, 1)
            if literal_tree:
                tree_code(data[i], 8)
            else:
                out.put(data[i], 8)
            step = 1
        for k in range(i, i + step):
            starts.setdefault(data[k:k + 2], []).append(k)
        i += step
    return head + out.done()


def one_entry_zip(name, data, packed, method, flags):
    crc = zlib.crc32(data)
    encoded = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, flags, method, 0, 0x21, crc, len(packed), len(data),
                        len(encoded), 0) + encoded
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, flags, method, 0, 0x21, crc, len(packed),
                          len(data), len(encoded), 0, 0, 0, 0, 0x20, 0) + encoded
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(packed), 0)
    return local + packed + central + end


def zip_raw(archive, name):
    """The stored bytes of one entry, located through its local header."""
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(name)
    with open(archive, "rb") as f:
        f.seek(info.header_offset)
        local = f.read(30)
        assert local[:4] == b"PK\x03\x04"
        name_len, extra_len = struct.unpack("<HH", local[26:30])
        f.seek(info.header_offset + 30 + name_len + extra_len)
        return info.compress_type, f.read(info.compress_size)


def lha_raw(archive):
    """The coded bytes of the first entry of a level-2 LHA archive."""
    with open(archive, "rb") as f:
        data = f.read()
    assert data[20] == 2, "jlha wrote another header level"
    header_size = struct.unpack("<H", data[0:2])[0]
    method = data[2:7]
    packed, original = struct.unpack("<II", data[7:15])
    return method, original, data[header_size:header_size + packed]


def run(args, cwd=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make(out):
    shutil.rmtree(out, ignore_errors=True)
    tree = os.path.join(out, "tree")
    os.makedirs(tree)
    make_tree(tree)
    for method, number in (("Deflate64", 9), ("PPMd", 98)):
        archive = os.path.join(out, method.lower() + ".zip")
        run(["7z", "a", "-tzip", "-mm=" + method, "-mx=7", archive, "."], cwd=tree)
        kind, raw = zip_raw(archive, "text.txt")
        assert kind == number, (method, kind)
        with open(os.path.join(out, method.lower() + ".raw"), "wb") as f:
            f.write(raw)
    for level in (5, 6, 7):
        archive = os.path.join(out, "lh%d.lzh" % level)
        run(["jlha", "co%d" % level, archive, "text.txt"], cwd=tree)
        method, original, raw = lha_raw(archive)
        assert method == b"-lh%d-" % level, method
        assert original == 300_000
        with open(os.path.join(out, "lh%d.raw" % level), "wb") as f:
            f.write(raw)
    rng = random.Random(6)
    sample = text(60_000, 3) + bytes(rng.randrange(256) for _ in range(3000)) + text(20_000, 4)
    with open(os.path.join(out, "implode.txt"), "wb") as f:
        f.write(sample)
    for flags in (0, 2, 4, 6):
        archive = os.path.join(out, "implode-%d.zip" % flags)
        with open(archive, "wb") as f:
            f.write(one_entry_zip("implode.txt", sample, implode(sample, flags), 6, flags))
        run(["7z", "t", archive])
    os.makedirs(os.path.join(out, "written"), exist_ok=True)


def check(out):
    for name, number, unzip in (("ppmd-written.zip", 98, False), ("deflate64-written.zip", 9, True)):
        archive = os.path.join(out, "written", name)
        run(["7z", "t", archive])
        if unzip:
            run(["unzip", "-tq", archive])
        with zipfile.ZipFile(archive) as z:
            methods = {i.filename: i.compress_type for i in z.infolist()}
        assert methods["text.txt"] == number, (name, methods)
        assert all(m in (0, number) for m in methods.values()), (name, methods)
        with tempfile.TemporaryDirectory() as extracted:
            run(["7z", "x", "-o" + extracted, archive])
            tree = os.path.join(out, "tree")
            for folder, _, names in os.walk(tree):
                for entry in names:
                    source = os.path.join(folder, entry)
                    copy = os.path.join(extracted, os.path.relpath(source, tree))
                    with open(source, "rb") as a, open(copy, "rb") as b:
                        assert a.read() == b.read(), (name, copy)


if __name__ == "__main__":
    {"make": make, "check": check}[sys.argv[1]](sys.argv[2])

#!/usr/bin/env python3
"""Files for the archive detection tests, made with Debian's archivers.

usage: make_archive_fixtures.py <stub.exe> <output folder>

Archives come from zip, 7z and tar; headers of the program's own formats and
of the disc-image probe are written byte by byte; self-extractors are the
stub executable built by the cross compiler with data appended.
"""
import bz2
import gzip
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile

stub_path, out = sys.argv[1], sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def read(name):
    with open(os.path.join(out, name), "rb") as f:
        return f.read()


def image_end(pe):
    """End of the image of a PE file: header size or furthest section data."""
    assert pe[:2] == b"MZ"
    nt = struct.unpack_from("<I", pe, 60)[0]
    assert pe[nt:nt + 4] == b"PE\0\0"
    sections = struct.unpack_from("<H", pe, nt + 6)[0]
    optional_size = struct.unpack_from("<H", pe, nt + 20)[0]
    end = struct.unpack_from("<I", pe, nt + 24 + 60)[0]
    table = nt + 24 + optional_size
    for i in range(sections):
        size, pointer = struct.unpack_from("<II", pe, table + 40 * i + 16)
        end = max(end, pointer + size)
    return end


def minimal_image(pe32_plus):
    """A header-only image of either kind with one section of 512 bytes: its
    optional header is 224 bytes in PE32 and 240 in PE32+, so the section table
    moves with it."""
    optional_size = 240 if pe32_plus else 224
    header = bytearray(1024)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 60, 64)
    header[64:68] = b"PE\0\0"
    struct.pack_into("<HH", header, 68, 0x8664 if pe32_plus else 0x14C, 1)
    struct.pack_into("<H", header, 68 + 16, optional_size)
    struct.pack_into("<H", header, 88, 0x20B if pe32_plus else 0x10B)
    struct.pack_into("<I", header, 88 + 60, 1024)  # SizeOfHeaders
    section = 88 + optional_size
    header[section:section + 8] = b".text\0\0\0"
    struct.pack_into("<II", header, section + 16, 512, 1024)  # raw size, raw pointer
    return bytes(header) + filler(512)


# A filler that matches no signature the detection looks for.
def filler(size):
    return (b"filler text " * (size // 12 + 1))[:size]


with tempfile.TemporaryDirectory() as work:
    for name, text in (("a.txt", "alpha\n" * 50), ("b.txt", "beta\n" * 80)):
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    subprocess.run(["zip", "-q", "-X", os.path.join(out, "sample.zip"), "a.txt", "b.txt"], cwd=work, check=True)
    subprocess.run(["7z", "a", "-bd", "-y", os.path.join(out, "sample.7z"), "a.txt", "b.txt"],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["tar", "-cf", os.path.join(out, "gnu.tar"), "a.txt", "b.txt"], cwd=work, check=True)
    subprocess.run(["tar", "--format=ustar", "-cf", os.path.join(out, "ustar.tar"), "a.txt", "b.txt"],
                   cwd=work, check=True)

zip_data = read("sample.zip")
assert zip_data[:4] == b"PK\x03\x04"
assert read("gnu.tar")[257:265] == b"ustar  \0", "GNU tar writes the old magic"
assert read("ustar.tar")[257:263] == b"ustar\0"

# The program's own formats, known by their first bytes and end records.
write("header.kob", b"KOBA" + filler(200))
write("header.mkt", b"MKT\x01" + filler(200))
write("endmarker.dat", filler(300) + b"OKT\x02")

# Compressed streams from Python's own compressors.
write("sample.gz", gzip.compress(b"gzip data " * 40))
write("sample.bz2", bz2.compress(b"bzip2 data " * 40))
write("sample.xz", lzma.compress(b"xz data " * 40))
write("rar5.rar", b"Rar!\x1a\x07\x01\x00" + filler(100))
write("lha.lzh", b"\x20\x00-lh5-" + filler(100))
# ARC: marker, method 8, "A.TXT" and a compressed size of 10.
arc = bytearray(b"\x1a\x08A.TXT\0" + bytes(40))
struct.pack_into("<I", arc, 15, 10)
write("sample.arc", bytes(arc))

# A ZIP behind more than the probe block: found by its end record.
write("prefixed.zip", filler(30000) + zip_data)
# A lone local header inside the probe block, with no directory at the end.
write("localheader.dat", filler(1000) + b"PK\x03\x04" + filler(40000))

# An ISO 9660 stub: the primary volume descriptor at sector 16.
write("stub.iso", bytes(32768) + b"\x01CD001\x01" + bytes(2041))
# Cooked 2048-byte sectors behind a 300 KB preamble (the last probe).
write("preamble.img", bytes(307200 + 32768) + b"\x02BEA01\x01" + bytes(2041))

write("text.txt", b"Just some words in a plain text file.\r\n" * 20)
write("text.zip", b"A text file that is named like an archive.\r\n")
write("tiny.bin", b"PK")
write("empty.uue", b"")
write("empty.txt", b"")
write("notes.uue", b"begin 644 notes.txt\n`\nend\n")

# Self-extractors: the stripped stub ends where its image ends.
with open(stub_path, "rb") as f:
    stub = f.read()
assert image_end(stub) == len(stub), "the stub must carry no data behind its image"
write("stub.exe", stub)
write("stub-named.zip", stub)
write("sfx-zip.exe", stub + zip_data)
write("sfx-7z.exe", stub + read("sample.7z"))
write("sfx-far.exe", stub + filler(20480) + zip_data)
write("sfx-ace.exe", stub + filler(10) + b"**ACE**" + filler(10) + zip_data)
write("sfx-rar5.exe", stub + b"Rar!\x1a\x07\x01\x00" + filler(100))
write("sfx-rar4.exe", stub + b"Rar!\x1a\x07\x00" + filler(100))

# Both image layouts, whichever kind the stub above is.
for kind, plus in (("pe32", False), ("pe64", True)):
    image = minimal_image(plus)
    assert image_end(image) == len(image) == 1536
    write(kind + "-stub.exe", image)
    write(kind + "-sfx-zip.exe", image + zip_data)

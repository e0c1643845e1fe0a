#!/usr/bin/env python3
"""Makes the ZIP archives the plug-in tests read, with Debian's zip, 7z and
Python's zipfile, and beside each one a manifest of what zipfile reports:
one line per entry, tab-separated: name, size, CRC-32, modification time
(seconds since 1970, UTC, from the most precise time field), folder flag.

usage: make_fixtures.py <output folder>
"""

import io
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zipfile


def manifest(archive_path):
    lines = []
    with zipfile.ZipFile(archive_path) as archive:
        for info in archive.infolist():
            lines.append("\t".join([
                info.filename,
                str(info.file_size),
                "%08x" % info.CRC,
                str(modification_time(info)),
                "1" if info.is_dir() else "0",
            ]))
    with open(archive_path + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def modification_time(info):
    ntfs = unix = None
    extra = info.extra
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        body = extra[at + 4:at + 4 + size]
        if tag == 0x000A and len(body) >= 4 + 4 + 24:
            attr_tag, attr_size = struct.unpack_from("<HH", body, 4)
            if attr_tag == 1 and attr_size >= 24:
                ticks = struct.unpack_from("<Q", body, 8)[0]
                if ticks:
                    ntfs = ticks // 10000000 - 11644473600
        elif tag == 0x5455 and len(body) >= 5 and body[0] & 1:
            unix = struct.unpack_from("<i", body, 1)[0]
        at += 4 + size
    if ntfs is not None:
        return ntfs
    if unix is not None:
        return unix
    return int(time.mktime(info.date_time + (0, 0, -1)))


def write_sources(folder):
    rng = random.Random(20)
    os.makedirs(os.path.join(folder, "dir", "sub"), exist_ok=True)
    with open(os.path.join(folder, "a.txt"), "w") as f:
        f.write("Mekto ZIP fixture text.\n" * 200)
    with open(os.path.join(folder, "dir", "b.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(5000)))
    with open(os.path.join(folder, "dir", "sub", "empty.txt"), "wb"):
        pass
    with open(os.path.join(folder, "big.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(200000)))
    stamp = 1600000000
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            os.utime(os.path.join(root, name), (stamp, stamp))


def run(command, cwd, stdin=None):
    subprocess.run(command, cwd=cwd, check=True, input=stdin, stdout=subprocess.DEVNULL)


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    src = os.path.join(out, "src")
    write_sources(src)
    files = ["a.txt", "dir/", "dir/b.bin", "dir/sub/", "dir/sub/empty.txt"]

    # Debian's zip: store, deflate, traditional encryption, comments, split.
    run(["zip", "-q", "-0", os.path.join(out, "zip_store.zip")] + files, src)
    run(["zip", "-q", "-9", os.path.join(out, "zip_deflate.zip")] + files, src)
    run(["zip", "-q", "-P", "secret", os.path.join(out, "zip_crypt.zip"), "a.txt", "dir/b.bin"], src)
    run(["zip", "-q", "-z", os.path.join(out, "zip_comment.zip"), "a.txt"], src, stdin=b"Archive comment\n")
    run(["zip", "-q", "-0", "-s", "64k", os.path.join(out, "zip_split.zip"), "big.bin", "a.txt"], src)

    # 7-Zip: AES of three strengths, bzip2, LZMA.
    for bits in (128, 192, 256):
        run(["7z", "a", "-bd", "-tzip", "-psecret", "-mem=AES%d" % bits,
             os.path.join(out, "7z_aes%d.zip" % bits), "a.txt", "dir/b.bin"], src)
    run(["7z", "a", "-bd", "-tzip", "-mm=BZip2", os.path.join(out, "7z_bzip2.zip"), "a.txt", "dir"], src)
    run(["7z", "a", "-bd", "-tzip", "-mm=LZMA", os.path.join(out, "7z_lzma.zip"), "a.txt", "dir"], src)

    # Python's zipfile: UTF-8 names, Zip64 records, comments, data descriptors.
    with zipfile.ZipFile(os.path.join(out, "py_utf8.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("Ελληνικά/δοκιμή.txt", "grüße " * 50)
        z.writestr("日本語.txt", "テキスト")
        z.writestr("plain.txt", "plain")
    with zipfile.ZipFile(os.path.join(out, "py_zip64.zip"), "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        with z.open("forced.txt", "w", force_zip64=True) as f:
            f.write(b"zip64 " * 1000)
        z.writestr("second.txt", "second")
    with zipfile.ZipFile(os.path.join(out, "py_comment.zip"), "w") as z:
        z.comment = b"The archive's own comment"
        info = zipfile.ZipInfo("commented.txt", (2021, 5, 6, 7, 8, 10))
        info.comment = b"An entry comment"
        z.writestr(info, "text")
    stream = io.BytesIO()

    class Unseekable(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            stream.write(data)
            return len(data)

    with zipfile.ZipFile(Unseekable(), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("described.txt", "behind a data descriptor " * 40)
        z.writestr("second.txt", "second")
    with open(os.path.join(out, "py_descriptor.zip"), "wb") as f:
        f.write(stream.getvalue())
    with zipfile.ZipFile(os.path.join(out, "py_empty.zip"), "w"):
        pass
    with zipfile.ZipFile(os.path.join(out, "py_many.zip"), "w") as z:
        for n in range(70000):
            z.writestr(zipfile.ZipInfo("f%05d" % n, (2020, 1, 1, 0, 0, 0)), b"")

    # Hostile names.
    hostile = ["../x", "..\\x", "C:\\x", "\\\\server\\share\\x", "/abs", "CON", "dir/aux.txt", "nul" + "\0" + "byte",
               "A" * 300, "a/../../b", ".. /y"]
    with zipfile.ZipFile(os.path.join(out, "py_hostile.zip"), "w") as z:
        for name in hostile:
            info = zipfile.ZipInfo("placeholder", (2020, 1, 1, 0, 0, 0))
            info.filename = name
            z.writestr(info, b"hostile")

    # A self-extractor: a stub in front, offsets left relative to the archive
    # (as concatenation leaves them) and adjusted to the file (zip -A).
    stub = b"MZ" + bytes(random.Random(7).getrandbits(8) for _ in range(4094))
    deflate = open(os.path.join(out, "zip_deflate.zip"), "rb").read()
    with open(os.path.join(out, "sfx_raw.exe"), "wb") as f:
        f.write(stub + deflate)
    shutil.copy(os.path.join(out, "sfx_raw.exe"), os.path.join(out, "sfx_adjusted.exe"))
    run(["zip", "-q", "-A", os.path.join(out, "sfx_adjusted.exe")], out)

    # Bytes that are no archive: random data with stray signatures in it.
    rng = random.Random(9)
    noise = bytes(rng.getrandbits(8) for _ in range(3000))
    with open(os.path.join(out, "notzip_pk.bin"), "wb") as f:
        f.write(noise[:1000] + b"PK\x05\x06" + noise[1000:1018] + noise[1018:])
    with open(os.path.join(out, "notzip_local.bin"), "wb") as f:
        f.write(b"xxPK\x03\x04" + noise)

    # The deflate archive with its directory cut off.
    with zipfile.ZipFile(os.path.join(out, "zip_deflate.zip")) as z:
        start = min(i.header_offset for i in z.infolist())
        directory = z.start_dir
    with open(os.path.join(out, "truncated.zip"), "wb") as f:
        f.write(deflate[start:directory])
    # Cut off as well, and its first local header damaged: a version no tool has.
    with open(os.path.join(out, "damaged_local.zip"), "wb") as f:
        cut = bytearray(deflate[start:directory])
        cut[4:6] = b"\xff\xff"
        f.write(bytes(cut))
    with open(os.path.join(out, "descriptor_truncated.zip"), "wb") as f:
        data = stream.getvalue()
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            f.write(data[:z.start_dir])

    for name in sorted(os.listdir(out)):
        if name.endswith(".zip") and name not in ("truncated.zip", "descriptor_truncated.zip", "damaged_local.zip",
                                                 "zip_split.zip") \
                or name.endswith(".exe"):
            manifest(os.path.join(out, name))
    for name in ("truncated.zip", "descriptor_truncated.zip"):
        source = "zip_deflate.zip" if name == "truncated.zip" else "py_descriptor.zip"
        shutil.copy(os.path.join(out, source + ".manifest"), os.path.join(out, name + ".manifest"))


if __name__ == "__main__":
    main()

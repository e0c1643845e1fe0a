#!/usr/bin/env python3
"""Makes the tar archives the plug-in tests read, with Debian's tar (gnu,
ustar and posix formats) and Python's tarfile, and beside each one a manifest
of what tarfile lists in it, one entry a line: name, size, CRC-32 of the
data, modification time, type, link target, tab-separated. Each archive made
by a tool is listed by `tar -t` first.

usage: make_fixtures.py <output folder>
"""

import io
import os
import random
import shutil
import subprocess
import sys
import tarfile
import zlib

TIME = 1500000000
LONG = "long-" + "n" * 60 + "/" + "a-name-longer-than-the-ustar-name-field-" + "x" * 60 + ".txt"
UNICODE = "\u00dcbung-\u65e5\u672c.txt"


def make_tree(root, with_long):
    rng = random.Random(113)
    files = {
        "folder/file.txt": b"".join(b"line %d of a tar fixture\n" % i for i in range(300)),
        "folder/noise.bin": bytes(rng.getrandbits(8) for _ in range(5000)),
        "empty.txt": b"",
        "prefix-" + "p" * 90 + "/short-name.txt": b"split between prefix and name",
    }
    if with_long:
        files[LONG] = b"a long name"
        files[UNICODE] = b"a name outside ASCII"
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path) or root, exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
    os.link(os.path.join(root, "folder/file.txt"), os.path.join(root, "hard.txt"))
    os.symlink("folder/file.txt", os.path.join(root, "soft.txt"))
    for folder, dirs, names in os.walk(root, topdown=False):
        for name in names + dirs:
            os.utime(os.path.join(folder, name), (TIME, TIME), follow_symlinks=False)


def write_manifest(archive):
    """Names as the plug-in lists them: without "." folders ("./name"), the
    archive's own top folder left out; a hard link with its target's data."""
    with tarfile.open(archive) as tar, open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        for member in tar.getmembers():
            name = "/".join(part for part in member.name.split("/") if part not in ("", "."))
            if not name and member.isdir():
                continue
            data = b""
            size = member.size
            if member.islnk():
                data = tar.extractfile(member).read()
                size = len(data)
            elif member.isfile() and member.size < (1 << 20):
                data = tar.extractfile(member).read()
            out.write("%s\t%d\t%08x\t%d\t%s\t%s\n" % (name, size, zlib.crc32(data),
                                                      int(member.mtime), member.type.decode(), member.linkname))


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for fmt, with_long in (("gnu", True), ("ustar", False), ("posix", True)):
        root = os.path.join(folder, "tree-" + fmt)
        os.makedirs(root)
        make_tree(root, with_long)
        archive = os.path.join(folder, "tar_%s.tar" % fmt)
        subprocess.run(["tar", "--format=" + fmt, "--sort=name", "-cf", archive, "-C", root, "."], check=True)
        subprocess.run(["tar", "-tf", archive], check=True, stdout=subprocess.DEVNULL)
        write_manifest(archive)
        shutil.rmtree(root)

    # tarfile's pax and GNU forms, with a time past the octal field.
    for name, fmt in (("py_pax.tar", tarfile.PAX_FORMAT), ("py_gnu.tar", tarfile.GNU_FORMAT)):
        archive = os.path.join(folder, name)
        with tarfile.open(archive, "w", format=fmt) as tar:
            for entry_name, data, mtime in ((LONG, b"long", TIME), (UNICODE, b"wide", TIME),
                                            ("late.txt", b"from the future", 8589934600)):
                info = tarfile.TarInfo(entry_name)
                info.size = len(data)
                info.mtime = mtime
                tar.addfile(info, io.BytesIO(data))
            link = tarfile.TarInfo("links/" + "l" * 120)
            link.type = tarfile.SYMTYPE
            link.linkname = "target/" + "t" * 120
            link.mtime = TIME
            tar.addfile(link)
        write_manifest(archive)

    # A header whose base-256 size says 9 GiB, followed by nothing but the end blocks.
    archive = os.path.join(folder, "huge_header.tar")
    info = tarfile.TarInfo("huge.bin")
    info.size = 9 << 30
    info.mtime = TIME
    with open(archive, "wb") as out:
        out.write(info.tobuf(tarfile.GNU_FORMAT) + b"\0" * 1024)
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        out.write("huge.bin\t%d\t%08x\t%d\t0\t\n" % (9 << 30, 0, TIME))

    # Refused: no tar at all, an end block first, a header whose checksum field is empty.
    with open(os.path.join(folder, "not_tar.txt"), "wb") as out:
        out.write(b"just some text\n" * 100)
    with open(os.path.join(folder, "zero_first.tar"), "wb") as out:
        out.write(b"\0" * 10240)
    with open(os.path.join(folder, "tar_ustar.tar"), "rb") as whole:
        good = bytearray(whole.read())
    good[148:156] = b"\0" * 8
    with open(os.path.join(folder, "no_checksum.tar"), "wb") as out:
        out.write(good)


if __name__ == "__main__":
    main()

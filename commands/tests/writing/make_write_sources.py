#!/usr/bin/env python3
"""Makes what the writing commands' tests start from:

- tree/: the source tree of the archive-writing tests (empty files and
  folders, names outside ASCII, nested folders), as make_tree.py fills it,
  and tree.zip of it;
- base.zip: a small archive made by Debian's zip, with a comment, that the
  modify, convert and self-extractor tests change, and encrypted.zip, the
  same under the password "secret";
- added.txt and changed.txt: a file to add and the new bytes of an entry;
- damaged.zip: three stored entries by Debian's zip, one byte of the middle
  one's data changed;
- longname.zip: a.txt and c.txt around an entry whose name, 150 folders of
  199 bytes 0xB0 and a file, comes without the UTF-8 flag (as a Unix zip
  writes names of another code page): its 30,006 bytes fit ZIP's 65,535, but
  read in the OEM code page they are box-drawing characters of three bytes
  each in UTF-8, too many for a format that stores names as UTF-8;
- results/: empty; the tests write their archives there for the host check.

usage: make_write_sources.py <folder>
"""

import os
import random
import shutil
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "engine", "tests", "writejobs"))
from make_tree import fill, text  # noqa: E402

STAMP = 1_600_000_000


def write(folder, name, data):
    path = os.path.join(folder, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)
    os.utime(path, (STAMP, STAMP))


def main():
    folder = os.path.abspath(sys.argv[1])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "results"))
    fill(os.path.join(folder, "tree"), 1)
    subprocess.run(["zip", "-q", "-r", "-X", os.path.join(folder, "tree.zip"), "."],
                   cwd=os.path.join(folder, "tree"), check=True)
    # The same tree stored, and as a solid 7z, for the split conversions.
    subprocess.run(["zip", "-q", "-r", "-X", "-0", os.path.join(folder, "tree-stored.zip"), "."],
                   cwd=os.path.join(folder, "tree"), check=True)
    subprocess.run(["7z", "a", "-bso0", "-t7z", "-ms=on", os.path.join(folder, "tree.7z"), "."],
                   cwd=os.path.join(folder, "tree"), check=True)

    base = os.path.join(folder, "base")
    write(base, "readme.txt", text(4000, 11))
    write(base, "docs/a.txt", b"first document\r\n" * 50)
    write(base, "docs/b.bin", random.Random(12).randbytes(30_000))
    write(base, "\ud55c\uae00.txt", "\ud55c\uae00 \ubb38\uc11c\n".encode() * 20)
    os.makedirs(os.path.join(base, "empty"))
    subprocess.run(["zip", "-q", "-r", "-X", os.path.join(folder, "base.zip"), "."], cwd=base, check=True)
    subprocess.run(["zip", "-q", "-z", os.path.join(folder, "base.zip")], input=b"Base comment\n", check=True)
    # The same entries under ZIP's traditional encryption.
    subprocess.run(["zip", "-q", "-r", "-X", "-P", "secret", os.path.join(folder, "encrypted.zip"), "."],
                   cwd=base, check=True)

    write(folder, "added.txt", text(12345, 13))
    write(folder, "changed.txt", b"the edited document\r\n" * 70)

    damaged = os.path.join(folder, "damagedsrc")
    write(damaged, "a.txt", text(20_000, 14))
    write(damaged, "b.bin", random.Random(15).randbytes(40_000))
    write(damaged, "c.txt", text(20_000, 16))
    path = os.path.join(folder, "damaged.zip")
    subprocess.run(["zip", "-q", "-X", "-0", path, "a.txt", "b.bin", "c.txt"], cwd=damaged, check=True)
    with open(path, "r+b") as archive:
        data = archive.read()
        middle = data.index(b"b.bin") + 5 + 20_000
        archive.seek(middle)
        archive.write(bytes([data[middle] ^ 0x55]))

    # zipfile flags every name outside ASCII as UTF-8: the long name is
    # written in ASCII and its bytes changed in both headers afterwards.
    folder_name = "L" * 199
    long_name = "/".join([folder_name] * 150) + "/x.txt"
    path = os.path.join(folder, "longname.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        archive.writestr("a.txt", text(3000, 17))
        archive.writestr(long_name, b"the entry with the long name\n")
        archive.writestr("c.txt", text(3000, 18))
    with open(path, "rb") as archive:
        data = archive.read()
    assert data.count(long_name.encode()) == 2
    with open(path, "wb") as archive:
        archive.write(data.replace(long_name.encode(), long_name.replace("L", "\xb0").encode("latin-1")))
    return 0


if __name__ == "__main__":
    sys.exit(main())

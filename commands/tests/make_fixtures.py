#!/usr/bin/env python3
"""Makes the archives the command-layer tests run their jobs on, with
Debian's zip, tar and split and Python's zipfile:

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
import zipfile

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


def reference(archive, target, password=None):
    """Debian's unzip's tree of the archive."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    command = ["unzip", "-qq", "-o"]
    if password:
        command += ["-P", password]
    run(*command, archive, "-d", target)


def raw_zip(name, entries):
    """Names exactly as given (backslashes stay backslashes)."""
    with zipfile.ZipFile(os.path.join(OUT, name), "w") as z:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, (2020, 9, 13, 12, 0, 0))
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


def split_in_three(path):
    """path.001, .002 and .003 as split -b cuts them."""
    size = os.path.getsize(path)
    piece = size // 3 + 1
    run("split", "-b", str(piece), "-d", "-a", "3", "--numeric-suffixes=1", path, path + ".")
    assert sorted(n for n in os.listdir(OUT) if n.startswith(os.path.basename(path) + ".")) == [
        os.path.basename(path) + ".00%d" % i for i in (1, 2, 3)]


def make_extract_fixtures(rng):
    """The extract command's archives:

    - tree.zip (Debian's zip: files, an empty folder, UTF-8 names, times, a
      read-only file) and tree.ref, unzip's tree of it;
    - empty.zip, an archive without entries;
    - damaged.zip: a.txt with one byte of its stored data changed, b.txt;
    - secret.zip: a.txt encrypted with the password "secret";
    - hostile.zip: names that try to leave the destination or name a stream
      or a device, written raw;
    - joined.zip.001 ... .003 and joined.tar.001 ... .003, cut by split;
    - volumes.zip with volumes.z01 ...: a set zip -s writes of the same tree.
    """
    tree = os.path.join(OUT, "treesrc")
    write(tree, "readme.txt", b"Extracted by the command.\r\n" * 50)
    write(tree, "docs/a.txt", b"a text in docs\n")
    write(tree, "docs/deep/numbers.txt", "".join("%d\n" % i for i in range(3000)).encode())
    write(tree, "data/random.bin", bytes(rng.getrandbits(8) for _ in range(150_000)))
    write(tree, "Grüße/ünïcödé.txt", "UTF-8 names\n".encode())
    write(tree, "日本語.txt", "名前\n".encode())
    write(tree, "locked.txt", b"read only\n")
    os.chmod(os.path.join(tree, "locked.txt"), 0o444)
    os.makedirs(os.path.join(tree, "empty folder"))
    for root, dirs, names in os.walk(tree):
        for name in names + dirs:
            os.utime(os.path.join(root, name), (STAMP, STAMP))
    run("zip", "-q", "-r", "-X", "-9", os.path.join(OUT, "tree.zip"), ".", cwd=tree)
    reference(os.path.join(OUT, "tree.zip"), os.path.join(OUT, "tree.ref"))

    with zipfile.ZipFile(os.path.join(OUT, "empty.zip"), "w"):
        pass

    damaged = os.path.join(OUT, "damagedsrc")
    write(damaged, "a.txt", b"the entry whose data is damaged\n" * 20)
    write(damaged, "b.txt", b"an entry that is fine\n")
    run("zip", "-q", "-X", "-0", os.path.join(OUT, "damaged.zip"), "a.txt", "b.txt", cwd=damaged)
    with open(os.path.join(OUT, "damaged.zip"), "r+b") as f:
        data = f.read()
        at = data.index(b"the entry whose") + 100
        f.seek(at)
        f.write(bytes([data[at] ^ 0x20]))
    run("zip", "-q", "-X", "-0", "-P", "secret", os.path.join(OUT, "secret.zip"), "a.txt", cwd=damaged)

    raw_zip("hostile.zip", [(name, ("content of " + name).encode()) for name in (
        "..\\x1.txt", "a\\..\\..\\x2.txt", "\\x3.txt", "C:\\x4.txt", "C:x5.txt",
        "\\\\srv\\s\\x6.txt", "\\\\?\\C:\\x7.txt", "x8:stream", "CON", "nul.txt",
        "a\\.. ", "good.txt")])

    shutil.copy(os.path.join(OUT, "tree.zip"), os.path.join(OUT, "joined.zip"))
    split_in_three(os.path.join(OUT, "joined.zip"))
    os.remove(os.path.join(OUT, "joined.zip"))
    run("tar", "-cf", os.path.join(OUT, "joined.tar"), "--format=ustar", "readme.txt", "docs", cwd=tree)
    split_in_three(os.path.join(OUT, "joined.tar"))
    os.remove(os.path.join(OUT, "joined.tar"))

    # The same tree as tree.zip: tree.ref is its reference too.
    run("zip", "-q", "-r", "-X", "-9", "-s", "64k", os.path.join(OUT, "volumes.zip"), ".", cwd=tree)
    assert os.path.exists(os.path.join(OUT, "volumes.z02"))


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

    make_extract_fixtures(rng)

    with open(os.path.join(OUT, "ready"), "w") as f:
        f.write("ok\n")


main()

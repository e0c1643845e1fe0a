#!/usr/bin/env python3
"""Makes the source tree the archive-writing tests compress: empty files and
folders, names outside ASCII, a one-byte file, and mixed data (random, text,
zeros). The big tree holds about 20 MiB, the small one a few hundred KiB.

usage: make_tree.py <folder>
"""

import os
import random
import shutil
import subprocess
import sys


def text(size, seed):
    rng = random.Random(seed)
    words = [b"archive ", b"entry ", b"volume ", b"block ", b"coder ", b"\r\n", b"Mekto "]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def fill(root, scale):
    files = {
        "empty.txt": b"",
        "one.bin": b"x",
        "readme.txt": text(5000 * scale, 1),
        "folder/empty folder/": None,
        "folder/random.bin": noise(300_000 * scale, 2),
        "folder/zeros.bin": bytes(200_000 * scale),
        "folder/deeper/text.log": text(400_000 * scale, 3),
        "\u00dcbung \u65e5\u672c/\u0421\u043b\u043e\u0432\u043e.txt": text(3000, 4),
        "\u00dcbung \u65e5\u672c/caf\u00e9 \u2603.dat": noise(20_000, 5),
    }
    for name, data in files.items():
        path = os.path.join(root, *name.rstrip("/").split("/"))
        if data is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    fill(os.path.join(folder, "small"), 1)
    # About 20 MiB: the scaled files come to 905,000 bytes per unit of scale.
    fill(os.path.join(folder, "big"), 23)
    with open(os.path.join(folder, "added.txt"), "wb") as out:
        out.write(text(12345, 9))
    # The archive the modification cases start from, made by Debian's zip.
    subprocess.run(["zip", "-q", "-r", "-X", os.path.join(folder, "source.zip"), "."],
                   cwd=os.path.join(folder, "small"), check=True)
    # The same archive with comments Debian's zip put in: one of the archive
    # and one each for two entries, to be changed and removed.
    commented = os.path.join(folder, "commented.zip")
    shutil.copyfile(os.path.join(folder, "source.zip"), commented)
    small = os.path.join(folder, "small")
    subprocess.run(["zip", "-q", "-z", commented], input=b"The old comment\n", cwd=small, check=True)
    for name, note in (("one.bin", b"Old note of one\n"), ("readme.txt", b"Old note of readme\n")):
        subprocess.run(["zip", "-q", "-c", commented, name], input=note, cwd=small, check=True)
    # Entries under AES-256 made by Debian's 7z, to be encrypted anew.
    subprocess.run(["7z", "a", "-bso0", "-tzip", "-mem=AES256", "-psecret", os.path.join(folder, "aes.zip"),
                    "readme.txt", "folder/deeper/text.log"],
                   cwd=os.path.join(folder, "small"), check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

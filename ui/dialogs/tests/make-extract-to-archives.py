#!/usr/bin/env python3
"""Files for the extract-to chooser's Language list (ExtractToDlgTests.cpp),
made by Debian's zip:

plain.zip                    a.txt and b.txt, by zip
split.z01 split.z02 split.zip  a 150 KB file cut by zip -s 64k
notes.txt                    a plain text file, no archive

Each archive is read back (unzip -t, and 7z t for the set) so that the
fixture itself is known to be sound.
"""
import os
import random
import shutil
import subprocess
import sys


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    source = os.path.join(out, "src")
    os.makedirs(source)
    with open(os.path.join(source, "a.txt"), "wb") as f:
        f.write(b"a" * 1000)
    with open(os.path.join(source, "b.txt"), "wb") as f:
        f.write(b"b" * 2000)
    generator = random.Random(68)
    with open(os.path.join(source, "big.bin"), "wb") as f:
        f.write(bytes(generator.getrandbits(8) for _ in range(150 * 1024)))

    def run(*args, cwd=source):
        subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    run("zip", "-q", os.path.join(out, "plain.zip"), "a.txt", "b.txt")
    run("zip", "-q", "-0", "-s", "64k", os.path.join(out, "split.zip"), "big.bin")
    with open(os.path.join(out, "notes.txt"), "w") as f:
        f.write("Not an archive: a plain note.\n")

    names = sorted(n for n in os.listdir(out) if n.startswith("split."))
    if names != ["split.z01", "split.z02", "split.zip"]:
        sys.exit("zip -s made %s" % names)
    run("unzip", "-tq", os.path.join(out, "plain.zip"))
    run("7z", "t", "-bd", os.path.join(out, "split.zip"))
    shutil.rmtree(source)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Archives for the mode commands' and background jobs' tests
(ModeCommandsTests.cpp), made by Debian's zip, 7z and tar and Python's
zipfile:

plain.zip     a.txt (1,000 bytes) and b.txt (2,000 bytes), by zip
proj.zip      proj/, proj/a.txt and proj/sub/b.txt, by zip -r
mixed.zip     proj/a.txt and root.txt, by zip
folder.zip    the folder entry proj/ alone, by zipfile
badnames.zip  a|b/c.txt and x<y/d.txt, by zipfile
set.zip.001   big.bin (150,000 bytes) in volumes of 64 KiB, by 7z -v
big.zip       big.bin stored, by zip
docs.zip      docs/a.txt, docs/sub/b.txt and docsx/c.txt, by zipfile
noext         plain.zip under a name without extension
plain.tar     a.txt and b.txt, by tar
"""
import os
import random
import shutil
import subprocess
import sys
import zipfile


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    source = os.path.join(out, "src")
    os.makedirs(os.path.join(source, "proj", "sub"))
    for name, size in (("a.txt", 1000), ("b.txt", 2000), ("root.txt", 10),
                       ("proj/a.txt", 100), ("proj/sub/b.txt", 200)):
        with open(os.path.join(source, name), "wb") as f:
            f.write(name[0].encode() * size)
    rng = random.Random(72)
    with open(os.path.join(source, "big.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(150000)))

    def run(*args):
        return subprocess.run(args, cwd=source, check=True, stdout=subprocess.PIPE, text=True).stdout

    run("zip", "-q", os.path.join(out, "plain.zip"), "a.txt", "b.txt")
    run("zip", "-qr", os.path.join(out, "proj.zip"), "proj")
    run("zip", "-q", os.path.join(out, "mixed.zip"), "proj/a.txt", "root.txt")
    with zipfile.ZipFile(os.path.join(out, "folder.zip"), "w") as archive:
        archive.writestr("proj/", b"")
    with zipfile.ZipFile(os.path.join(out, "badnames.zip"), "w") as archive:
        archive.writestr("a|b/c.txt", b"c" * 30)
        archive.writestr("x<y/d.txt", b"d" * 40)
    with zipfile.ZipFile(os.path.join(out, "docs.zip"), "w") as archive:
        for name in ("docs/a.txt", "docs/sub/b.txt", "docsx/c.txt"):
            archive.writestr(name, name.encode())
    run("7z", "a", "-bd", "-tzip", "-mx=0", "-v64k", os.path.join(out, "set.zip"), "big.bin")
    run("zip", "-q", "-0", os.path.join(out, "big.zip"), "big.bin")
    shutil.copy(os.path.join(out, "plain.zip"), os.path.join(out, "noext"))
    run("tar", "cf", os.path.join(out, "plain.tar"), "a.txt", "b.txt")

    # What the tests rely on, as the independent tools see them.
    assert os.path.exists(os.path.join(out, "set.zip.003"))
    run("7z", "t", os.path.join(out, "set.zip.001"))
    run("unzip", "-tq", os.path.join(out, "plain.zip"))
    run("unzip", "-tq", os.path.join(out, "big.zip"))
    with zipfile.ZipFile(os.path.join(out, "proj.zip")) as archive:
        assert sorted(archive.namelist()) == ["proj/", "proj/a.txt", "proj/sub/", "proj/sub/b.txt"]
    with zipfile.ZipFile(os.path.join(out, "badnames.zip")) as archive:
        assert archive.namelist() == ["a|b/c.txt", "x<y/d.txt"]


if __name__ == "__main__":
    main(sys.argv[1])

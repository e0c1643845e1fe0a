#!/usr/bin/env python3
"""Archives for the mode manager's checks (ModeManagerChecks in
ModeManagerTests.cpp), made by Debian's zip, 7z and tar and Python's zipfile:

plain.zip    a.txt (1,000 bytes) and b.txt (2,000 bytes), by zip
set.zip.001  the same two files as the one volume of a set, by 7z -v
solid.7z     the same two files in one solid block, by 7z -ms=on
x.tgz        the same two files by tar czf, and x.tar, the tar inside it
many.zip     65,000 empty entries, by zipfile
"""
import gzip
import os
import shutil
import subprocess
import sys
import zipfile


def main(out):
    shutil.rmtree(out, ignore_errors=True)
    source = os.path.join(out, "src")
    os.makedirs(source)
    for name, size in (("a.txt", 1000), ("b.txt", 2000)):
        with open(os.path.join(source, name), "wb") as f:
            f.write(name[0].encode() * size)

    def run(*args):
        return subprocess.run(args, cwd=source, check=True, stdout=subprocess.PIPE, text=True).stdout

    run("zip", "-q", os.path.join(out, "plain.zip"), "a.txt", "b.txt")
    run("7z", "a", "-bd", "-tzip", "-v1m", os.path.join(out, "set.zip"), "a.txt", "b.txt")
    run("7z", "a", "-bd", "-ms=on", os.path.join(out, "solid.7z"), "a.txt", "b.txt")
    run("tar", "czf", os.path.join(out, "x.tgz"), "a.txt", "b.txt")
    with gzip.open(os.path.join(out, "x.tgz")) as packed, open(os.path.join(out, "x.tar"), "wb") as tar:
        shutil.copyfileobj(packed, tar)
    with zipfile.ZipFile(os.path.join(out, "many.zip"), "w") as archive:
        for number in range(65000):
            archive.writestr("e%05d" % number, b"")

    # What the rows rely on, as the independent tools see it.
    assert os.path.exists(os.path.join(out, "set.zip.001")) and not os.path.exists(os.path.join(out, "set.zip.002"))
    assert "Solid = +" in run("7z", "l", "-slt", os.path.join(out, "solid.7z"))
    run("unzip", "-tq", os.path.join(out, "plain.zip"))
    run("unzip", "-tq", os.path.join(out, "set.zip.001"))
    with zipfile.ZipFile(os.path.join(out, "many.zip")) as archive:
        assert len(archive.namelist()) == 65000


if __name__ == "__main__":
    main(sys.argv[1])

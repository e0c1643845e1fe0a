#!/usr/bin/env python3
"""Makes what the engine tests of the TAR, gzip and bzip2 formats read: tar
archives by Debian's tar (gnu, ustar, posix) and Python's tarfile, each
extracted again by `tar -x` into <name>.expected with a manifest of its
regular files and its links; a header whose base-256 size says 9 GiB; .gz
and .bz2 files made by Debian's gzip and bzip2 (one of two gzip members)
beside the bytes they hold.

usage: make_fixtures.py <output folder>
"""

import io
import os
import shutil
import subprocess
import sys
import tarfile

TIME = 1500000000


def make_tree(root):
    files = {
        "folder/file.txt": b"".join(b"line %d of the engine fixture\n" % i for i in range(200)),
        "empty.txt": b"",
        "long-" + "n" * 70 + "/a-name-past-the-ustar-name-field-" + "x" * 70 + ".txt": b"long",
        "\u00dcbung.txt": b"wide",
    }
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
    """Extracts with tar -x and lists, one a line, 'F<tab>name' for each
    regular file and 'L<tab>name' for each symbolic link of the result."""
    expected = archive + ".expected"
    os.makedirs(expected)
    subprocess.run(["tar", "-xf", archive, "-C", expected], check=True)
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        for folder, dirs, names in os.walk(expected):
            for name in sorted(names):
                path = os.path.join(folder, name)
                kind = "L" if os.path.islink(path) else "F"
                out.write("%s\t%s\n" % (kind, os.path.relpath(path, expected)))


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for fmt in ("gnu", "ustar", "posix"):
        root = os.path.join(folder, "tree-" + fmt)
        os.makedirs(root)
        make_tree(root)
        archive = os.path.join(folder, "tar_%s.tar" % fmt)
        # ustar cannot hold the long name; tar leaves it out with a warning.
        subprocess.run(["tar", "--format=" + fmt, "--sort=name", "-cf", archive, "-C", root, "."],
                       stderr=subprocess.DEVNULL)
        write_manifest(archive)
        shutil.rmtree(root)

    # tarfile's pax form with a link and names that try to leave the folder.
    archive = os.path.join(folder, "py_pax.tar")
    with tarfile.open(archive, "w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in (("inside/a.txt", b"inside"), ("inside/../b.txt", b"dotted"),
                           ("../escape.txt", b"escape"), ("/absolute.txt", b"absolute")):
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = TIME
            tar.addfile(info, io.BytesIO(data))
        link = tarfile.TarInfo("inside/up")
        link.type = tarfile.SYMTYPE
        link.linkname = "../../.."
        link.mtime = TIME
        tar.addfile(link)
    expected = archive + ".expected"
    os.makedirs(expected)
    # What tar -x keeps: leading '/' and '../' dropped, the link kept as a link.
    subprocess.run(["tar", "-xf", archive, "-C", expected], stderr=subprocess.DEVNULL)
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        out.write("F\tinside/a.txt\nF\tabsolute.txt\nL\tinside/up\n")

    # Links that try to reach out of the folder: a hard link named "../x",
    # hard links to an absolute path and to a name the archive does not hold,
    # symbolic links named "../sym" and "evil" with absolute targets, and a
    # file to be written through "evil".
    with tarfile.open(os.path.join(folder, "links.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        def add(name, kind=tarfile.REGTYPE, target="", data=b""):
            info = tarfile.TarInfo(name)
            info.type = kind
            info.linkname = target
            info.size = len(data)
            info.mtime = TIME
            tar.addfile(info, io.BytesIO(data) if data else None)
        add("data/a.txt", data=b"payload")
        add("../x", tarfile.LNKTYPE, "data/a.txt")
        add("abs", tarfile.LNKTYPE, "/etc/passwd")
        add("up", tarfile.LNKTYPE, "../data/a.txt")
        add("../sym", tarfile.SYMTYPE, "/etc/passwd")
        add("evil", tarfile.SYMTYPE, "/tmp")
        add("evil/pwned.txt", data=b"escaped")

    # Debian's tar over a folder of symbolic links: one to a file beside it,
    # one to a name that is not there, one that climbs out of the folder and
    # an absolute one.
    links = os.path.join(folder, "symlinks-src")
    os.makedirs(os.path.join(links, "dir"))
    with open(os.path.join(links, "dir", "target.txt"), "wb") as out:
        out.write(b"the file the relative link names\n" * 20)
    for name, target in (("rel", "target.txt"), ("missing", "nothing-here.txt"), ("out", "../../outside"),
                         ("abs", "/etc/hostname")):
        os.symlink(target, os.path.join(links, "dir", name))
    subprocess.run(["tar", "-cf", os.path.join(folder, "symlinks.tar"), "-C", links, "dir"], check=True)

    # A header whose base-256 size says 9 GiB, then only the end blocks.
    info = tarfile.TarInfo("huge.bin")
    info.size = 9 << 30
    info.mtime = TIME
    with open(os.path.join(folder, "huge_header.tar"), "wb") as out:
        out.write(info.tobuf(tarfile.GNU_FORMAT) + b"\0" * 1024)

    # Single streams by Debian's gzip and bzip2.
    first = b"".join(b"first member line %d\n" % i for i in range(500))
    second = b"second member, after the first\n" * 40
    for name, data in (("one.txt", first), ("two.txt", second)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "one.txt.gz"), "wb") as out:
        subprocess.run(["gzip", "-9", "-c", os.path.join(folder, "one.txt")], stdout=out, check=True)
    with open(os.path.join(folder, "one.txt.bz2"), "wb") as out:
        subprocess.run(["bzip2", "-c", os.path.join(folder, "one.txt")], stdout=out, check=True)
    with open(os.path.join(folder, "both.txt.gz"), "wb") as out:
        for name in ("one.txt", "two.txt"):
            out.write(subprocess.run(["gzip", "-n", "-c", os.path.join(folder, name)], stdout=subprocess.PIPE,
                                     check=True).stdout)
    with open(os.path.join(folder, "both.txt"), "wb") as out:
        out.write(first + second)


if __name__ == "__main__":
    main()

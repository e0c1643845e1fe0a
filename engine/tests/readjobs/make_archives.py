#!/usr/bin/env python3
"""Makes the ZIP archives the engine's reading-job tests open, test and
extract, with Debian's zip and 7z and Python's zipfile, and beside each one
(name.ref/) the tree Debian's unzip extracts from it, which the tests compare
with their own output byte for byte, with times and the read-only attribute.

usage: make_archives.py <output folder>
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

OUT = os.path.abspath(sys.argv[1])
SOURCE = os.path.join(OUT, "source")
STAMP = 1_600_000_000  # 2020-09-13, on an even second for DOS times


def run(*command, cwd=None, text=b""):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, input=text)


def make_source():
    """A small tree: text, random and empty files, a nested and an empty
    folder, a read-only file."""
    rng = random.Random(21)
    files = {
        "readme.txt": b"Mekto reads this archive.\r\n" * 40,
        "data/random.bin": bytes(rng.getrandbits(8) for _ in range(70_000)),
        "data/zeros.bin": bytes(50_000),
        "data/deep/nested/text.txt": ("line %d\n" % i for i in range(3000)),
        "empty.txt": b"",
        "locked.txt": b"read only\n",
    }
    for name, content in files.items():
        path = os.path.join(SOURCE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not isinstance(content, bytes):
            content = "".join(content).encode()
        with open(path, "wb") as f:
            f.write(content)
    os.makedirs(os.path.join(SOURCE, "empty folder"), exist_ok=True)
    for root, dirs, names in os.walk(SOURCE):
        for name in names + dirs:
            os.utime(os.path.join(root, name), (STAMP, STAMP))
    os.chmod(os.path.join(SOURCE, "locked.txt"), 0o444)
    os.utime(SOURCE, (STAMP, STAMP))


def reference(archive, password=None):
    """Debian's unzip's tree of the archive, beside it."""
    target = archive + ".ref"
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    command = ["unzip", "-qq", "-o"]
    if password:
        command += ["-P", password]
    run(*command, archive, "-d", target)


def zip_tool(name, *options, text=b""):
    archive = os.path.join(OUT, name)
    run("zip", "-q", "-r", "-X", *options, archive, ".", cwd=SOURCE, text=text)
    return archive


def seven_zip(name, *options):
    archive = os.path.join(OUT, name)
    run("7z", "a", "-bd", "-tzip", *options, archive, ".", cwd=SOURCE)
    return archive


def python_zip(name, entries, zip64=False):
    archive = os.path.join(OUT, name)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries:
            info = zipfile.ZipInfo(entry, (2020, 9, 13, 12, 26, 40))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o40755 << 16) | 0x10 if entry.endswith("/") else 0o644 << 16
            if zip64:
                with z.open(info, "w", force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(info, data)
    return archive


def replace_bytes(archive, replacements):
    with open(archive, "rb") as f:
        data = f.read()
    for old, new in replacements.items():
        assert len(old) == len(new)
        data = data.replace(old, new)
    with open(archive, "wb") as f:
        f.write(data)


def hostile():
    """Names that try to leave the destination, with a symbolic link entry
    and a folder and a file of one name."""
    archive = os.path.join(OUT, "hostile.zip")
    names = ["../escape1.txt", "..\\escape2.txt", "/abs.txt", "C:\\drive.txt", "C:drive2.txt",
             "\\\\server\\share\\unc.txt", "CON", "aux.txt", "a/../../escape3.txt",
             ".. /escape4.txt", "dup", "dup/inner.txt", "good.txt"]
    with zipfile.ZipFile(archive, "w") as z:
        for name in names:
            info = zipfile.ZipInfo(name, (2020, 9, 13, 12, 0, 0))
            info.external_attr = 0o644 << 16
            z.writestr(info, ("content of " + name).encode())
        link = zipfile.ZipInfo("link", (2020, 9, 13, 12, 0, 0))
        link.create_system = 3
        link.external_attr = (0o120777 << 16)
        z.writestr(link, b"../../outside")
    return archive


def write_wrong_password(archive):
    """Traditional encryption checks one byte of the header, so one wrong
    password in 256 passes for a given entry, and zip's headers are random on
    every run. Tests that answer a wrong password first read one that fails
    the check of every entry of this archive, written beside it."""
    with zipfile.ZipFile(archive) as zf:
        entries = [info for info in zf.infolist() if info.flag_bits & 1]
        for n in range(1000):
            candidate = "wrong" if n == 0 else "wrong%d" % n
            passes = False
            for info in entries:
                try:
                    zf.open(info, pwd=candidate.encode()).close()
                    passes = True
                except RuntimeError:
                    pass
                if passes:
                    break
            if not passes:
                with open(archive + ".wrong", "w") as f:
                    f.write(candidate)
                return
    raise SystemExit("no wrong password fails the check of every entry of " + archive)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(SOURCE)
    make_source()

    plain = [
        zip_tool("store.zip", "-0"),
        zip_tool("deflate.zip", "-9"),
        seven_zip("bzip2.zip", "-mm=BZip2"),
        zip_tool("comment.zip", "-z", text=b"An archive comment.\n"),
    ]
    for archive in plain:
        reference(archive)
    # unzip has no LZMA: the tree is the one the same sources give.
    archive = seven_zip("lzma.zip", "-mm=LZMA")
    shutil.copytree(os.path.join(OUT, "deflate.zip.ref"), archive + ".ref")
    for name, options in (("traditional.zip", ["-P", "secret"]),):
        archive = zip_tool(name, *options)
        reference(archive, "secret")
        write_wrong_password(archive)
    for name, method in (("aes128.zip", "AES128"), ("aes256.zip", "AES256")):
        archive = seven_zip(name, "-psecret", "-mem=" + method)
        # unzip has no AES: the plain archive has the same tree.
        shutil.copytree(os.path.join(OUT, "deflate.zip.ref"), archive + ".ref")

    texts = [("Grüße/ünïcödé.txt", "UTF-8 names".encode()), ("日本語.txt", "名前".encode()),
             ("folder/", b"")]
    reference(python_zip("utf8.zip", texts))
    reference(python_zip("zip64.zip", [("big/one.txt", b"x" * 1000), ("two.txt", b"y" * 10)],
                         zip64=True))

    # Code-page names: the name bytes in the OEM code page, without the UTF-8
    # flag (0x82 is e-acute in code page 437).
    archive = python_zip("codepage.zip", [("cafX.txt", b"code page name\n")])
    with open(archive, "rb") as f:
        data = f.read()
    with open(archive, "wb") as f:
        f.write(data.replace(b"cafX.txt", b"caf\x82.txt"))

    # UTF-8 names without the UTF-8 flag and without a Unicode path field, as
    # Info-ZIP writes them on Unix: placeholders of the same length, replaced
    # by the raw name bytes.
    raw_names = {b"CrXXme.txt": "Crème.txt".encode(), b"HHHGGG.txt": "한글.txt".encode()}
    archive = python_zip("utf8-unflagged.zip", [(name.decode(), b"bytes of " + name) for name in raw_names])
    replace_bytes(archive, raw_names)
    # A Korean name in code page 949, without the flag.
    archive = python_zip("cp949.zip", [("KKKK.txt", b"code page 949\n")])
    replace_bytes(archive, {b"KKKK.txt": "한글.txt".encode("cp949")})
    # Four entries whose names Windows takes as one file.
    python_zip("clash.zip", [("a", b"plain"), ("a.", b"dot"), ("a ", b"blank"), ("A", b"upper")])

    # A split set of three volumes (name.z01, name.z02, name.zip).
    split_dir = os.path.join(OUT, "splitsrc")
    os.makedirs(split_dir)
    rng = random.Random(5)
    with open(os.path.join(split_dir, "large.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(150_000)))
    os.utime(os.path.join(split_dir, "large.bin"), (STAMP, STAMP))
    run("zip", "-q", "-X", "-0", "-s", "64k", os.path.join(OUT, "split.zip"), "large.bin", cwd=split_dir)
    # unzip cannot read a split set: the tree is its source.
    shutil.copytree(split_dir, os.path.join(OUT, "split.zip.ref"))

    # The deflate archive with its central directory cut off.
    with open(os.path.join(OUT, "deflate.zip"), "rb") as f:
        data = f.read()
    directory = data.rfind(b"PK\x01\x02")
    while data.rfind(b"PK\x01\x02", 0, directory) != -1:
        directory = data.rfind(b"PK\x01\x02", 0, directory)
    with open(os.path.join(OUT, "cut.zip"), "wb") as f:
        f.write(data[:directory + 10])

    hostile()
    # A file whose attribute word is all ones (the folder bit with it), and a
    # folder entry that states data: neither may become a silent empty folder.
    archive = os.path.join(OUT, "folderbit.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for name, attributes, data in (("data.txt", 0xFFFFFFFF, b"data behind a damaged attribute word\n" * 10),
                                       ("dirdata/", 0x10, b"data in a folder entry\n"),
                                       ("plain.txt", 0x20, b"plain\n")):
            info = zipfile.ZipInfo(name, (2020, 9, 13, 12, 26, 40))
            info.create_system = 0
            info.external_attr = attributes
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    # Names with characters Windows cannot hold in a file name.
    python_zip("unsafe.zip", [(name, ("content of " + name).encode())
                              for name in ('pipe|name.txt', 'q"uote.txt', 'a<b>c.txt', 'star*.txt', 'what?.txt',
                                           'tab\tname.txt', 'a:b.txt')])
    # A stored path of 300 characters: five folders of 50 and a name of 45.
    folders = "".join("f%dx%s/" % (i, "x" * 47) for i in range(5))
    python_zip("longpath.zip", [(folders + "n" * 41 + ".txt", b"beyond MAX_PATH\n"), ("short.txt", b"short\n")])
    # A program disguised as a document, beside a plain file.
    python_zip("watched.zip", [("report.pdf.exe", b"MZ not really a program"), ("notes.txt", b"plain notes\n")])
    # Marks the set complete for the tests.
    with open(os.path.join(OUT, "ready"), "w") as f:
        f.write("ok\n")


main()

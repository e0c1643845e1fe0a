#!/usr/bin/env python3
"""Archives for the engine-event handlers' tests (EventHandlerTests.cpp),
made by Debian's zip and 7z, and what Debian's unzip makes of them:

tree.zip     big.bin (64 MiB of random bytes, stored), docs/readme.txt and
             docs/deep/notes.txt (deflated), by zip; ref-tree/ is unzip's
             extraction
span.zip     mid.bin (300,000 random bytes) and docs/readme.txt spanned by
             zip -s over span.z01, span.z02 and span.zip; ref-span/ is 7z's
             extraction of the set
cut.zip.001  a ZIP of mid.bin and docs/readme.txt cut by split into
             cut.zip.001, .002 and .003
aes.zip      secret.txt encrypted with AES-256 under the password "opensesame", by 7z
crc.zip      plain.txt stored, with one byte of its data changed afterwards
badname.zip  a|b/big.bin (1 MiB of random bytes, stored), by zipfile: its folder
             name cannot be made on Windows
damaged.zip  mid.bin and docs/readme.txt, by zip, with the central directory's
             second record broken
small.zip    mid.bin and docs/readme.txt, by zip
"""
import os
import shutil
import subprocess
import sys
import zipfile


def main(out):
    out = os.path.abspath(out)
    shutil.rmtree(out, ignore_errors=True)
    source = os.path.join(out, "src")
    os.makedirs(os.path.join(source, "docs", "deep"))
    with open(os.path.join(source, "big.bin"), "wb") as f:
        f.write(os.urandom(64 << 20))
    with open(os.path.join(source, "docs", "readme.txt"), "wb") as f:
        f.write(b"read me\r\n" * 111)
    with open(os.path.join(source, "docs", "deep", "notes.txt"), "wb") as f:
        f.write(b"notes " * 500)
    with open(os.path.join(source, "mid.bin"), "wb") as f:
        f.write(os.urandom(300000))
    with open(os.path.join(source, "secret.txt"), "wb") as f:
        f.write(b"the secret text\n" * 64)
    with open(os.path.join(source, "plain.txt"), "wb") as f:
        f.write(b"plain words " * 400)

    def run(*args):
        return subprocess.run(args, cwd=source, check=True, stdout=subprocess.PIPE, text=True).stdout

    run("zip", "-q", "-0", os.path.join(out, "tree.zip"), "big.bin")
    run("zip", "-q", "-r", os.path.join(out, "tree.zip"), "docs")
    run("unzip", "-q", os.path.join(out, "tree.zip"), "-d", os.path.join(out, "ref-tree"))
    run("zip", "-q", "-s", "128k", os.path.join(out, "span.zip"), "mid.bin", "docs/readme.txt")
    run("7z", "x", "-bd", "-o" + os.path.join(out, "ref-span"), os.path.join(out, "span.zip"))
    run("zip", "-q", os.path.join(out, "cut.zip"), "mid.bin", "docs/readme.txt")
    run("split", "-b", "128k", "-d", "-a", "3", "--numeric-suffixes=1", os.path.join(out, "cut.zip"),
        os.path.join(out, "cut.zip."))
    os.remove(os.path.join(out, "cut.zip"))
    run("zip", "-q", os.path.join(out, "small.zip"), "mid.bin", "docs/readme.txt")
    run("7z", "a", "-bd", "-tzip", "-popensesame", "-mem=AES256", os.path.join(out, "aes.zip"), "secret.txt")
    run("zip", "-q", "-0", os.path.join(out, "crc.zip"), "plain.txt")

    # One byte of the stored data changed: the checksum no longer matches.
    crc = os.path.join(out, "crc.zip")
    with zipfile.ZipFile(crc) as archive:
        info = archive.getinfo("plain.txt")
        offset = info.header_offset + 30 + len(info.filename) + len(info.extra)
    with open(crc, "r+b") as f:
        f.seek(offset + 100)
        byte = f.read(1)
        f.seek(offset + 100)
        f.write(bytes([byte[0] ^ 0xFF]))

    with zipfile.ZipFile(os.path.join(out, "badname.zip"), "w") as archive:
        archive.writestr("a|b/big.bin", os.urandom(1 << 20))

    # The central directory's second record loses its signature.
    damaged = os.path.join(out, "damaged.zip")
    run("zip", "-q", damaged, "mid.bin", "docs/readme.txt")
    with open(damaged, "r+b") as f:
        data = f.read()
        second = data.rfind(b"PK\x01\x02")
        assert second > data.find(b"PK\x01\x02")
        f.seek(second)
        f.write(b"XX")

    # What the tests rely on, as the independent tools see it.
    with zipfile.ZipFile(os.path.join(out, "tree.zip")) as archive:
        assert sorted(archive.namelist()) == ["big.bin", "docs/", "docs/deep/", "docs/deep/notes.txt",
                                              "docs/readme.txt"], archive.namelist()
    assert sorted(os.listdir(out)).count("span.z02") == 1 and not os.path.exists(os.path.join(out, "span.z03"))
    assert os.path.exists(os.path.join(out, "cut.zip.003")) and not os.path.exists(os.path.join(out, "cut.zip.004"))
    assert "AES-256" in run("7z", "l", "-slt", os.path.join(out, "aes.zip"))
    assert subprocess.run(["unzip", "-tq", damaged], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0
    assert subprocess.run(["unzip", "-tq", crc], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0


def compare(out):
    """After the Wine test: its extraction equals unzip's, byte for byte."""
    reference = os.path.join(out, "ref-tree")
    extracted = os.path.join(out, "wine-tree")

    def tree(root):
        found = {}
        for folder, folders, files in os.walk(root):
            for name in folders:
                found[os.path.relpath(os.path.join(folder, name), root)] = None
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    found[os.path.relpath(os.path.join(folder, name), root)] = f.read()
        return found

    expected, actual = tree(reference), tree(extracted)
    if sorted(expected) != sorted(actual):
        sys.exit("names differ: %s against %s" % (sorted(actual), sorted(expected)))
    for name in expected:
        if expected[name] != actual[name]:
            sys.exit("%s differs from unzip's" % name)
    print("the extraction equals unzip's")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[2] == "compare":
        compare(sys.argv[1])
    else:
        main(sys.argv[1])

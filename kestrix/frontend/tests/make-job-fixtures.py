#!/usr/bin/env python3
"""Archives for the extraction job tests, made by Debian's zip, 7z, tar and
gzip and by Python's zipfile:
  hostile.zip           names with parent references, blanks after a separator,
                        a colon, absolute, drive and UNC paths
  aes.zip, aes2.zip     a.txt and b.txt under AES-256, password "secret"
  headers.7z            encrypted names, password "secret"
  x.tar.gz              t1.txt and t2.txt in a tar inside gzip
  damaged.tar.gz        a gzip whose .tar is not a tar archive
  f.zip, crc.zip        f.txt (crc.zip's data damaged), stored
  locked.zip            f.txt under ZipCrypto, password "secret"
  exclude.zip           setup.exe, SETUP.EXE, x.ex, noext, readme.txt
  report.zip            one file
  report.pdf.exe.zip    an item with a disguised double extension
  solid.7z, wide.zip    three entries solid; eight entries not solid
  first.zip, third.zip  one file each; junk.bin no archive; note.txt text
  three.zip             three entries, not solid
  susp.tar.gz           a tar holding report.pdf.exe
"""
import os
import shutil
import subprocess
import sys
import zipfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
src = os.path.join(out, "src")
os.makedirs(src)
MTIME = 1_600_000_000
DT = (2020, 9, 13, 12, 26, 40)


def write(name, data):
    path = os.path.join(src, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (MTIME, MTIME))


def run(*args, cwd=src):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def zipfile_archive(name, entries, method=zipfile.ZIP_STORED):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as archive:
        for entry, data in entries:
            archive.writestr(zipfile.ZipInfo(entry, date_time=DT), data)


zipfile_archive("hostile.zip", [
    ("../x/ y.txt", b"blank\n"),
    ("a/b.txt", b"ab\n"),
    ("c:d.txt", b"colon\n"),
    ("/abs.txt", b"abs\n"),
    ("C:/drive.txt", b"drive\n"),
    ("//server/share/unc.txt", b"unc\n"),
    ("ok.txt", b"ok\n"),
])

write("a.txt", b"first file\n")
write("b.txt", b"second file\n" * 50)
run("7z", "a", "-bd", "-tzip", "-mem=AES256", "-psecret", os.path.join(out, "aes.zip"), "a.txt", "b.txt")
shutil.copy(os.path.join(out, "aes.zip"), os.path.join(out, "aes2.zip"))
run("7z", "a", "-bd", "-mhe=on", "-psecret", os.path.join(out, "headers.7z"), "a.txt")

write("t1.txt", b"tar one\n")
write("t2.txt", b"tar two\n" * 20)
run("tar", "--owner=0", "--group=0", "-cf", os.path.join(out, "x.tar"), "t1.txt", "t2.txt")
run("gzip", "-n", "-f", os.path.join(out, "x.tar"), cwd=out)
with open(os.path.join(out, "damaged.tar"), "wb") as f:
    f.write(b"this is no tar archive at all\n" * 40)
run("gzip", "-n", "-f", os.path.join(out, "damaged.tar"), cwd=out)

write("f.txt", b"new content from the archive\n")
run("zip", "-q", "-X", "-0", os.path.join(out, "f.zip"), "f.txt")
with open(os.path.join(out, "f.zip"), "rb") as f:
    data = bytearray(f.read())
at = data.find(b"new content")
data[at] ^= 0x20
with open(os.path.join(out, "crc.zip"), "wb") as f:
    f.write(data)
run("zip", "-q", "-X", "-P", "secret", os.path.join(out, "locked.zip"), "f.txt")

zipfile_archive("exclude.zip", [
    ("a/setup.exe", b"MZ1"), ("b/SETUP.EXE", b"MZ2"), ("x.ex", b"ex"), ("noext", b"none"), ("readme.txt", b"r"),
])
zipfile_archive("report.zip", [("report.txt", b"report\n")])
zipfile_archive("report.pdf.exe.zip", [("report.pdf.exe", b"MZ"), ("notes.txt", b"n")])

for name in ("s1.txt", "s2.txt", "s3.txt"):
    write(name, name.encode() * 100)
run("7z", "a", "-bd", "-ms=on", os.path.join(out, "solid.7z"), "s1.txt", "s2.txt", "s3.txt")
zipfile_archive("wide.zip", [("w%d.txt" % n, b"w" * n) for n in range(8)])
zipfile_archive("first.zip", [("first.txt", b"1\n")])
zipfile_archive("third.zip", [("third.txt", b"3\n")])
with open(os.path.join(out, "junk.bin"), "wb") as f:
    f.write(bytes(range(256)) * 4)
with open(os.path.join(out, "note.txt"), "w") as f:
    f.write("just a note, not an archive!\n")
with open(os.path.join(out, "other.txt"), "w") as f:
    f.write("another note, no archive either!\n")
zipfile_archive("three.zip", [("e1.txt", b"1"), ("e2.txt", b"2"), ("e3.txt", b"3")])
write("report.pdf.exe", b"MZ")
run("tar", "--owner=0", "--group=0", "-cf", os.path.join(out, "susp.tar"), "report.pdf.exe")
run("gzip", "-n", "-f", os.path.join(out, "susp.tar"), cwd=out)
shutil.rmtree(src)

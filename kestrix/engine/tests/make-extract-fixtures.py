#!/usr/bin/env python3
"""Archives for the extraction tests, made by Debian's tar, zip and 7z and by
Python's zipfile and tarfile:
  tree.tar, tree.zip, tree.7z   the same small tree with fixed times
  aes.zip                       two files under AES-256, password "secret"
  hostile.zip, hostile.tar      entries whose names try to leave the folder
"""
import io
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
src = os.path.join(out, "src")
os.makedirs(os.path.join(src, "dir", "sub"))
os.makedirs(os.path.join(src, "dir", "emptydir"))

MTIME = 1_600_000_000  # 2020-09-13 12:26:40 UTC


def write(path, data):
    full = os.path.join(src, path)
    with open(full, "wb") as f:
        f.write(data)
    os.utime(full, (MTIME, MTIME))


write("a.txt", b"hello from the host\n")
write("empty.txt", b"")
# 200,000 bytes that do not repeat: more than three 64 KiB windows.
state = 12345
blob = bytearray()
for _ in range(200_000):
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    blob.append(state >> 16 & 0xFF)
write("dir/sub/b.bin", bytes(blob))
for folder in ("dir/sub", "dir/emptydir", "dir"):
    os.utime(os.path.join(src, folder), (MTIME, MTIME))

members = ["a.txt", "empty.txt", "dir"]
run = lambda *args: subprocess.run(args, cwd=src, check=True, stdout=subprocess.DEVNULL)
run("tar", "--owner=0", "--group=0", "--numeric-owner", "-cf", os.path.join(out, "tree.tar"), *members)
run("zip", "-q", "-r", os.path.join(out, "tree.zip"), *members)
run("7z", "a", "-bd", os.path.join(out, "tree.7z"), *members)
run("7z", "a", "-bd", "-tzip", "-mem=AES256", "-psecret", os.path.join(out, "aes.zip"), "a.txt", "dir/sub/b.bin")

HOSTILE = [
    "../evil-parent.txt",
    "dir/../../evil-nested.txt",
    "/evil-absolute.txt",
    "C:/evil-drive.txt",
    "C:evil-drive-relative.txt",
    "//server/share/evil-unc.txt",
    "CON",
    "dir/aux.txt",
    "NUL.txt",
    "COM1",
    "trail/..",
    "trail/.. ",
    "ok.txt",
]
with zipfile.ZipFile(os.path.join(out, "hostile.zip"), "w") as archive:
    for name in HOSTILE:
        info = zipfile.ZipInfo(name, date_time=(2020, 9, 13, 12, 26, 40))
        archive.writestr(info, b"evil\n" if name != "ok.txt" else b"ok\n")
with tarfile.open(os.path.join(out, "hostile.tar"), "w", format=tarfile.GNU_FORMAT) as archive:
    for name in HOSTILE:
        data = b"evil\n" if name != "ok.txt" else b"ok\n"
        info = tarfile.TarInfo(name)
        info.size = len(data)
        info.mtime = MTIME
        archive.addfile(info, io.BytesIO(data))

#!/usr/bin/env python3
"""Tar archives for the TAR reader tests, made by Debian's tar and Python's
tarfile, and a manifest of what Python's tarfile lists in each:
archive, name, size, mtime, type, link name, one line an entry, tab-separated."""
import io
import os
import shutil
import subprocess
import sys
import tarfile

out = sys.argv[1]
shutil.rmtree(out, ignore_errors=True)
src = os.path.join(out, "src")
os.makedirs(os.path.join(src, "docs", "deep" * 1, "a" * 40, "b" * 40))

def write(path, data, mtime=1_600_000_000):
    full = os.path.join(src, path)
    with open(full, "wb") as f:
        f.write(data)
    os.utime(full, (mtime, mtime))

write("hello.txt", b"hello from the host\n")
write("docs/numbers.txt", "".join(f"{i}\n" for i in range(3000)).encode())
long_dir = os.path.join("docs", "deep", "a" * 40, "b" * 40)
write(os.path.join(long_dir, "c" * 60 + ".txt"), b"a path longer than 100 bytes\n")
write("x" * 150 + ".txt", b"a name longer than 100 bytes\n")
write("empty.txt", b"")
os.symlink("hello.txt", os.path.join(src, "link-to-hello"))
os.link(os.path.join(src, "hello.txt"), os.path.join(src, "hard-hello"))
sparse = os.path.join(src, "..", "sparse-src")
os.makedirs(sparse)
with open(os.path.join(sparse, "holes.bin"), "wb") as f:
    f.seek(1 << 20)
    f.write(b"end of a sparse file")

def tar(name, *args, cwd=src, members=None):
    subprocess.run(["tar", "--owner=0", "--group=0", "--numeric-owner", *args, "-cf",
                    os.path.join(out, name)] + (members or sorted(os.listdir(cwd))), cwd=cwd, check=True)

tar("gnu.tar", "--format=gnu")
tar("posix.tar", "--format=posix")
tar("ustar.tar", "--format=ustar", members=["hello.txt", "docs", "empty.txt", "link-to-hello", "hard-hello"])
tar("sparse-gnu.tar", "--format=gnu", "--sparse", cwd=sparse)
tar("sparse-posix.tar", "--format=posix", "--sparse", cwd=sparse)

# Symbolic links beside a file, to a missing name, out of the folder and to
# an absolute path: only the first names an entry of the archive.
links = os.path.join(out, "symlinks-src")
os.makedirs(os.path.join(links, "dir"))
with open(os.path.join(links, "dir", "target.txt"), "wb") as f:
    f.write(b"the file the relative link names\n" * 20)
for name, target in (("rel", "target.txt"), ("missing", "nothing-here.txt"), ("out", "../../outside"),
                     ("abs", "/etc/hostname")):
    os.symlink(target, os.path.join(links, "dir", name))
tar("symlinks.tar", cwd=links, members=["dir"])

def python_tar(name, fmt, entries):
    with tarfile.open(os.path.join(out, name), "w", format=fmt) as archive:
        for info, data in entries:
            archive.addfile(info, io.BytesIO(data) if data is not None else None)

def info(name, data=b"", mtime=1_500_000_000, kind=tarfile.REGTYPE, link=""):
    entry = tarfile.TarInfo(name)
    entry.size = len(data) if kind == tarfile.REGTYPE else 0
    entry.mtime = mtime
    entry.type = kind
    entry.linkname = link
    return entry, (data if kind == tarfile.REGTYPE else None)

long_name = "long/" + "n" * 195
python_tar("py-gnu.tar", tarfile.GNU_FORMAT, [
    info(long_name, b"long name data"),
    info("future.txt", b"time past 2038 in base-256", mtime=2 ** 34),
    info("folder", kind=tarfile.DIRTYPE),
    info("soft", kind=tarfile.SYMTYPE, link="l" * 150),
    info("hard", kind=tarfile.LNKTYPE, link=long_name),
])
python_tar("py-pax.tar", tarfile.PAX_FORMAT, [
    info("\ud55c\uae00/\uc774\ub984.txt", "unicode name".encode()),
    info("p/" + "q" * 250, b"pax long path"),
    info("pax-time.txt", b"mtime in pax", mtime=2 ** 34 + 0.5),
])
python_tar("py-empty.tar", tarfile.USTAR_FORMAT, [])

# A header whose checksum no longer matches (the size byte changes the sum
# but not the size: a trailing NUL becomes a space).
data = bytearray(open(os.path.join(out, "py-gnu.tar"), "rb").read())
with tarfile.open(os.path.join(out, "py-gnu.tar")) as archive:
    member = archive.getmember("future.txt")
data[member.offset + 124 + 11] = 0x20 if data[member.offset + 124 + 11] == 0 else 0
open(os.path.join(out, "bad-checksum.tar"), "wb").write(bytes(data))

# A size in base-256 for a small file, as GNU tar writes for 8 GiB and more.
entry, payload = info("base256.txt", b"size in base-256")
block = bytearray(entry.tobuf(tarfile.GNU_FORMAT))
block[124:136] = b"\x80" + (16).to_bytes(11, "big")
block[148:156] = b"        "
block[148:156] = ("%06o\0 " % sum(block[:512])).encode()
payload += b"\0" * (512 - len(payload))
open(os.path.join(out, "base256.tar"), "wb").write(bytes(block[:512]) + payload + b"\0" * 1024)

with open(os.path.join(out, "manifest.txt"), "w", encoding="utf-8") as manifest:
    for name in sorted(os.listdir(out)):
        if not name.endswith(".tar") or name in ("bad-checksum.tar", "py-empty.tar") or "sparse" in name:
            continue
        with tarfile.open(os.path.join(out, name)) as archive:
            for member in archive.getmembers():
                kind = {tarfile.REGTYPE: "0", tarfile.AREGTYPE: "0", tarfile.DIRTYPE: "5",
                        tarfile.SYMTYPE: "2", tarfile.LNKTYPE: "1"}.get(member.type, "?")
                manifest.write("\t".join([name, member.name, str(member.size), str(int(member.mtime)), kind,
                                          member.linkname]) + "\n")

#!/usr/bin/env python3
"""Makes the gzip archives the plug-in tests read, with Debian's gzip (and one
member written here by hand where gzip has no switch for the field), and
beside each one a manifest line of what the entry must list as: name, size,
CRC-32, modification time (seconds since 1970, UTC), tab-separated.
Each archive is checked with `gzip -t` before the tests read it.

usage: make_fixtures.py <output folder>
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

SOURCE_TIME = 1500000000      # 2017-07-14
ARCHIVE_TIME = 1600000000     # 2020-09-13, the archive file's own time


def write_manifest(archive, name, data, time):
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        out.write("%s\t%d\t%08x\t%d\n" % (name, len(data), zlib.crc32(data), time))


def gzip_file(folder, source_name, data, options, archive_name):
    """Runs gzip over a source file of the given bytes; the result is moved to archive_name."""
    source = os.path.join(folder, "src", source_name)
    with open(source, "wb") as out:
        out.write(data)
    os.utime(source, (SOURCE_TIME, SOURCE_TIME))
    archive = os.path.join(folder, archive_name)
    with open(archive, "wb") as out:
        subprocess.run(["gzip", "-c"] + options + [source], stdout=out, check=True)
    os.utime(archive, (ARCHIVE_TIME, ARCHIVE_TIME))
    return archive


def hand_made(path, name, comment, data, time):
    """A member with an extra field, a name, a comment and a header CRC."""
    flags = 0x02 | 0x04 | 0x08 | 0x10
    header = struct.pack("<BBBBIBB", 0x1F, 0x8B, 8, flags, time, 0, 3)
    extra = b"AP" + struct.pack("<H", 6) + b"abcdef"
    header += struct.pack("<H", len(extra)) + extra
    header += name.encode("latin-1") + b"\0" + comment.encode("latin-1") + b"\0"
    header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = compressor.compress(data) + compressor.flush()
    with open(path, "wb") as out:
        out.write(header + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF))


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "src"))
    rng = random.Random(25)
    text = b"".join(b"line %d of the gzip fixture\n" % i for i in range(2000))
    noise = bytes(rng.getrandbits(8) for _ in range(70000))

    # gzip keeps the name and time by default.
    archive = gzip_file(folder, "named.txt", text, ["-9"], "stored_name.gz")
    write_manifest(archive, "named.txt", text, SOURCE_TIME)
    # -n keeps neither: the name comes from the archive's, the time from the archive file.
    archive = gzip_file(folder, "other.bin", noise, ["-n"], "plain.dat.gz")
    write_manifest(archive, "plain.dat", noise, ARCHIVE_TIME)
    archive = gzip_file(folder, "bundle.tar", text[:5000], ["-n", "-1"], "bundle.tgz")
    write_manifest(archive, "bundle.tar", text[:5000], ARCHIVE_TIME)
    archive = gzip_file(folder, "empty.txt", b"", [], "empty.txt.gz")
    write_manifest(archive, "empty.txt", b"", SOURCE_TIME)
    # A name gzip keeps in ISO 8859-1.
    archive = os.path.join(folder, "latin1.gz")
    hand_made(archive, "caf\u00e9.txt", "", text[:300], SOURCE_TIME)
    write_manifest(archive, "caf\u00e9.txt", text[:300], SOURCE_TIME)

    archive = os.path.join(folder, "fields.gz")
    hand_made(archive, "fields.txt", "a comment", text, 1234567890)
    write_manifest(archive, "fields.txt", text, 1234567890)

    # Two members one after the other, as "cat a.gz b.gz" makes them: the
    # name and time from the first, the data of both; the manifest holds the
    # first member's data, then the second's, one line each.
    first = gzip_file(folder, "first.txt", text[:7000], ["-9"], "first.part")
    second = gzip_file(folder, "second.bin", noise[:3000], ["-n"], "second.part")
    archive = os.path.join(folder, "members.gz")
    with open(archive, "wb") as out:
        for part in (first, second):
            with open(part, "rb") as member:
                out.write(member.read())
            os.remove(part)
    with open(archive + ".manifest", "w", encoding="utf-8", newline="\n") as out:
        for data in (text[:7000], noise[:3000]):
            out.write("first.txt\t%d\t%08x\t%d\n" % (len(data), zlib.crc32(data), SOURCE_TIME))

    for name in os.listdir(folder):
        if name.endswith(".gz") or name.endswith(".tgz"):
            subprocess.run(["gzip", "-t", os.path.join(folder, name)], check=True)

    # Damaged and foreign files.
    with open(os.path.join(folder, "stored_name.gz"), "rb") as whole:
        good = whole.read()
    with open(os.path.join(folder, "cut_header.gz"), "wb") as out:
        out.write(good[:14])                      # ends inside the name
    with open(os.path.join(folder, "endless_name.gz"), "wb") as out:
        out.write(good[:10] + b"x" * 40)          # a name that never ends
    with open(os.path.join(folder, "fields.gz"), "rb") as whole:
        fields = bytearray(whole.read())
    fields[16] ^= 0x01                            # inside the extra field: the header CRC no longer matches
    with open(os.path.join(folder, "bad_header_crc.gz"), "wb") as out:
        out.write(fields)
    with open(os.path.join(folder, "not_gzip.txt"), "wb") as out:
        out.write(text[:100])
    with open(os.path.join(folder, "reserved_flag.gz"), "wb") as out:
        out.write(good[:3] + bytes([good[3] | 0x20]) + good[4:])


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Fixtures of the driven stopping test (KestrixEndToEndTests): big.zip, one
file of zeros large enough that the job is still writing it when the driver
pauses it, made by Python's own zipfile (Deflate, streamed, so no large file is
ever written here).

make-end-to-end-fixtures.py <dir>
"""
import os
import shutil
import sys
import zipfile

SIZE = 512 * 1024 * 1024


def make(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    chunk = bytes(1024 * 1024)
    with zipfile.ZipFile(os.path.join(folder, "big.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open("zeros.bin", "w", force_zip64=False) as member:
            for _ in range(SIZE // len(chunk)):
                member.write(chunk)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-end-to-end-fixtures.py <dir>")
    make(sys.argv[1])

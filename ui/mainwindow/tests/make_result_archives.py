#!/usr/bin/env python3
"""Archives for the result tests of Mekto.exe, made with Python's zipfile.

four.zip and five.zip hold small text files; crc.zip holds three stored
files, the data of bad.txt with one bit flipped, so that its CRC check fails
while the other two extract whole.
"""
import os
import sys
import zipfile


def write(path, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, data in entries:
            archive.writestr(name, data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    letters = "abcde"
    entries = [(f"{c}.txt", (c * (10 + i)).encode()) for i, c in enumerate(letters)]
    write(os.path.join(folder, "four.zip"), entries[:4])
    write(os.path.join(folder, "five.zip"), entries)
    crc = os.path.join(folder, "crc.zip")
    write(crc, [("good1.txt", b"g" * 300), ("bad.txt", b"B" * 200), ("good2.txt", b"h" * 50)], zipfile.ZIP_STORED)
    data = bytearray(open(crc, "rb").read())
    at = data.find(b"B" * 200)
    data[at + 100] ^= 1
    open(crc, "wb").write(bytes(data))


if __name__ == "__main__":
    main(sys.argv[1])

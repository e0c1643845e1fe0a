#!/usr/bin/env python3
"""Draws the four 14x14 pictures of the bottom banner's close button
(normal, hot, pressed, disabled) as 24-bit BMP files: a grey square with a
white cross on the transparent magenta field. Standard library only."""
import os
import struct
import sys

SIZE = 14
MAGENTA = (0xFF, 0x00, 0xFF)
STATES = {
    "CloseNormal.bmp": ((0x80, 0x80, 0x80), (0xFF, 0xFF, 0xFF)),
    "CloseHot.bmp": ((0xD0, 0x30, 0x30), (0xFF, 0xFF, 0xFF)),
    "ClosePressed.bmp": ((0x90, 0x20, 0x20), (0xE0, 0xE0, 0xE0)),
    "CloseDisabled.bmp": ((0xC8, 0xC8, 0xC8), (0xF0, 0xF0, 0xF0)),
}


def pixel(x, y, field, mark):
    if x in (0, SIZE - 1) and y in (0, SIZE - 1):
        return MAGENTA  # rounded corners
    if 3 <= x <= SIZE - 4 and 3 <= y <= SIZE - 4 and (abs(x - y) <= 0 or abs(x + y - (SIZE - 1)) <= 0):
        return mark
    return field


def write_bmp(path, field, mark):
    stride = (SIZE * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(SIZE)):
        row = b"".join(bytes(reversed(pixel(x, y, field, mark))) for x in range(SIZE))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + rows)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (field, mark) in STATES.items():
        write_bmp(os.path.join(folder, name), field, mark)

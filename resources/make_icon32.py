#!/usr/bin/env python3
"""Draws Mekto's 48 x 48 32-bit "ICON32" images as icon files: one image, 32
bits per pixel with per-pixel alpha, the layout the program reads directly.

    make_icon32.py <out.ico> [--test]

Without --test: a box with a lid, the program's archive mark (resource 324).
With --test: four quarters of known colour and alpha (opaque red, half blue,
clear green, opaque white) that the drawing tests check pixel by pixel.
"""
import math
import struct
import sys

SIZE = 48


def archive_mark(x, y):
    """(b, g, r, a) of the archive mark at pixel (x, y), y from the top."""
    cx, cy = x + 0.5, y + 0.5
    # Soft shadow under the box.
    inside = 6 <= cx <= 42 and 12 <= cy <= 44
    lid = 4 <= cx <= 44 and 6 <= cy <= 16
    if lid:
        shade = int(40 * (cy - 6) / 10)
        return (60 + shade, 120 + shade // 2, 200, 255)
    if inside:
        # A zip band down the middle of the box.
        if 21 <= cx <= 27:
            stripe = int(cy) % 4 < 2
            return ((230, 230, 230, 255) if stripe else (90, 90, 90, 255))
        shade = int(50 * (cy - 12) / 32)
        return (40, 150 - shade, 235 - shade, 255)
    # Feathered edge: a faint halo around the box.
    dx = max(6 - cx, 0, cx - 42)
    dy = max(6 - cy, 0, cy - 44)
    distance = math.hypot(dx, dy)
    if distance < 2.5:
        return (40, 90, 160, int(120 * (1 - distance / 2.5)))
    return (0, 0, 0, 0)


def test_quarters(x, y):
    left, top = x < SIZE // 2, y < SIZE // 2
    if left and top:
        return (0, 0, 255, 255)      # opaque red
    if not left and top:
        return (255, 0, 0, 128)      # blue at half alpha
    if left and not top:
        return (0, 255, 0, 0)        # green, fully clear
    return (255, 255, 255, 255)      # opaque white


def icon_file(pixel):
    rows = []
    for y in range(SIZE - 1, -1, -1):  # bottom row first
        rows.append(b"".join(struct.pack("4B", *pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    mask_row = ((SIZE + 31) // 32) * 4
    mask = bytes(mask_row * SIZE)
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image += xor + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pixel = test_quarters if "--test" in sys.argv[2:] else archive_mark
    with open(sys.argv[1], "wb") as out:
        out.write(icon_file(pixel))


if __name__ == "__main__":
    main()

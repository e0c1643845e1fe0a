"""Writes a 3 x 2 pixel, 24-bit Windows bitmap file (bottom-up rows padded to
4 bytes) to the path given."""
import struct
import sys

WIDTH, HEIGHT = 3, 2
row = bytes([0x00, 0x00, 0xFF] * WIDTH)  # red pixels, stored blue-green-red
row += bytes((4 - len(row) % 4) % 4)
pixels = row * HEIGHT
info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
with open(sys.argv[1], "wb") as out:
    out.write(header + info + pixels)

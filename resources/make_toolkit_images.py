#!/usr/bin/env python3
"""Draws the toolkit's own pictures: the bitmaps of the image view, the gauge
pieces and the close cross, and the small animated GIF of the help dialog.

    make_toolkit_images.py <folder>
"""
import math
import os
import struct
import sys


def write_bmp(path, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) gives (r, g, b), y from the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in reversed(range(height)):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def lzw_uncompressed(indexes):
    """Image data as 9-bit codes with a clear code often enough that the
    decoder's table never needs wider codes."""
    codes = []
    for start in range(0, len(indexes), 128):
        codes.append(256)
        codes.extend(indexes[start:start + 128])
    codes.append(257)
    out = bytearray()
    bits = 0
    count = 0
    for code in codes:
        bits |= code << count
        count += 9
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray((8,))
    for start in range(0, len(out), 255):
        chunk = out[start:start + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def write_gif(path, width, height, palette, frames):
    """frames: (left, top, w, h, delay, disposal, indexes). A 256-colour
    global table; every frame has a graphic control extension."""
    table = bytearray()
    for i in range(256):
        table += bytes(palette[i] if i < len(palette) else (0, 0, 0))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    data += table
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for left, top, w, h, delay, disposal, indexes in frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, disposal << 2, delay, 0, 0)
        data += struct.pack("<BHHHHB", 0x2C, left, top, w, h, 0)
        data += lzw_uncompressed(indexes)
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    # 61661: the 16 x 16 checker behind pictures with transparency.
    write_bmp(os.path.join(folder, "Checker.bmp"), 16, 16,
              lambda x, y: (255, 255, 255) if (x < 8) == (y < 8) else (204, 204, 204))
    # 61660: the notification strip's picture, an information mark.
    def info(x, y):
        d = math.hypot(x - 7.5, y - 7.5)
        if d > 7.5:
            return (241, 245, 255)
        if (6.5 <= x <= 8.5 and (3 <= y <= 4 or 6 <= y <= 12)):
            return (255, 255, 255)
        return (40, 110, 220)
    write_bmp(os.path.join(folder, "Information.bmp"), 16, 16, info)
    # 61738: shown by an image view without a picture: a grey frame.
    write_bmp(os.path.join(folder, "NoPicture.bmp"), 32, 32,
              lambda x, y: (160, 160, 160) if x in (0, 31) or y in (0, 31) else (236, 236, 236))
    # The gauge pieces, 18 pixels high: a grey border row at top and bottom.
    border = (150, 158, 170)
    def frame_middle(x, y):
        return border if y in (0, 17) else (244, 246, 248)
    write_bmp(os.path.join(folder, "GaugeFrame.bmp"), 1, 18, frame_middle)
    write_bmp(os.path.join(folder, "GaugeFrameLeft.bmp"), 2, 18,
              lambda x, y: border if x == 0 or y in (0, 17) else (244, 246, 248))
    write_bmp(os.path.join(folder, "GaugeFrameRight.bmp"), 2, 18,
              lambda x, y: border if x == 1 or y in (0, 17) else (244, 246, 248))
    write_bmp(os.path.join(folder, "GaugeBar.bmp"), 1, 18,
              lambda x, y: (60, 170 - 4 * abs(y - 8), 80))
    write_bmp(os.path.join(folder, "GaugeBarLeft.bmp"), 1, 18, lambda x, y: (30, 120, 50))
    # 1004: the close cross, 8 x 7 on the magenta key colour.
    def cross(x, y):
        on = abs(x - y * 7 / 6) < 0.9 or abs((7 - x) - y * 7 / 6) < 0.9
        return (90, 90, 90) if on else (255, 0, 255)
    write_bmp(os.path.join(folder, "Close.bmp"), 8, 7, cross)
    # 61722: three frames of a turning dot, 32 x 32.
    palette = [(255, 255, 255), (40, 110, 220), (200, 220, 250)]
    frames = []
    for step in range(3):
        angle = step * 2 * math.pi / 3
        cx, cy = 16 + 9 * math.cos(angle), 16 + 9 * math.sin(angle)
        indexes = []
        for y in range(32):
            for x in range(32):
                d = math.hypot(x - cx, y - cy)
                indexes.append(1 if d < 5 else (2 if math.hypot(x - 16, y - 16) < 14 else 0))
        frames.append((0, 0, 32, 32, 20, 1, indexes))
    write_gif(os.path.join(folder, "Working.gif"), 32, 32, palette, frames)


if __name__ == "__main__":
    main(sys.argv[1])

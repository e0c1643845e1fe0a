#!/usr/bin/env python3
"""Draws the icons of Mekto's dialogs as icon files of 32-bit images with
per-pixel alpha (and the mask older systems read). The results are committed;
run again only to change the pictures.

    make_icons.py <folder>

Program.ico (resource 10): a blue box with a lid and a zip band, 16, 32 and
48 pixels. ResultSuccess.ico (138) and ResultFailure.ico (139): a green disc
with a tick and a red disc with a cross, 16 and 32 pixels, the row marks of
the task-result list.
"""
import math
import os
import struct
import sys

SAMPLES = 4  # per axis: edges are smoothed by averaging sub-pixels


def box(u, v):
    """(r, g, b, a) of the program mark at (u, v) in 0..1, v from the top."""
    if 0.08 <= u <= 0.92 and 0.12 <= v <= 0.32:
        shade = (v - 0.12) / 0.20
        return (200, int(120 + 30 * shade), int(60 + 40 * shade), 255)
    if 0.14 <= u <= 0.86 and 0.30 <= v <= 0.92:
        if 0.44 <= u <= 0.56:
            stripe = int(v * 24) % 2 == 0
            return (235, 235, 235, 255) if stripe else (90, 90, 90, 255)
        shade = (v - 0.30) / 0.62
        return (40, int(150 - 50 * shade), int(235 - 50 * shade), 255)
    return (0, 0, 0, 0)


def disc(colour, mark):
    def draw(u, v):
        d = math.hypot(u - 0.5, v - 0.5)
        if d > 0.47:
            return (0, 0, 0, 0)
        if mark(u, v):
            return (255, 255, 255, 255)
        return colour + (255,)
    return draw


def near_segment(u, v, a, b, width):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((u - x1) * dx + (v - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(u - (x1 + t * dx), v - (y1 + t * dy)) <= width


def tick(u, v):
    return near_segment(u, v, (0.27, 0.52), (0.43, 0.68), 0.075) or \
        near_segment(u, v, (0.43, 0.68), (0.73, 0.34), 0.075)


def cross(u, v):
    return near_segment(u, v, (0.32, 0.32), (0.68, 0.68), 0.075) or \
        near_segment(u, v, (0.68, 0.32), (0.32, 0.68), 0.075)


def render(picture, size):
    """Rows from the bottom up, as the icon's bitmap stores them: BGRA bytes."""
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = picture((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (SAMPLES * SAMPLES)
            if total[3]:
                r, g, b = (int(round(c / total[3])) for c in total[:3])
            else:
                r = g = b = 0
            row += bytes((b, g, r, int(round(alpha))))
        rows.append(bytes(row))
    return rows


def icon_image(picture, size):
    rows = render(picture, size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in rows:
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[x * 4 + 3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + b''.join(rows) + bytes(mask)


def write_icon(path, picture, sizes):
    images = [icon_image(picture, size) for size in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_icon(os.path.join(folder, 'Program.ico'), box, [16, 32, 48])
    write_icon(os.path.join(folder, 'ResultSuccess.ico'), disc((46, 160, 67), tick), [16, 32])
    write_icon(os.path.join(folder, 'ResultFailure.ico'), disc((211, 47, 47), cross), [16, 32])


if __name__ == '__main__':
    main()

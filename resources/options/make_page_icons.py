#!/usr/bin/env python3
"""Draws the page icons of the options dialog as icon files with 32-bit
images (per-pixel alpha) at 16, 22, 24, 32, 33 and 44 pixels, so the page
list finds a close size at 96, 120 and 144 DPI. The results are committed;
run again only to change the pictures:

    make_page_icons.py <folder>
"""
import os
import struct
import sys

SIZES = [16, 22, 24, 32, 33, 44]


def inside_round_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


# Each picture is a function of (u, v) in the unit square, y down, giving
# (r, g, b, a) or None for a clear pixel.
def view(u, v):
    if inside_round_rect(u, v, 0.08, 0.14, 0.92, 0.86, 0.06):
        if v < 0.30:
            return (46, 110, 190, 255)
        if u < 0.34:
            return (200, 220, 245, 255)
        if 0.42 < u < 0.86 and int((v - 0.36) / 0.12) % 2 == 0 and v > 0.36:
            return (120, 140, 170, 255)
        return (250, 250, 252, 255)
    return None


def association(u, v):
    # Two linked rings.
    for cx in (0.36, 0.64):
        d = ((u - cx) ** 2 + (v - 0.5) ** 2) ** 0.5
        if 0.17 <= d <= 0.27:
            return (46, 140, 80, 255) if cx < 0.5 else (230, 150, 30, 255)
    return None


def explorer_menu(u, v):
    if inside_round_rect(u, v, 0.14, 0.08, 0.86, 0.92, 0.05):
        if 0.14 < v < 0.88 and 0.22 < u < 0.78 and int((v - 0.14) / 0.15) % 2 == 0:
            return (70, 90, 120, 255)
        return (244, 244, 236, 255)
    return None


def compress(u, v):
    # A box squeezed by two arrows.
    if inside_round_rect(u, v, 0.28, 0.30, 0.72, 0.90, 0.04):
        if 0.46 < u < 0.54:
            return (120, 80, 30, 255)
        return (230, 180, 90, 255)
    if 0.42 < u < 0.58 and v < 0.24 and abs(u - 0.5) < 0.24 - v + 0.05:
        return (40, 100, 200, 255)
    return None


def extract(u, v):
    # An open box with an arrow out of it.
    if inside_round_rect(u, v, 0.20, 0.50, 0.80, 0.92, 0.04):
        return (230, 180, 90, 255)
    if 0.43 < u < 0.57 and 0.22 < v < 0.50:
        return (40, 160, 80, 255)
    if v <= 0.24 and abs(u - 0.5) <= (0.24 - v) + 0.02 and v > 0.04:
        return (40, 160, 80, 255)
    return None


def security(u, v):
    # A shield.
    top, bottom = 0.08, 0.94
    if v < top or v > bottom:
        return None
    half = 0.38 if v < 0.55 else 0.38 * (bottom - v) / (bottom - 0.55)
    if abs(u - 0.5) <= half:
        if abs(u - 0.5) <= half - 0.08 and top + 0.08 < v < bottom - 0.1:
            return (60, 150, 230, 255) if u < 0.5 else (30, 100, 190, 255)
        return (20, 60, 130, 255)
    return None


def image(picture, size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            # Four samples per pixel for soft edges.
            acc = [0, 0, 0, 0]
            for sx in (0.25, 0.75):
                for sy in (0.25, 0.75):
                    c = picture((x + sx) / size, (y + sy) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3] / 255
                        acc[3] += c[3]
            a = acc[3] / 4
            if a:
                r, g, b = (int(acc[i] * 255 / acc[3]) for i in range(3))
            else:
                r = g = b = 0
            row += bytes((b, g, r, int(a)))
        rows.append(row)
    pixels = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def write_icon(path, picture):
    images = [image(picture, s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, picture in (("View", view), ("Association", association), ("ExplorerMenu", explorer_menu),
                          ("Compress", compress), ("Extract", extract), ("Security", security)):
        write_icon(os.path.join(folder, name + ".ico"), picture)

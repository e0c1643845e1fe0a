#!/usr/bin/env python3
"""Draws the task window's pictures: the header of every task kind and result
(plain, and wider beside the banner), the banner's label and the three result
buttons in their normal, hover and pressed looks. PNG files, written with the
chunk writer of compat/services/make_banner.py. The results are committed;
run again only to change the pictures:

    make_processing_images.py <folder>
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "compat", "services"))
from make_banner import chunk  # noqa: E402


def write_png(path, width, height, pixel):
    """pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


# Colours of the band by state.
RUNNING = (46, 110, 190)
SUCCESS = (46, 150, 80)
PARTIAL = (220, 140, 30)
FAILURE = (200, 50, 45)
PROTECT = (110, 70, 170)


def glyph_inside(glyph, u, v):
    """u, v in the unit square of the badge."""
    if glyph == "box":          # an archive box
        return 0.22 < u < 0.78 and 0.30 < v < 0.78 and not (0.46 < u < 0.54 and v < 0.55)
    if glyph == "arrows":       # two arrows in a circle (convert)
        r = math.hypot(u - 0.5, v - 0.5)
        return 0.20 < r < 0.30 and not (abs(u - 0.5) < 0.08)
    if glyph == "plus":         # a repair cross
        return (0.42 < u < 0.58 and 0.22 < v < 0.78) or (0.22 < u < 0.78 and 0.42 < v < 0.58)
    if glyph == "down":         # an arrow out of the archive (extract)
        return (0.43 < u < 0.57 and 0.20 < v < 0.55) or (v >= 0.55 and abs(u - 0.5) < (0.80 - v) * 0.9)
    if glyph == "check":
        d1 = abs((v - 0.55) - (u - 0.30)) < 0.09 and 0.25 < u < 0.45
        d2 = abs((v - 0.70) + (u - 0.45) * 1.2) < 0.09 and 0.42 < u < 0.78
        return d1 or d2
    if glyph == "cross":
        return (abs(u - v) < 0.08 or abs(u + v - 1) < 0.08) and 0.25 < u < 0.75
    if glyph == "bang":
        return abs(u - 0.5) < 0.07 and (0.20 < v < 0.60 or 0.68 < v < 0.80)
    if glyph == "shield":
        return 0.25 < u < 0.75 and 0.20 < v < 0.80 and (v < 0.55 or abs(u - 0.5) < (0.80 - v) * 1.0)
    return False


def header(width, kind):
    colour, glyph, second = kind
    height = 80

    def pixel(x, y):
        # A white page with a coloured band at the left and a soft line below.
        if y >= height - 2:
            return (210, 215, 225, 255)
        base = (255, 255, 255)
        t = max(0.0, 1.0 - x / (width * 0.75))
        base = mix(base, mix(colour, (255, 255, 255), 0.78), t)
        # The badge: a circle at the left holding the glyph.
        cx, cy, r = 44, 40, 28
        d = math.hypot(x - cx, y - cy)
        if d <= r:
            u = (x - cx + r) / (2 * r)
            v = (y - cy + r) / (2 * r)
            if glyph_inside(glyph, u, v):
                return (255, 255, 255, 255)
            return colour + (255,)
        if d <= r + 1.5:
            return mix(colour, base, d - r) + (255,)
        # A second, smaller badge with the result beside the first.
        if second:
            c2x, c2y, r2 = 70, 60, 13
            d2 = math.hypot(x - c2x, y - c2y)
            if d2 <= r2:
                u = (x - c2x + r2) / (2 * r2)
                v = (y - c2y + r2) / (2 * r2)
                return (255, 255, 255, 255) if glyph_inside(second[1], u, v) else second[0] + (255,)
            if d2 <= r2 + 2:
                return (255, 255, 255, 255)
        # Three stripes that fade to the right, the "progress" of the band.
        if 30 <= y < 50 and 100 <= x < width - 24 and (y - 30) % 8 < 3:
            fade = (x - 100) / max(1, width - 124)
            return mix(mix(colour, (255, 255, 255), 0.55), base, fade) + (255,)
        return base + (255,)

    return pixel


# Header kind: (band colour, glyph, optional result badge (colour, glyph)).
KINDS = {
    1: (RUNNING, "box", None),
    2: (RUNNING, "arrows", None),
    3: (RUNNING, "down", None),
    4: (RUNNING, "down", (RUNNING, "box")),
    5: (RUNNING, "plus", None),
    6: (PROTECT, "shield", None),
    7: (SUCCESS, "box", (SUCCESS, "check")),
    8: (FAILURE, "box", (FAILURE, "cross")),
    9: (SUCCESS, "arrows", (SUCCESS, "check")),
    10: (FAILURE, "arrows", (FAILURE, "cross")),
    11: (SUCCESS, "down", (SUCCESS, "check")),
    12: (PARTIAL, "down", (PARTIAL, "bang")),
    13: (FAILURE, "down", (FAILURE, "cross")),
    14: (SUCCESS, "plus", (SUCCESS, "check")),
    15: (FAILURE, "plus", (FAILURE, "cross")),
    16: (PROTECT, "shield", (SUCCESS, "check")),
    17: (PROTECT, "shield", (PARTIAL, "bang")),
    18: (PROTECT, "shield", (FAILURE, "cross")),
}


def button(glyph, state):
    width, height = 120, 108
    face = {"normal": (245, 247, 250), "hover": (226, 236, 250), "pressed": (200, 218, 244)}[state]
    edge = {"normal": (190, 198, 210), "hover": (120, 160, 215), "pressed": (70, 120, 190)}[state]
    ink = (46, 110, 190)

    def inside_round(x, y, r=10):
        cx = min(max(x, r), width - 1 - r)
        cy = min(max(y, r), height - 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def pixel(x, y):
        if not inside_round(x, y):
            return (0, 0, 0, 0)
        if not inside_round(x - 1 if x > width / 2 else x + 1, y - 1 if y > height / 2 else y + 1, 10) or \
                x in (0, width - 1) or y in (0, height - 1):
            return edge + (255,)
        # The picture sits in the upper half; the caption is drawn over the middle.
        u, v = (x - 40) / 40.0, (y - 6) / 40.0
        if 0 <= u <= 1 and 0 <= v <= 1:
            if glyph == "mail":
                if 0.08 < u < 0.92 and 0.22 < v < 0.78:
                    on_edge = u < 0.13 or u > 0.87 or v < 0.27 or v > 0.73
                    fold = abs((v - 0.25) - abs(u - 0.5) * -1 - 0.0) < 0.04 and v < 0.55
                    vline = abs(v - (0.25 + (0.5 - abs(u - 0.5)) * 0.55)) < 0.035
                    if on_edge or vline or fold and False:
                        return ink + (255,)
                    return (255, 255, 255, 255)
            elif glyph == "copy":
                back = 0.10 < u < 0.62 and 0.10 < v < 0.72
                front = 0.36 < u < 0.88 and 0.30 < v < 0.92
                if front:
                    if u < 0.40 or u > 0.84 or v < 0.34 or v > 0.88:
                        return ink + (255,)
                    return (255, 255, 255, 255)
                if back:
                    if u < 0.14 or u > 0.58 or v < 0.14 or v > 0.68:
                        return ink + (255,)
                    return (255, 255, 255, 255)
            elif glyph == "test":
                r = math.hypot(u - 0.42, v - 0.42)
                if 0.22 < r < 0.30:
                    return ink + (255,)
                if abs((u - 0.62) - (v - 0.62)) < 0.07 and 0.6 < u < 0.92 and 0.6 < v < 0.92:
                    return ink + (255,)
                if r <= 0.22:
                    return (235, 245, 255, 255)
        return face + (255,)

    return pixel


def label(x, y):
    width, height = 36, 13
    r = 6
    cx = min(max(x, r), width - 1 - r)
    cy = min(max(y, r), height - 1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return (0, 0, 0, 0)
    if 5 <= y <= 7 and x % 6 in (0, 1) and 6 < x < 30:
        return (255, 255, 255, 255)
    return (150, 160, 175, 255)


PLAIN = {1: 357, 2: 358, 3: 359, 4: 61565, 5: 61526, 6: 61730, 7: 360, 8: 361, 9: 362, 10: 363,
         11: 364, 12: 365, 13: 366, 14: 61527, 15: 61525, 16: 61731, 17: 61732, 18: 61733}
BANNER = {1: 401, 2: 402, 3: 404, 4: 403, 5: 405, 6: 406, 7: 407, 8: 396, 9: 408, 10: 397,
          11: 409, 12: 399, 13: 394, 14: 410, 15: 398, 16: 411, 17: 400, 18: 395}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for kind, look in KINDS.items():
        write_png(os.path.join(folder, "Header%d.png" % PLAIN[kind]), 413, 80, header(413, look))
        write_png(os.path.join(folder, "Header%d.png" % BANNER[kind]), 719, 80, header(719, look))
    write_png(os.path.join(folder, "BannerLabel.png"), 36, 13, label)
    for glyph, ids in (("copy", (371, 372, 373)), ("mail", (374, 375, 376)), ("test", (378, 380, 382))):
        for state, number in zip(("normal", "hover", "pressed"), ids):
            write_png(os.path.join(folder, "Button%d.png" % number), 120, 108, button(glyph, state))


if __name__ == "__main__":
    main(sys.argv[1])

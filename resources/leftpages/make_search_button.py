#!/usr/bin/env python3
"""Draws the four pictures of the search page's Search button: a magnifying
glass on a rounded plate, on the magenta the image button treats as
transparent, 80 by 70 pixels (the disabled one 81 by 70), in the normal, hot,
pressed and disabled colours. The results are committed; run again only to
change the pictures.

    make_search_button.py <folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_toolkit_images import write_bmp  # noqa: E402

MAGENTA = (255, 0, 255)
# plate top, plate bottom, edge, glass rim and handle, lens
STATES = {
    "SearchNormal.bmp": ((232, 241, 252), (190, 214, 244), (110, 150, 205), (40, 80, 150), (250, 252, 255)),
    "SearchHot.bmp": ((240, 248, 255), (170, 208, 250), (70, 130, 210), (30, 90, 190), (255, 255, 255)),
    "SearchPressed.bmp": ((170, 200, 238), (205, 225, 248), (70, 110, 170), (25, 60, 120), (235, 242, 250)),
    "SearchDisabled.bmp": ((238, 238, 238), (215, 215, 215), (170, 170, 170), (150, 150, 150), (248, 248, 248)),
}


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def search_picture(width, height, colours):
    top, bottom, edge, rim, lens = colours
    radius = 9.0

    def inside_plate(x, y):
        cx = min(max(x, radius), width - 1 - radius)
        cy = min(max(y, radius), height - 1 - radius)
        return math.hypot(x - cx, y - cy) <= radius

    def pixel(x, y):
        u, v = x + 0.5, y + 0.5
        if not inside_plate(u, v):
            return MAGENTA
        if not inside_plate(u - 1.4 if u > width / 2 else u + 1.4, v - 1.4 if v > height / 2 else v + 1.4):
            return edge
        # The glass: a ring round a lens, the handle down to the right.
        gx, gy = width * 0.44, height * 0.43
        d = math.hypot(u - gx, v - gy)
        if d <= 14.5:
            return lens if d <= 11.0 else rim
        hx, hy = u - gx, v - gy
        along = (hx + hy) / math.sqrt(2)
        across = abs(hx - hy) / math.sqrt(2)
        if 13.0 <= along <= 30.0 and across <= 3.6:
            return rim
        return mix(top, bottom, v / height)
    return pixel


def main(folder):
    for name, colours in STATES.items():
        width = 81 if name == "SearchDisabled.bmp" else 80
        write_bmp(os.path.join(folder, name), width, 70, search_picture(width, 70, colours))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))

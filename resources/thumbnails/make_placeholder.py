#!/usr/bin/env python3
"""Draws the thumbnail cache's placeholder picture, shown for image entries
that are empty, too large to extract or ran out of memory: a grey picture
frame holding a sun over two hills, on a pale card, 300 by 300 pixels. The
result is committed; run again only to change the picture.

    make_placeholder.py <folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_toolkit_images import write_bmp  # noqa: E402

SIZE = 300
SAMPLES = 3  # per axis: edges are smoothed by averaging sub-pixels

WHITE = (255, 255, 255)
CARD = (241, 244, 248)
FRAME = (150, 162, 176)
SKY = (226, 236, 246)
SUN = (242, 183, 5)
FAR_HILL = (127, 167, 207)
NEAR_HILL = (86, 128, 171)


def rounded_box(u, v, left, top, right, bottom, radius):
    """Whether (u, v) lies in the box with rounded corners."""
    cu = min(max(u, left + radius), right - radius)
    cv = min(max(v, top + radius), bottom - radius)
    return math.hypot(u - cu, v - cv) <= radius


def colour(u, v):
    """The picture at (u, v) in 0..1, v from the top."""
    if not rounded_box(u, v, 0.04, 0.04, 0.96, 0.96, 0.06):
        return WHITE
    if not rounded_box(u, v, 0.22, 0.27, 0.78, 0.73, 0.04):
        return CARD
    if not rounded_box(u, v, 0.245, 0.295, 0.755, 0.705, 0.025):
        return FRAME
    if math.hypot(u - 0.62, v - 0.40) <= 0.055:
        return SUN
    if v >= 0.705 - (0.25 - abs(u - 0.60)) * 1.1 and abs(u - 0.60) <= 0.25:
        return NEAR_HILL if v >= 0.705 - (0.20 - abs(u - 0.40)) * 1.3 else FAR_HILL
    if v >= 0.705 - (0.20 - abs(u - 0.40)) * 1.3 and abs(u - 0.40) <= 0.20:
        return NEAR_HILL
    return SKY


def pixel(x, y):
    total = [0, 0, 0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b = colour((x + (sx + 0.5) / SAMPLES) / SIZE, (y + (sy + 0.5) / SAMPLES) / SIZE)
            total[0] += r
            total[1] += g
            total[2] += b
    count = SAMPLES * SAMPLES
    return tuple(int(round(c / count)) for c in total)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(folder, 'Placeholder.bmp'), SIZE, SIZE, pixel)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Draws the four pictures of the extract-to panel's Go button: a round
arrow pointing right on the magenta the image button treats as transparent,
16 by 16 pixels, in the normal, hot, pressed and disabled colours. The
results are committed; run again only to change the pictures.

    make_go_button.py <folder>
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from make_toolkit_images import write_bmp  # noqa: E402

MAGENTA = (255, 0, 255)
STATES = {
    "GoNormal.bmp": ((46, 125, 50), (255, 255, 255)),
    "GoHot.bmp": ((67, 160, 71), (255, 255, 255)),
    "GoPressed.bmp": ((27, 94, 32), (230, 230, 230)),
    "GoDisabled.bmp": ((160, 160, 160), (235, 235, 235)),
}


def go_picture(disc, arrow):
    def pixel(x, y):
        u, v = x + 0.5 - 8, y + 0.5 - 8
        if math.hypot(u, v) > 7.4:
            return MAGENTA
        # A shaft from the left and a head on the right.
        if -4.5 <= u <= 0.5 and abs(v) <= 1.2:
            return arrow
        if 0.0 <= u <= 4.5 and abs(v) <= 4.5 - u:
            return arrow
        return disc
    return pixel


def main(folder):
    for name, (disc, arrow) in STATES.items():
        write_bmp(os.path.join(folder, name), 16, 16, go_picture(disc, arrow))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))

#!/usr/bin/env python3
"""Draws the browse window's toolbar strip: twelve 16 x 15 pictures on light
grey (192, 192, 192), which the toolbar makes transparent. The result is
committed; run again only to change the pictures."""
import struct
import sys

W, H = 16, 15
GREY = (192, 192, 192)
INK = (32, 32, 32)
PAPER = (255, 255, 255)
BLUE = (46, 94, 170)
ORANGE = (228, 87, 46)
YELLOW = (242, 193, 78)
GREEN = (46, 125, 50)


def blank():
    return [[GREY] * W for _ in range(H)]


def rect(p, x0, y0, x1, y1, colour, fill=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            if edge:
                p[y][x] = colour
            elif fill:
                p[y][x] = fill


def line(p, x0, y0, x1, y1, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0)) or 1
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        p[y][x] = colour


def page(p, x0=3, y0=1, x1=12, y1=13):
    rect(p, x0, y0, x1, y1, INK, PAPER)


def new():
    p = blank()
    page(p)
    line(p, 11, 1, 11, 3, INK)
    rect(p, 8, 6, 10, 8, ORANGE, ORANGE)
    return p


def open_():
    p = blank()
    rect(p, 1, 4, 13, 12, INK, YELLOW)
    rect(p, 1, 2, 6, 4, INK, YELLOW)
    line(p, 9, 1, 14, 1, BLUE)
    line(p, 14, 1, 14, 3, BLUE)
    return p


def save():
    p = blank()
    rect(p, 1, 1, 14, 13, INK, BLUE)
    rect(p, 4, 1, 11, 6, INK, PAPER)
    rect(p, 4, 9, 11, 13, INK, GREY)
    return p


def cut():
    p = blank()
    line(p, 4, 1, 10, 9, INK)
    line(p, 11, 1, 5, 9, INK)
    rect(p, 2, 9, 6, 13, INK)
    rect(p, 9, 9, 13, 13, INK)
    return p


def copy():
    p = blank()
    page(p, 1, 1, 9, 10)
    page(p, 6, 4, 14, 13)
    for y in (7, 9, 11):
        line(p, 8, y, 12, y, BLUE)
    return p


def paste():
    p = blank()
    rect(p, 1, 2, 11, 13, INK, YELLOW)
    rect(p, 4, 1, 8, 3, INK, GREY)
    page(p, 7, 6, 14, 13)
    return p


def preview():
    p = blank()
    rect(p, 1, 1, 14, 13, INK, PAPER)
    rect(p, 3, 3, 12, 9, BLUE, (170, 200, 240))
    line(p, 3, 9, 7, 5, GREEN)
    line(p, 7, 5, 12, 9, GREEN)
    rect(p, 10, 4, 11, 5, YELLOW, YELLOW)
    return p


def large_icons():
    p = blank()
    rect(p, 1, 1, 6, 6, INK, BLUE)
    rect(p, 9, 1, 14, 6, INK, BLUE)
    rect(p, 1, 8, 6, 13, INK, BLUE)
    rect(p, 9, 8, 14, 13, INK, BLUE)
    return p


def small_icons():
    p = blank()
    for y in (2, 7, 12):
        rect(p, 1, y - 1, 3, y + 1, INK, BLUE)
        line(p, 5, y, 7, y, INK)
        rect(p, 9, y - 1, 11, y + 1, INK, BLUE)
        line(p, 13, y, 14, y, INK)
    return p


def list_():
    p = blank()
    for y in (2, 5, 8, 11):
        rect(p, 1, y - 1, 2, y, BLUE, BLUE)
        line(p, 4, y, 7, y, INK)
        rect(p, 9, y - 1, 10, y, BLUE, BLUE)
        line(p, 12, y, 14, y, INK)
    return p


def details():
    p = blank()
    rect(p, 1, 1, 14, 3, INK, GREY)
    for y in (5, 8, 11):
        rect(p, 1, y - 1, 2, y, BLUE, BLUE)
        line(p, 4, y, 14, y, INK)
    return p


def about():
    p = blank()
    rect(p, 3, 0, 12, 14, ORANGE, ORANGE)
    rect(p, 7, 2, 8, 3, PAPER, PAPER)
    rect(p, 7, 5, 8, 12, PAPER, PAPER)
    line(p, 6, 5, 6, 5, PAPER)
    line(p, 6, 12, 9, 12, PAPER)
    return p


PICTURES = [new, open_, save, cut, copy, paste, preview, large_icons, small_icons, list_, details, about]


def main(out):
    pictures = [draw() for draw in PICTURES]
    width = W * len(pictures)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):  # bottom-up
        row = bytearray()
        for picture in pictures:
            for x in range(W):
                r, g, b = picture[y][x]
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(out, "wb") as f:
        f.write(file_header + header + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "BrowseToolbar.bmp")

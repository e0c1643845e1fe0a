#!/usr/bin/env python3
"""Draws the toolkit's own pictures: the bitmaps of the image view, the gauge
pieces and the close cross, and the animated GIF of the default-program help
dialog.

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


def lzw_compressed(indexes, min_code_size=8):
    """GIF image data: variable-width LZW codes in sub-blocks."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    state = {"bits": 0, "count": 0}

    def emit(code, size):
        state["bits"] |= code << state["count"]
        state["count"] += size
        while state["count"] >= 8:
            out.append(state["bits"] & 0xFF)
            state["bits"] >>= 8
            state["count"] -= 8

    code_size = min_code_size + 1
    table = {}
    next_code = end + 1
    emit(clear, code_size)
    current = indexes[0]
    for index in indexes[1:]:
        key = (current, index)
        if key in table:
            current = table[key]
            continue
        emit(current, code_size)
        if next_code == 4096:
            emit(clear, code_size)
            table = {}
            next_code = end + 1
            code_size = min_code_size + 1
        else:
            # The decoder adds its entry one code later: the width grows as
            # the first entry that needs the wider code is made.
            if next_code >= (1 << code_size):
                code_size += 1
            table[key] = next_code
            next_code += 1
        current = index
    emit(current, code_size)
    emit(end, code_size)
    if state["count"]:
        out.append(state["bits"] & 0xFF)
    blocks = bytearray((min_code_size,))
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
        data += lzw_compressed(indexes)
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


class Picture:
    """A palette picture to draw into: every pixel an index."""

    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [background] * (width * height)

    def copy(self):
        other = Picture(self.width, self.height, 0)
        other.pixels = list(self.pixels)
        return other

    def rect(self, left, top, right, bottom, colour):
        for y in range(max(0, top), min(self.height, bottom)):
            row = y * self.width
            for x in range(max(0, left), min(self.width, right)):
                self.pixels[row + x] = colour

    def frame(self, left, top, right, bottom, colour):
        self.rect(left, top, right, top + 1, colour)
        self.rect(left, bottom - 1, right, bottom, colour)
        self.rect(left, top, left + 1, bottom, colour)
        self.rect(right - 1, top, right, bottom, colour)

    def disc(self, cx, cy, radius, colour):
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if 0 <= x < self.width and 0 <= y < self.height and math.hypot(x - cx, y - cy) <= radius:
                    self.pixels[y * self.width + x] = colour

    def line(self, x0, y0, x1, y1, thickness, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, colour)

    def polygon(self, points, colour):
        top = int(min(p[1] for p in points))
        bottom = int(max(p[1] for p in points)) + 1
        for y in range(max(0, top), min(self.height, bottom)):
            crossings = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= y + 0.5 < yb) or (yb <= y + 0.5 < ya):
                    crossings.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            crossings.sort()
            for a, b in zip(crossings[::2], crossings[1::2]):
                self.rect(int(round(a)), y, int(round(b)), y + 1, colour)


def assoc_help_animation():
    """A settings window listing programs: the pointer picks Mekto, presses
    the default button, and a check mark confirms it. No words: the dialog's
    title line says them in the user's language."""
    width, height = 576, 309
    palette = [
        (255, 255, 255),  # 0 background
        (222, 228, 236),  # 1 window face
        (40, 110, 220),   # 2 title bar, Mekto blue
        (150, 158, 170),  # 3 frame lines
        (190, 196, 206),  # 4 text bars
        (205, 225, 250),  # 5 selected row
        (240, 160, 40),   # 6 archive box
        (70, 170, 80),    # 7 check mark
        (0, 0, 0),        # 8 pointer outline
        (120, 126, 136),  # 9 other program icons
        (250, 250, 252),  # 10 pane
        (20, 80, 180),    # 11 pressed button
        (120, 170, 240),  # 12 hot button
    ]
    base = Picture(width, height, 0)
    # The window with its title bar.
    base.rect(48, 12, 528, 300, 1)
    base.frame(48, 12, 528, 300, 3)
    base.rect(49, 13, 527, 37, 2)
    for i, x in enumerate((490, 504)):
        base.rect(x, 21, x + 9, 29, 0)
    base.rect(62, 21, 170, 29, 0)
    # The list of programs on the left.
    base.rect(62, 50, 236, 286, 10)
    base.frame(62, 50, 236, 286, 3)
    rows = [70 + i * 34 for i in range(6)]

    def program_row(picture, index, selected):
        top = rows[index]
        picture.rect(66, top, 232, top + 30, 5 if selected else 10)
        if index == 2:
            mekto_icon(picture, 74, top + 3, 24)
            picture.rect(108, top + 11, 190, top + 19, 2)
        else:
            picture.rect(74, top + 4, 96, top + 26, 9)
            picture.rect(108, top + 11, 108 + 50 + (index * 17) % 40, top + 19, 4)

    def mekto_icon(picture, left, top, size):
        # An orange archive box with a blue band.
        picture.rect(left, top + size // 6, left + size, top + size, 6)
        picture.rect(left, top + size // 6, left + size, top + size // 6 + max(2, size // 10), 3)
        picture.rect(left + size * 2 // 5, top + size // 6, left + size * 3 // 5, top + size, 2)
        picture.frame(left, top + size // 6, left + size, top + size, 3)

    for index in range(6):
        program_row(base, index, False)
    # The chosen program's page on the right.
    base.rect(250, 50, 514, 286, 10)
    base.frame(250, 50, 514, 286, 3)
    mekto_icon(base, 266, 64, 56)
    base.rect(336, 78, 470, 88, 2)
    base.rect(336, 98, 420, 104, 4)
    for i, right in enumerate((496, 480, 500, 452)):
        base.rect(266, 140 + i * 16, right, 146 + i * 16, 4)

    button = (300, 218, 480, 256)

    def draw_button(picture, colour):
        picture.rect(button[0], button[1], button[2], button[3], colour)
        picture.frame(button[0], button[1], button[2], button[3], 3)
        picture.rect(button[0] + 34, button[1] + 15, button[2] - 34, button[1] + 23, 0)

    draw_button(base, 2)

    def pointer(picture, x, y):
        shape = [(0, 0), (0, 26), (7, 20), (12, 31), (17, 29), (12, 18), (21, 18)]
        picture.polygon([(x + a, y + b) for a, b in shape], 8)
        inner = [(2, 5), (2, 21), (7, 16), (12, 27), (14, 26), (9, 15), (16, 15)]
        picture.polygon([(x + a, y + b) for a, b in inner], 0)

    def check(picture, x, y):
        picture.disc(x, y, 18, 7)
        picture.line(x - 9, y + 1, x - 3, y + 7, 5, 0)
        picture.line(x - 3, y + 7, x + 9, y - 6, 5, 0)

    states = []
    start = base.copy()
    pointer(start, 540, 250)
    states.append((start, 90))
    chosen = base.copy()
    program_row(chosen, 2, True)
    picking = chosen.copy()
    pointer(picking, 160, rows[2] + 12)
    states.append((picking, 90))
    hovering = chosen.copy()
    draw_button(hovering, 12)
    pointer(hovering, 400, 236)
    states.append((hovering, 70))
    pressed = chosen.copy()
    draw_button(pressed, 11)
    pointer(pressed, 401, 237)
    check(pressed, 318, 112)
    states.append((pressed, 200))

    # The first frame covers the picture; every later one only the part that
    # changed since the frame before it.
    frames = [(0, 0, width, height, states[0][1], 1, states[0][0].pixels)]
    for (before, _), (after, delay) in zip(states, states[1:]):
        changed = [i for i in range(width * height) if before.pixels[i] != after.pixels[i]]
        left = min(i % width for i in changed)
        right = max(i % width for i in changed) + 1
        top = min(i // width for i in changed)
        bottom = max(i // width for i in changed) + 1
        part = [after.pixels[y * width + x] for y in range(top, bottom) for x in range(left, right)]
        frames.append((left, top, right - left, bottom - top, delay, 1, part))
    return width, height, palette, frames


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
    # 61722: the help dialog's animation, as large as the dialog's picture
    # control at 96 DPI.
    width, height, palette, frames = assoc_help_animation()
    write_gif(os.path.join(folder, "AssocHelp.gif"), width, height, palette, frames)

if __name__ == "__main__":
    main(sys.argv[1])

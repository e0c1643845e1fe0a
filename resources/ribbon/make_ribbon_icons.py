#!/usr/bin/env python3
"""Draws the ribbon's icon strips: one PNG per icon set and size, a row of
square icons in the order the ribbon registers the set's commands. Each
picture is a few flat shapes in a unit square, smoothed by the sampling
renderer of resources/dialogs/make_icons.py and written with the PNG chunk
writer of compat/services/make_banner.py. The results are committed; run
again only to change the pictures:

    make_ribbon_icons.py [folder]
"""
import math
import os
import struct
import sys
import zlib
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dialogs"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "compat", "services"))
import make_icons  # noqa: E402
from make_banner import chunk  # noqa: E402

make_icons.SAMPLES = 3

BLUE = (43, 110, 200)
DARK_BLUE = (25, 70, 140)
GREEN = (46, 150, 70)
RED = (205, 50, 45)
YELLOW = (240, 190, 50)
ORANGE = (235, 130, 40)
BROWN = (170, 110, 60)
GREY = (120, 125, 135)
LIGHT = (245, 246, 248)
PAPER = (252, 252, 252)
LINE = (150, 155, 165)
TEAL = (30, 150, 150)
PURPLE = (120, 80, 180)


# ---------------------------------------------------------------- shapes

def rect(x0, y0, x1, y1, colour, radius=0.0):
    def inside(u, v):
        if not (x0 <= u <= x1 and y0 <= v <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(u, x0 + radius), x1 - radius)
        cy = min(max(v, y0 + radius), y1 - radius)
        return math.hypot(u - cx, v - cy) <= radius
    return inside, colour


def frame(x0, y0, x1, y1, width, colour):
    def inside(u, v):
        return x0 <= u <= x1 and y0 <= v <= y1 and not (x0 + width < u < x1 - width and y0 + width < v < y1 - width)
    return inside, colour


def disc(cx, cy, r, colour):
    return (lambda u, v: math.hypot(u - cx, v - cy) <= r), colour


def ring(cx, cy, r0, r1, colour, gap=None):
    """gap: (from, to) angles in degrees (0 right, 90 up) left open."""
    def inside(u, v):
        d = math.hypot(u - cx, v - cy)
        if not r0 <= d <= r1:
            return False
        if gap is None:
            return True
        angle = math.degrees(math.atan2(cy - v, u - cx)) % 360
        return not (gap[0] <= angle <= gap[1])
    return inside, colour


def seg(a, b, width, colour):
    return (lambda u, v: make_icons.near_segment(u, v, a, b, width)), colour


def poly(points, colour):
    def inside(u, v):
        crossings = 0
        for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
            if (ya <= v < yb) or (yb <= v < ya):
                if u < xa + (v - ya) * (xb - xa) / (yb - ya):
                    crossings += 1
        return crossings % 2 == 1
    return inside, colour


def moved(shapes, dx, dy, scale=1.0):
    """The shapes shrunk by scale around the origin and moved by (dx, dy)."""
    out = []
    for inside, colour in shapes:
        out.append(((lambda f: lambda u, v: f((u - dx) / scale, (v - dy) / scale))(inside), colour))
    return out


def picture(shapes):
    """Later shapes lie on top; the picture is transparent where none is."""
    def draw(u, v):
        for inside, colour in reversed(shapes):
            if inside(u, v):
                return colour + (255,)
        return (0, 0, 0, 0)
    return draw


# ---------------------------------------------------------------- parts

def archive_box():
    return [rect(0.10, 0.30, 0.90, 0.90, BLUE, 0.04), rect(0.06, 0.18, 0.94, 0.34, DARK_BLUE, 0.03),
            rect(0.45, 0.18, 0.55, 0.90, LIGHT), rect(0.47, 0.22, 0.53, 0.86, GREY)]


def page(x0=0.18, y0=0.06, x1=0.78, y1=0.94):
    fold = (x1 - x0) * 0.35
    return [poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], LINE),
            poly([(x0 + 0.04, y0 + 0.04), (x1 - fold - 0.01, y0 + 0.04), (x1 - 0.04, y0 + fold + 0.01),
                  (x1 - 0.04, y1 - 0.04), (x0 + 0.04, y1 - 0.04)], PAPER),
            poly([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)], LINE)]


def text_lines(x0, x1, top, count, step=0.13, colour=LINE):
    return [rect(x0, top + i * step, x1, top + i * step + 0.05, colour) for i in range(count)]


def badge(colour, mark):
    """A disc at the lower right with a white mark."""
    shapes = [disc(0.72, 0.72, 0.26, (255, 255, 255)), disc(0.72, 0.72, 0.22, colour)]
    return shapes + [(inside, (255, 255, 255)) for inside, _ in mark]


def plus_mark(cx=0.72, cy=0.72, r=0.13, w=0.045):
    return [seg((cx - r, cy), (cx + r, cy), w, None), seg((cx, cy - r), (cx, cy + r), w, None)]


def cross_mark(cx=0.72, cy=0.72, r=0.09, w=0.045):
    return [seg((cx - r, cy - r), (cx + r, cy + r), w, None), seg((cx + r, cy - r), (cx - r, cy + r), w, None)]


def tick_mark(cx=0.72, cy=0.72, w=0.045):
    return [seg((cx - 0.11, cy), (cx - 0.03, cy + 0.08), w, None), seg((cx - 0.03, cy + 0.08), (cx + 0.11, cy - 0.08), w, None)]


def folder(colour=YELLOW):
    return [rect(0.06, 0.20, 0.46, 0.36, BROWN, 0.04), rect(0.06, 0.28, 0.94, 0.86, BROWN, 0.04),
            rect(0.08, 0.32, 0.92, 0.84, colour, 0.03)]


def house(roof, body):
    return [poly([(0.50, 0.08), (0.94, 0.48), (0.06, 0.48)], roof), rect(0.18, 0.44, 0.82, 0.92, body),
            rect(0.42, 0.62, 0.58, 0.92, (255, 255, 255)), rect(0.70, 0.14, 0.80, 0.34, roof)]


def question(cx, cy, scale, colour=(255, 255, 255)):
    return [ring(cx, cy - 0.10 * scale, 0.10 * scale, 0.17 * scale, colour, gap=(200, 300)),
            seg((cx + 0.02 * scale, cy + 0.02 * scale), (cx, cy + 0.12 * scale), 0.035 * scale, colour),
            disc(cx, cy + 0.24 * scale, 0.045 * scale, colour)]


def arrow_down(cx, top, bottom, width, colour):
    head = width * 1.6
    return [rect(cx - width / 2, top, cx + width / 2, bottom - head * 0.8, colour),
            poly([(cx - head, bottom - head), (cx + head, bottom - head), (cx, bottom)], colour)]


# ---------------------------------------------------------------- pictures

def new_archive():
    return page() + badge(GREEN, plus_mark())


def open_archive():
    return folder() + [poly([(0.20, 0.46), (0.98, 0.46), (0.84, 0.86), (0.06, 0.86)], (250, 215, 100))]


def save_as():
    return [rect(0.10, 0.10, 0.90, 0.90, BLUE, 0.05), rect(0.24, 0.10, 0.76, 0.40, PAPER),
            rect(0.58, 0.14, 0.68, 0.34, BLUE), rect(0.22, 0.56, 0.78, 0.90, LIGHT), *text_lines(0.28, 0.72, 0.64, 2, 0.11)]


def close_archive():
    return archive_box() + badge(RED, cross_mark())


def mail_to():
    return [rect(0.06, 0.22, 0.94, 0.80, LINE, 0.03), rect(0.09, 0.25, 0.91, 0.77, PAPER),
            seg((0.10, 0.27), (0.50, 0.56), 0.04, BLUE), seg((0.90, 0.27), (0.50, 0.56), 0.04, BLUE)]


def properties():
    return page() + text_lines(0.30, 0.66, 0.40, 4) + badge(BLUE, [rect(0.70, 0.70, 0.74, 0.84, None), disc(0.72, 0.62, 0.03, None)])


def update():
    return [ring(0.5, 0.5, 0.26, 0.36, GREEN, gap=(60, 120)), poly([(0.60, 0.02), (0.60, 0.32), (0.80, 0.17)], GREEN),
            poly([(0.40, 0.02), (0.40, 0.32), (0.20, 0.17)], GREEN)]


def settings():
    teeth = []
    for i in range(8):
        a = math.radians(i * 45)
        teeth.append(seg((0.5 + 0.28 * math.cos(a), 0.5 + 0.28 * math.sin(a)),
                         (0.5 + 0.40 * math.cos(a), 0.5 + 0.40 * math.sin(a)), 0.07, GREY))
    return teeth + [ring(0.5, 0.5, 0.13, 0.32, GREY)]


def exit_program():
    return [ring(0.5, 0.54, 0.28, 0.38, RED, gap=(60, 120)), seg((0.5, 0.08), (0.5, 0.50), 0.05, RED)]


def extract():
    return archive_box() + [disc(0.72, 0.70, 0.27, (255, 255, 255)), disc(0.72, 0.70, 0.23, GREEN)] + \
        [(f, (255, 255, 255)) for f, _ in arrow_down(0.72, 0.54, 0.88, 0.08, None)]


def add_files():
    return archive_box() + badge(GREEN, plus_mark())


def delete_files():
    return [seg((0.18, 0.18), (0.82, 0.82), 0.10, RED), seg((0.82, 0.18), (0.18, 0.82), 0.10, RED)]


def virus_scan():
    shield = [(0.50, 0.04), (0.88, 0.18), (0.84, 0.56), (0.50, 0.96), (0.16, 0.56), (0.12, 0.18)]
    return [poly(shield, DARK_BLUE), poly([(0.50, 0.12), (0.80, 0.23), (0.76, 0.54), (0.50, 0.86), (0.24, 0.54),
                                           (0.20, 0.23)], BLUE),
            seg((0.32, 0.48), (0.45, 0.62), 0.05, (255, 255, 255)), seg((0.45, 0.62), (0.70, 0.34), 0.05, (255, 255, 255))]


def test_archive():
    return archive_box() + badge(GREEN, tick_mark())


def select_all():
    dashes = []
    for i in range(5):
        t0, t1 = 0.10 + i * 0.17, 0.10 + i * 0.17 + 0.10
        dashes += [rect(t0, 0.10, t1, 0.15, DARK_BLUE), rect(t0, 0.85, t1, 0.90, DARK_BLUE),
                   rect(0.10, t0, 0.15, t1, DARK_BLUE), rect(0.85, t0, 0.90, t1, DARK_BLUE)]
    return [rect(0.18, 0.18, 0.82, 0.82, (150, 190, 240))] + dashes


def invert_selection():
    return [rect(0.12, 0.12, 0.88, 0.88, DARK_BLUE), rect(0.16, 0.16, 0.84, 0.84, PAPER),
            poly([(0.16, 0.16), (0.84, 0.16), (0.16, 0.84)], BLUE)]


def password():
    return [ring(0.5, 0.40, 0.18, 0.27, GREY, gap=(190, 350)), rect(0.23, 0.40, 0.32, 0.50, GREY),
            rect(0.68, 0.40, 0.77, 0.50, GREY), rect(0.16, 0.46, 0.84, 0.92, YELLOW, 0.05),
            disc(0.5, 0.63, 0.07, BROWN), rect(0.47, 0.63, 0.53, 0.80, BROWN)]


def bubble(colour, x0=0.06, y0=0.10, x1=0.94, y1=0.70):
    return [rect(x0, y0, x1, y1, colour, 0.10), poly([(x0 + 0.16, y1 - 0.02), (x0 + 0.36, y1 - 0.02), (x0 + 0.12, y1 + 0.22)], colour)]


def archive_comment():
    return bubble(ORANGE) + bubble(YELLOW, 0.10, 0.14, 0.90, 0.66) + text_lines(0.22, 0.78, 0.26, 3, 0.12, BROWN)


def file_comment():
    return page(0.06, 0.06, 0.62, 0.94) + text_lines(0.14, 0.48, 0.40, 3) + \
        bubble(ORANGE, 0.42, 0.40, 0.96, 0.78) + bubble(YELLOW, 0.45, 0.43, 0.93, 0.75)


def language():
    return [disc(0.5, 0.5, 0.42, BLUE), ring(0.5, 0.5, 0.0, 0.0, BLUE),
            (lambda u, v: abs(math.hypot((u - 0.5) / 0.18, (v - 0.5) / 0.42) - 1) < 0.12 and math.hypot(u - 0.5, v - 0.5) < 0.42, LIGHT),
            (lambda u, v: abs(u - 0.5) < 0.025 and math.hypot(u - 0.5, v - 0.5) < 0.42, LIGHT),
            (lambda u, v: (abs(v - 0.5) < 0.025 or abs(v - 0.30) < 0.02 or abs(v - 0.70) < 0.02) and math.hypot(u - 0.5, v - 0.5) < 0.42, LIGHT)]


def temp_run():
    return [disc(0.5, 0.5, 0.44, GREEN), poly([(0.38, 0.26), (0.76, 0.50), (0.38, 0.74)], (255, 255, 255))]


def split_archive():
    left = [rect(0.06, 0.26, 0.42, 0.84, BLUE, 0.04), rect(0.04, 0.16, 0.44, 0.30, DARK_BLUE, 0.03)]
    right = [rect(0.58, 0.26, 0.94, 0.84, BLUE, 0.04), rect(0.56, 0.16, 0.96, 0.30, DARK_BLUE, 0.03)]
    cut = [rect(0.485, 0.06 + i * 0.16, 0.515, 0.14 + i * 0.16, RED) for i in range(6)]
    return left + right + cut


def merge_archives():
    return moved(archive_box(), 0.22, 0.36, 0.62) + [
        seg((0.10, 0.08), (0.36, 0.30), 0.05, GREEN), seg((0.90, 0.08), (0.64, 0.30), 0.05, GREEN),
        poly([(0.30, 0.36), (0.42, 0.22), (0.26, 0.20)], GREEN), poly([(0.70, 0.36), (0.58, 0.22), (0.74, 0.20)], GREEN)]


def make_exe():
    return [rect(0.06, 0.12, 0.94, 0.88, DARK_BLUE, 0.04), rect(0.10, 0.26, 0.90, 0.84, PAPER),
            disc(0.16, 0.19, 0.03, LIGHT), disc(0.25, 0.19, 0.03, LIGHT)] + moved(archive_box(), 0.28, 0.34, 0.44)


def mount():
    return [disc(0.5, 0.5, 0.44, (190, 195, 205)),
            (lambda u, v: 0.18 < math.hypot(u - 0.5, v - 0.5) < 0.40 and 20 < math.degrees(math.atan2(0.5 - v, u - 0.5)) % 360 < 70, (150, 200, 240)),
            (lambda u, v: 0.18 < math.hypot(u - 0.5, v - 0.5) < 0.40 and 200 < math.degrees(math.atan2(0.5 - v, u - 0.5)) % 360 < 250, (240, 200, 150)),
            ring(0.5, 0.5, 0.12, 0.16, GREY), disc(0.5, 0.5, 0.07, (255, 255, 255)), ring(0.5, 0.5, 0.42, 0.44, GREY)]


def search():
    return [seg((0.58, 0.58), (0.88, 0.88), 0.08, BROWN), disc(0.40, 0.40, 0.28, (200, 225, 250)),
            ring(0.40, 0.40, 0.24, 0.31, GREY)]


def sort():
    bars = [rect(0.42, 0.14 + i * 0.20, 0.42 + 0.50 - i * 0.12, 0.24 + i * 0.20, BLUE) for i in range(4)]
    return bars + [rect(0.17, 0.14, 0.25, 0.66, DARK_BLUE), poly([(0.08, 0.62), (0.34, 0.62), (0.21, 0.88)], DARK_BLUE)]


def view_style():
    cells = []
    for row in range(2):
        for column in range(2):
            x, y = 0.10 + column * 0.42, 0.10 + row * 0.42
            cells += [rect(x, y, x + 0.38, y + 0.38, BLUE, 0.04), rect(x + 0.05, y + 0.05, x + 0.33, y + 0.24, (170, 210, 250))]
    return cells


def history():
    return [disc(0.5, 0.5, 0.44, DARK_BLUE), disc(0.5, 0.5, 0.38, PAPER),
            seg((0.5, 0.5), (0.5, 0.22), 0.04, DARK_BLUE), seg((0.5, 0.5), (0.70, 0.60), 0.04, DARK_BLUE),
            disc(0.5, 0.5, 0.05, RED)]


def recent_results():
    rows = []
    for i in range(3):
        y = 0.22 + i * 0.24
        rows += [rect(0.08, y - 0.07, 0.22, y + 0.07, GREEN, 0.02), rect(0.30, y - 0.03, 0.92, y + 0.03, LINE)]
    return [rect(0.02, 0.04, 0.98, 0.96, LIGHT, 0.05)] + rows


def help_contents():
    return [disc(0.5, 0.5, 0.44, BLUE)] + question(0.5, 0.46, 1.2)


def faq():
    return bubble(GREEN) + question(0.5, 0.36, 0.95)


def contact():
    return [disc(0.5, 0.30, 0.20, TEAL), rect(0.14, 0.54, 0.86, 0.94, TEAL, 0.16),
            disc(0.5, 0.30, 0.15, (120, 200, 200))]


def homepage_sorvent():
    return house(TEAL, (120, 200, 200))


def homepage_quorbel():
    return house(ORANGE, (250, 200, 140))


def about():
    return [disc(0.5, 0.5, 0.44, BLUE), disc(0.5, 0.28, 0.07, (255, 255, 255)),
            rect(0.44, 0.42, 0.56, 0.78, (255, 255, 255), 0.02)]


def readme():
    return page() + text_lines(0.30, 0.66, 0.30, 5, 0.12, BLUE)


def chevron(up):
    y0, y1 = (0.64, 0.34) if up else (0.36, 0.66)
    return [seg((0.22, y0), (0.5, y1), 0.08, GREY), seg((0.78, y0), (0.5, y1), 0.08, GREY)]


PICTURES = {
    30306: new_archive, 30307: open_archive, 30309: save_as, 30304: mail_to, 30302: close_archive,
    30904: properties, 30408: update, 30600: settings, 30303: exit_program,
    30004: extract, 30100: add_files, 30103: delete_files, 30010: virus_scan, 30014: test_archive,
    30108: select_all, 30105: invert_selection, 541: password, 546: archive_comment, 547: file_comment,
    616: language,
    33037: temp_run, 556: split_archive, 557: merge_archives, 30012: make_exe, 33038: mount, 30011: search,
    586: sort, 606: view_style, 512: history, 30903: recent_results,
    30405: help_contents, 30407: faq, 30404: contact, 30401: homepage_sorvent, 30403: homepage_quorbel,
    30400: about, 30406: readme,
    451: lambda: chevron(True), 450: lambda: chevron(False),
}

LARGE = [32, 40, 48, 56, 64, 72, 80, 96, 112]
SETS = [
    ("Menu", [30306, 30307, 30309, 30304, 30302, 30904, 30408, 30600, 30303], LARGE),
    ("Home", [30004, 30307, 30306, 30100, 30103, 30010, 30014], LARGE),
    ("Edit", [30108, 30105, 541, 546, 547, 616], LARGE),
    ("Tool", [33037, 556, 557, 30012, 33038, 30011], LARGE),
    ("View", [586, 606, 512, 30903], LARGE),
    ("Help", [30405, 30407, 30404, 30401, 30403, 30400, 30406, 30408, 30600], LARGE),
    ("TabRow", [451, 450], [16, 20, 24, 28, 32, 36, 40, 48, 56]),
]


def icon_rows(job):
    command, size = job
    # The renderer gives rows bottom-up in BGRA; PNG wants them top-down in RGBA.
    rows = make_icons.render(picture(PICTURES[command]()), size)
    return [bytes(b for i in range(0, len(row), 4) for b in (row[i + 2], row[i + 1], row[i], row[i + 3]))
            for row in reversed(rows)]


def write_strip(path, icons, size):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for icon in icons:
            rows += icon[y]
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size * len(icons), size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    jobs = sorted({(command, size) for _, commands, sizes in SETS for command in commands for size in sizes})
    with Pool(4) as pool:
        drawn = dict(zip(jobs, pool.map(icon_rows, jobs)))
    for name, commands, sizes in SETS:
        for size in sizes:
            write_strip(os.path.join(folder, "%s%d.png" % (name, size)), [drawn[(c, size)] for c in commands], size)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE)

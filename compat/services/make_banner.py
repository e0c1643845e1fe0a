#!/usr/bin/env python3
"""Writes a plain banner picture of the program folder (300x250 by default,
or the width and height given after the path): a soft blue field with a
darker frame and two bands. Standard library only."""
import struct
import sys
import zlib

WIDTH, HEIGHT = 300, 250


def pixel(x, y):
    if x < 4 or y < 4 or x >= WIDTH - 4 or y >= HEIGHT - 4:
        return (0x2F, 0x4F, 0x7F)
    if HEIGHT * 2 // 5 <= y < HEIGHT * 12 // 25 or HEIGHT * 14 // 25 <= y < HEIGHT * 3 // 5:
        return (0xF2, 0xF5, 0xFA)
    return (0x6A, 0x8F, 0xC8)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(WIDTH)) for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    if len(sys.argv) > 3:
        WIDTH, HEIGHT = int(sys.argv[2]), int(sys.argv[3])
    main(sys.argv[1])

"""Archives of pictures for the thumbnail cache's tests, written with Python's
zipfile and a PNG writer over zlib, and what Debian's unzip extracts from one
of them:

thumbs.zip, entries in this order: wide.png (600 x 300), tall.png
(1 x 1000), square.png (200 x 200), empty.png (0 bytes), huge.png (209715200
zero bytes), big.png (209715199 zero bytes), p0.png ... p9.png (20 x 20, one
colour each), notes.txt.

small.zip: wide.png, tall.png, square.png, photo.png (400 x 260), a folder
"docs" with a text and a picture, unpacked again by unzip into small/."""
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)


def png(width, height, pixel):
    """An 8-bit RGB PNG; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows), 9)) +
            chunk(b'IEND', b''))


def sunset(width, height):
    def pixel(x, y):
        sky = y * 255 // max(1, height - 1)
        if (x - width * 0.7) ** 2 + (y - height * 0.35) ** 2 < (height * 0.15) ** 2:
            return (250, 200, 40)
        if y > height * 0.7:
            return (40, 110 + x * 60 // width, 60)
        return (255 - sky // 3, 120 + sky // 4, 90 + sky // 2)
    return png(width, height, pixel)


def stripes(width, height):
    return png(width, height, lambda x, y: (200, 40, 40) if (y // 50) % 2 == 0 else (40, 40, 200))


def checker(width, height):
    return png(width, height, lambda x, y: (30, 150, 80) if ((x // 25) + (y // 25)) % 2 else (240, 240, 240))


def write_zeros(archive, name, size):
    with archive.open(name, 'w') as entry:
        block = bytes(1 << 20)
        left = size
        while left:
            step = min(left, len(block))
            entry.write(block[:step])
            left -= step


with zipfile.ZipFile(os.path.join(out, 'thumbs.zip'), 'w', zipfile.ZIP_DEFLATED) as archive:
    archive.writestr('wide.png', sunset(600, 300))
    archive.writestr('tall.png', png(1, 1000, lambda x, y: (y * 255 // 999, 80, 160)))
    archive.writestr('square.png', checker(200, 200))
    archive.writestr('empty.png', b'')
    write_zeros(archive, 'huge.png', 209715200)
    write_zeros(archive, 'big.png', 209715199)
    for number in range(10):
        archive.writestr('p%d.png' % number, png(20, 20, lambda x, y, n=number: (n * 25, 255 - n * 25, 128)))
    archive.writestr('notes.txt', 'not a picture\n')

with zipfile.ZipFile(os.path.join(out, 'small.zip'), 'w', zipfile.ZIP_DEFLATED) as archive:
    archive.writestr('wide.png', sunset(600, 300))
    archive.writestr('tall.png', png(1, 1000, lambda x, y: (y * 255 // 999, 80, 160)))
    archive.writestr('square.png', checker(200, 200))
    archive.writestr('photo.png', stripes(400, 260))
    archive.writestr('docs/readme.txt', 'pictures of the test\n' * 20)
    archive.writestr('docs/inner.png', sunset(120, 90))

subprocess.run(['unzip', '-q', os.path.join(out, 'small.zip'), '-d', os.path.join(out, 'small')], check=True)

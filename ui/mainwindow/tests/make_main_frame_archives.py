"""Archives the main frame's tests open: a ZIP of three entries of 1.5 GiB
of zeros each (4.5 GiB in all, no entry needing ZIP64), written once and
kept while Python's zipfile lists it as expected; an ISO image made by
genisoimage; damaged.zip, a ZIP made by Debian's zip whose central and
local header signatures are overwritten but the first local one, whose name
length is made larger than the file: its end record stays, so it opens as
one damaged archive (no split set), and nothing is left to rebuild its
directory from."""
import os
import shutil
import subprocess
import struct
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
os.makedirs(out, exist_ok=True)
work = os.path.join(out, 'work')
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

ENTRY = 3 << 29  # 1.5 GiB
NAMES = ['zeros-1.bin', 'zeros-2.bin', 'zeros-3.bin']


def big_zip_is_whole(path):
    try:
        with zipfile.ZipFile(path) as archive:
            return [(i.filename, i.file_size) for i in archive.infolist()] == [(n, ENTRY) for n in NAMES]
    except (OSError, zipfile.BadZipFile):
        return False


def write_big_zip(path):
    """Each entry's deflate stream is one compressed 4 MiB block of zeros,
    ended by a full flush so that it repeats byte for byte, written 384 times:
    the same stream zlib gives for the whole entry in pieces, made in a
    fraction of the time compressing 4.5 GiB takes."""
    chunk = bytes(1 << 22)
    coder = zlib.compressobj(1, zlib.DEFLATED, -15)
    piece = coder.compress(chunk) + coder.flush(zlib.Z_FULL_FLUSH)
    assert coder.compress(chunk) + coder.flush(zlib.Z_FULL_FLUSH) == piece
    end = coder.flush()
    count = ENTRY // len(chunk)
    packed = len(piece) * count + len(end)
    crc = 0
    for _ in range(count):
        crc = zlib.crc32(chunk, crc)
    stamp = (0, (46 << 9) | (1 << 5) | 1)  # 00:00, 1 January 2026
    central = b''
    with open(path, 'wb') as f:
        for name in NAMES:
            raw = name.encode()
            offset = f.tell()
            f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, stamp[0], stamp[1], crc, packed, ENTRY,
                                len(raw), 0) + raw)
            for _ in range(count):
                f.write(piece)
            f.write(end)
            central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, stamp[0], stamp[1], crc, packed,
                                   ENTRY, len(raw), 0, 0, 0, 0, 0, offset) + raw
        start = f.tell()
        f.write(central)
        f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(NAMES), len(NAMES), len(central), start, 0))


big = os.path.join(out, 'big.zip')
if not big_zip_is_whole(big):
    write_big_zip(big + '.part')
    os.replace(big + '.part', big)
    if not big_zip_is_whole(big):
        sys.exit('zipfile does not list big.zip as written')


def write(path, text):
    full = os.path.join(work, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


write('tree/docs/a.txt', 'first document\n')
write('tree/readme.txt', 'read me\n')
subprocess.run(['zip', '-q', '-r', os.path.join(work, 'whole.zip'), 'docs', 'readme.txt'],
               cwd=os.path.join(work, 'tree'), check=True)
with open(os.path.join(work, 'whole.zip'), 'rb') as f:
    whole = f.read()
damaged = bytearray(whole.replace(b'PK\x01\x02', b'PK\xee\xee'))
damaged[4:] = bytes(damaged[4:]).replace(b'PK\x03\x04', b'PK\xee\xee')
damaged[26:28] = b'\xff\xff'
assert damaged.count(b'PK\x05\x06') == 1 and bytes(damaged) != whole
with open(os.path.join(out, 'damaged.zip'), 'wb') as f:
    f.write(damaged)
if subprocess.run(['unzip', '-tqq', os.path.join(out, 'damaged.zip')], capture_output=True).returncode == 0:
    sys.exit('unzip still reads damaged.zip')

subprocess.run(['genisoimage', '-quiet', '-J', '-R', '-o', os.path.join(out, 'tree.iso'),
                os.path.join(work, 'tree')], check=True)
shutil.rmtree(work)

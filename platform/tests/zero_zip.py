"""A ZIP of entries that hold only zeros, written without compressing them.

Deflating a gigabyte of zeros takes zlib tens of seconds; here each entry's
stream is one compressed 4 MiB block of zeros ended by a full flush, which
resets the coder so that the block repeats byte for byte, written as often as
the entry needs it, then the rest of the entry and the final block. The
stream is the one zlib gives for the whole entry in 4 MiB pieces with a full
flush after each. No entry may need ZIP64 (sizes and offsets below 4 GiB)."""
import struct
import zlib

CHUNK = 1 << 22
# Made on Unix by a version 2.0 writer, as Python's zipfile marks its entries;
# the folder attribute is the MS-DOS one in the low byte, a file's the Unix
# mode rw------- in the high half, as zipfile gives them.
MADE_BY = (3 << 8) | 20
FILE_ATTRIBUTES = 0o600 << 16


def _dos_stamp(stamp):
    year, month, day, hour, minute, second = stamp
    return (hour << 11) | (minute << 5) | (second // 2), ((year - 1980) << 9) | (month << 5) | day


def write_zero_zip(path, entries):
    """entries: (name, size, (year, month, day, hour, minute, second)); a
    name that ends in '/' is a folder (size 0, stored, the folder attribute)."""
    chunk = bytes(CHUNK)
    coder = zlib.compressobj(1, zlib.DEFLATED, -15)
    piece = coder.compress(chunk) + coder.flush(zlib.Z_FULL_FLUSH)
    assert coder.compress(chunk) + coder.flush(zlib.Z_FULL_FLUSH) == piece
    central = b''
    with open(path, 'wb') as f:
        for name, size, stamp in entries:
            raw = name.encode()
            folder = name.endswith('/')
            count, rest = divmod(size, CHUNK)
            if folder:
                method, crc, tail, attributes = 0, 0, b'', 0x10
            else:
                method, attributes = 8, FILE_ATTRIBUTES
                crc = 0
                for _ in range(count):
                    crc = zlib.crc32(chunk, crc)
                crc = zlib.crc32(bytes(rest), crc)
                ender = zlib.compressobj(1, zlib.DEFLATED, -15)
                tail = ender.compress(bytes(rest)) + ender.flush()
            packed = 0 if folder else len(piece) * count + len(tail)
            time, date = _dos_stamp(stamp)
            offset = f.tell()
            f.write(struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, time, date, crc, packed, size,
                                len(raw), 0) + raw)
            if not folder:
                for _ in range(count):
                    f.write(piece)
                f.write(tail)
            central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, MADE_BY, 20, 0, method, time, date, crc, packed,
                                   size, len(raw), 0, 0, 0, 0, attributes, offset) + raw
        start = f.tell()
        f.write(central)
        f.write(struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), start, 0))

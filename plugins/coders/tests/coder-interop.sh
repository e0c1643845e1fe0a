#!/bin/sh
# The coder libraries against Debian's gzip, bzip2 and lzma (xz-utils).
#   coder-interop.sh make DIR   samples and the tools' own streams of them
#   coder-interop.sh check DIR  the streams the coders wrote, read by the tools
# Wine tests read DIR/made and write DIR/written between the two steps.
set -eu
mode=$1
dir=$2

if [ "$mode" = make ]; then
    rm -rf "$dir/made" "$dir/written"
    mkdir -p "$dir/made" "$dir/written"
    cd "$dir/made"
    python3 - <<'PY'
import random
random.seed(20261214)
words = [b"archive ", b"entry ", b"volume ", b"block ", b"coder ", b"stream ", b"\r\n"]
text = b"".join(random.choice(words) for _ in range(60000))
binary = bytes(random.getrandbits(8) for _ in range(100000))
open("sample.bin", "wb").write(text + binary + text[:50000])
open("part1.bin", "wb").write(text[:70000])
open("part2.bin", "wb").write(binary[:30000])
PY
    # gzip -n writes no name or time: a 10-byte header, the raw Deflate
    # stream, then CRC-32 and size.
    gzip -9 -n -c sample.bin > sample.gz
    python3 -c 'import sys; d=open("sample.gz","rb").read(); assert d[3]==0; open("sample.deflate","wb").write(d[10:-8])'
    bzip2 -9 -c sample.bin > sample.bz2
    # Two members, as bzip2 writes joined files.
    bzip2 -c part1.bin > multi.bz2
    bzip2 -1 -c part2.bin >> multi.bz2
    cat part1.bin part2.bin > multi.bin
    # .lzma ("alone"): 5 property bytes, an 8-byte size, the data. The coder
    # speaks properties and data.
    lzma --format=alone -6 -c sample.bin > sample.lzma
    python3 -c 'd=open("sample.lzma","rb").read(); open("sample.lzma-payload","wb").write(d[:5]+d[13:])'
    exit 0
fi

if [ "$mode" = check ]; then
    cd "$dir/written"
    sample=../made/sample.bin
    # The raw Deflate stream in a gzip wrapper for gzip's own inflater.
    python3 - <<'PY'
import struct, zlib
raw = open("sample.deflate", "rb").read()
data = open("../made/sample.bin", "rb").read()
header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
open("sample.gz", "wb").write(header + raw + struct.pack("<II", zlib.crc32(data), len(data) & 0xffffffff))
raw = open("sample.lzma-payload", "rb").read()
open("sample.lzma", "wb").write(raw[:5] + b"\xff" * 8 + raw[5:])
PY
    gzip -dc sample.gz | cmp - "$sample"
    bzip2 -t sample.bz2
    bzip2 -dc sample.bz2 | cmp - "$sample"
    lzma --format=alone -dc sample.lzma | cmp - "$sample"
    echo "gzip, bzip2 and lzma read what the coders wrote"
    exit 0
fi
echo "usage: $0 make|check DIR" >&2
exit 2

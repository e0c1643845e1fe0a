#!/bin/sh
# Host steps around the cryptor interoperability tests.
#   make DIR:  archives made by Debian's 7z and zip for the Wine tests to open
#   check DIR: 7z and unzip accept the archives the Wine tests wrote
set -eu
mode="$1"
dir="$2"

if [ "$mode" = make ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    python3 - <<'PY'
data = bytes(((i * i * 13 + i * 5) >> 2) & 255 for i in range(70001)) + b"Mekto cryptor interop\n" * 50
open("plain.bin", "wb").write(data)
PY
    for bits in 128 192 256; do
        7z a -tzip -mem=AES$bits -mx=0 -pSecret7 aes$bits-7z.zip plain.bin >/dev/null
    done
    zip -q -0 -P Secret7 trad-zip.zip plain.bin
    exit 0
fi

cd "$dir"
for name in aes128 aes192 aes256; do
    7z t -pSecret7 $name-mekto.zip >/dev/null
    7z e -so -pSecret7 $name-mekto.zip plain.bin | cmp - plain.bin
    if 7z t -pSecret8 $name-mekto.zip >/dev/null 2>&1; then
        echo "7z accepted a wrong password for $name-mekto.zip" >&2
        exit 1
    fi
done
unzip -tq -P Secret7 trad-mekto.zip
unzip -p -P Secret7 trad-mekto.zip plain.bin | cmp - plain.bin

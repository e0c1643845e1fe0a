#!/bin/sh
# Host step: archives made by independent tools for the Wine tests to read.
set -eu
dir="$1"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
data = bytes(((i * i * 31 + i * 7) >> 3) & 255 for i in range(70000)) + b"Mekto interop\n" * 100
open("plain.bin", "wb").write(data)
PY
7z a -tzip -mem=AES256 -mx=0 -pSecret7 aes-7z.zip plain.bin >/dev/null
zip -q -0 -P Secret7 trad-zip.zip plain.bin

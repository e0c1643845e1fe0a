#!/bin/sh
# Host step: independent tools accept what the Wine tests encrypted.
set -eu
dir="$1"
cd "$dir"
7z t -pSecret7 aes-mekto.zip >/dev/null
7z e -so -pSecret7 aes-mekto.zip plain.bin | cmp - plain.bin
if 7z t -pwrong aes-mekto.zip >/dev/null 2>&1; then
    echo "7z accepted a wrong password" >&2
    exit 1
fi
unzip -tq -P Secret7 trad-mekto.zip
unzip -p -P Secret7 trad-mekto.zip plain.bin | cmp - plain.bin

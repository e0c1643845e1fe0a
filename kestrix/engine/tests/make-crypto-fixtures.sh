#!/bin/sh
# Encrypted ZIP entries made by Debian's tools, for the decryptor tests:
# AES-256 and AES-128 by 7z, ZIP traditional encryption by zip.
set -e
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
seq 1 30000 > plain.txt
7z a -tzip -mem=AES256 -mx=5 -pKestrixSecret aes256.zip plain.txt > /dev/null
7z a -tzip -mem=AES128 -mm=Copy -pKestrixSecret aes128.zip plain.txt > /dev/null
zip -q -X -P KestrixSecret traditional.zip plain.txt

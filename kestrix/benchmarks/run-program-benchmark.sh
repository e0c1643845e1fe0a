#!/bin/sh
# Makes the benchmark archives with Debian's tools and Python in a scratch
# folder, then measures Kestrix.exe against 7z.exe on them
# (kestrix_ProgramBenchmark) and runs the extractor pool alone on the same
# files (kestrix_engine_PoolBenchmark) for comparison.
#
#   run-program-benchmark.sh <build folder> [rounds] [scratch folder] [baseline Kestrix.exe]
#
# A baseline Kestrix.exe (an earlier build in a program folder of its own)
# runs in every round beside the build's, for before-and-after figures.
# Needs the build's Wine settings and a display: in the shell that runs it,
#   export MEKTO_ARCH=x86_64 MEKTO_BUILD=<build folder>
#   source scripts/env.sh && mekto_choose_arch && mekto_start_wine
# Archives (nothing of it is kept in the repository):
#   empty.zip    no entries: the start-up of each program alone
#   small.zip    2,000 small files, Deflate
#   small.7z     the same files, one solid LZMA2 block
#   large.zip    64 MiB in 8 entries of 8 MiB, Deflate
#   large-aes.zip  the same entries, Deflate and AES-256 (WinZip AES), made by
#                Debian's 7z and checked by libarchive's bsdtar (Debian's
#                libarchive-tools); its password is given to 7z.exe as -p and
#                typed into Kestrix's password dialog, as the shell extension's
#                request carries none
#   large.tar    the same 8 entries
#   large.tar.gz that TAR through gzip
# They are made in the scratch folder and copied onto the prefix's drive C:,
# where the runs read and write, as a user's archives sit on a local disk (on
# Z:, Wine's view of the host's root, volume queries fail).
# Kestrix runs three ways each round: without a history database, with an
# empty one in place, and with its window hidden (what drawing costs).
# The figures go to the terminal and to <scratch>/program-benchmark.log.
set -eu
build=$(cd "$1" && pwd); rounds=${2:-5}
scratch=${3:-/tmp/kx-program-bench}
baseline=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

: "${MEKTO_WINE:?source scripts/env.sh and run mekto_choose_arch first}"
: "${DISPLAY:?Kestrix.exe needs a display: run mekto_start_wine first}"
for program in benchmarks/kestrix_ProgramBenchmark.exe benchmarks/kestrix_engine_PoolBenchmark.exe \
               bin/Kestrix.exe tools/7z.exe; do
    [ -f "$build/$program" ] || { echo "missing $build/$program: build kestrix_ProgramBenchmark and" \
                                       "kestrix_engine_PoolBenchmark first" >&2; exit 2; }
done

drive_c_folder="$WINEPREFIX/drive_c/kx-program-bench"
drive_c='C:\kx-program-bench'

mkdir -p "$scratch"
archives="$scratch/archives"
password=kx-bench-Secret-7
if [ ! -f "$archives/done-aes" ]; then
    command -v bsdtar >/dev/null || { echo "bsdtar is missing: apt-get install libarchive-tools" >&2; exit 2; }
    rm -rf "$archives"; mkdir -p "$archives"
    python3 - "$archives" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(41)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
def text(size):
    # Text-like data that Deflate packs to roughly a third.
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
        if rng.random() < 0.05:
            out += rng.randbytes(8)
    return bytes(out[:size])
small = os.path.join(root, "small")
for index in range(2000):
    folder = os.path.join(small, "d%02d" % (index // 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%04d.txt" % index), "wb") as f:
        f.write(text(rng.randint(200, 12000)))
large = os.path.join(root, "large")
os.makedirs(large)
for index in range(8):
    with open(os.path.join(large, "part%d.bin" % index), "wb") as f:
        f.write(text(8 << 20))
EOF
    (cd "$archives/small" && zip -qr -6 ../small.zip . && 7z a -bd -bso0 -t7z -ms=on -mx=5 ../small.7z . >/dev/null)
    (cd "$archives/large" && zip -q -6 ../large.zip part*.bin && tar cf ../large.tar part*.bin &&
     7z a -bd -bso0 -tzip -mm=Deflate -mx=5 -mem=AES256 "-p$password" ../large-aes.zip part*.bin >/dev/null)
    gzip -6 -k "$archives/large.tar"
    printf 'PK\005\006\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' > "$archives/empty.zip"
    # Checked with independent readers before anything is timed.
    unzip -tq "$archives/small.zip" >/dev/null && unzip -tq "$archives/large.zip" >/dev/null
    7z t "$archives/small.7z" >/dev/null && tar tf "$archives/large.tar.gz" >/dev/null
    # The AES entries decrypted by another reader give the TAR's bytes.
    [ "$(bsdtar -xOf "$archives/large-aes.zip" --passphrase "$password" | md5sum)" = \
      "$(tar -xOf "$archives/large.tar" | md5sum)" ] || { echo "large-aes.zip does not check" >&2; exit 1; }
    rm -rf "$archives/small" "$archives/large"
    touch "$archives/done-aes"
fi

# The empty history database, made from the installer's schema.
rm -rf "$drive_c_folder"; mkdir -p "$drive_c_folder"
cp "$archives"/*.zip "$archives"/*.7z "$archives"/*.tar "$archives"/*.tar.gz "$drive_c_folder/"
python3 -c '
import sqlite3, sys
connection = sqlite3.connect(sys.argv[1])
connection.executescript(open(sys.argv[2], encoding="utf-8").read())
connection.commit()
' "$drive_c_folder/empty-history.db" "$root/commands/tests/history_schema.sql"

log="$scratch/program-benchmark.log"
list=""
for name in empty.zip small.zip small.7z large.zip large-aes.zip large.tar large.tar.gz; do
    list="$list $drive_c\\$name"
done
# Wine's helpers would hold a pipe open: the output goes through a file.
# shellcheck disable=SC2086
"$MEKTO_WINE" "$build/benchmarks/kestrix_ProgramBenchmark.exe" --rounds="$rounds" \
    ${baseline:+--baseline="$baseline"} --work="$drive_c\\work" --history="$drive_c\\empty-history.db" --hidden --password="$password" $list >"$log" 2>&1 || status=$?
cat "$log"

# The extractor pool alone, in one process, on the same files: 1 thread and
# the 6 that Kestrix picks on this machine for an archive of many entries.
pool_log="$scratch/pool-benchmark.log"
: >"$pool_log"
for name in small.zip small.7z large.zip large.tar large.tar.gz; do
    "$MEKTO_WINE" "$build/benchmarks/kestrix_engine_PoolBenchmark.exe" "$drive_c\\$name" \
        "$drive_c\\work\\pool-out" - "$rounds" 1,6 >>"$pool_log" 2>&1 || true
done
grep -E '^(archive|best of|  [0-9]+ threads|trees)' "$pool_log"
rm -rf "$drive_c_folder"
exit "${status:-0}"

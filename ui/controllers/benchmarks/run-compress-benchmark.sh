#!/bin/sh
# Makes a 64 MiB tree of files with Python on the prefix's drive C: and
# measures the main window's compress to ZIP (GUI::Manager::CreateArchive,
# default preset) against 7z.exe a -tzip -mx5 on it
# (ui_controllers_CompressBenchmark, rounds alternating).
#
#   run-compress-benchmark.sh <build folder> [rounds] [own]
#
# Needs the build's Wine settings and a display: in the shell that runs it,
#   export MEKTO_ARCH=x86_64 MEKTO_BUILD=<build folder>
#   source scripts/env.sh && mekto_choose_arch && mekto_start_wine
# The tree (nothing of it is kept in the repository): 1,024 files in 64
# folders two levels deep, of text-like data that Deflate packs to about a
# third, sizes from 1 KiB to 256 KiB, four files of 4 MiB among them, an
# empty folder, and two files of random bytes that do not pack. It sits on
# C: as a user's files sit on a local disk (on Z:, Wine's view of the host's
# root, volume queries fail) and is removed at the end. The figures go to
# the terminal and to ${TMPDIR:-/tmp}/compress-benchmark.log.
set -eu
build=$(cd "$1" && pwd); rounds=${2:-5}

: "${MEKTO_WINE:?source scripts/env.sh and run mekto_choose_arch first}"
: "${DISPLAY:?the main window needs a display: run mekto_start_wine first}"
for program in benchmarks/ui_controllers_CompressBenchmark.exe tools/7z.exe; do
    [ -f "$build/$program" ] || { echo "missing $build/$program: build ui_controllers_CompressBenchmark first" >&2; exit 2; }
done

# Mekto.exe finds the 7-Zip library beside itself; so does the benchmark.
# With "own" as the third argument it is left out, and the engine's own
# Deflate writes the ZIP on one thread.
library="$build/benchmarks/7za.dll"
if [ "${3:-}" = own ]; then rm -f "$library"; else cp "$build/bin/7za.dll" "$library"; fi

folder="$WINEPREFIX/drive_c/mk-compress-bench"
rm -rf "$folder"; mkdir -p "$folder/tree"
python3 - "$folder/tree" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(75)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
def text(size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + (b"\n" if rng.random() < 0.1 else b" ")
        if rng.random() < 0.05:
            out += rng.randbytes(8)
    return bytes(out[:size])
total = 64 << 20
big = [4 << 20] * 4
random_files = [1 << 20] * 2
rest = total - sum(big) - sum(random_files)
count = 1024 - len(big) - len(random_files)
sizes = [rng.randint(1024, 256 << 10) for _ in range(count)]
scale = rest / sum(sizes)
sizes = [max(1, int(s * scale)) for s in sizes]
sizes[-1] += rest - sum(sizes)
for index, size in enumerate(sizes):
    sub = os.path.join(root, "d%02d" % (index % 8), "s%02d" % (index % 64 // 8))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "f%04d.txt" % index), "wb") as f:
        f.write(text(size))
for index, size in enumerate(big):
    with open(os.path.join(root, "large%d.log" % index), "wb") as f:
        f.write(text(size))
for index, size in enumerate(random_files):
    with open(os.path.join(root, "d00", "noise%d.bin" % index), "wb") as f:
        f.write(rng.randbytes(size))
os.makedirs(os.path.join(root, "empty"))
EOF
echo "tree: $(find "$folder/tree" -type f | wc -l) files, $(du -sb "$folder/tree" | cut -f1) bytes"

log="$folder/compress-benchmark.log"
status=0
# Wine's helpers would hold a pipe open: the output goes through a file.
"$MEKTO_WINE" "$build/benchmarks/ui_controllers_CompressBenchmark.exe" --rounds="$rounds" \
    --work='C:\mk-compress-bench\work' 'C:\mk-compress-bench\tree' >"$log" 2>&1 || status=$?
cat "$log"
cp "$log" "${TMPDIR:-/tmp}/compress-benchmark.log"
rm -rf "$folder" "$library"
exit "$status"

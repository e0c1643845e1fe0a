#!/bin/sh
# Extracts each archive alternately with Kestrix's single-archive extractor
# and with the 7z.exe of the pinned 7-Zip package, under the same Wine, and
# prints the wall time of each whole process (Wine start-up included) and the
# extractor's own figures, once with the memory-mapped output stream the
# engine chooses for local volumes and once with the plain file stream.
#
#   compare-with-7z.sh <build folder> <rounds> <archive>[:password] ...
#
# Archives are host paths; output goes to C:\kx-bench-* in the build's prefix.
set -eu
build=$1; rounds=$2; shift 2
prefix_c="$WINEPREFIX/drive_c"
for request in "$@"; do
    archive=${request%%:*}
    password=""
    [ "$archive" != "$request" ] && password=${request#*:}
    windows="Z:$(printf '%s' "$archive" | tr / '\\')"
    echo "== $archive"
    round=1
    while [ "$round" -le "$rounds" ]; do
        rm -rf "$prefix_c/kx-bench-ours" "$prefix_c/kx-bench-7z"
        for streams in mapped plain; do
            rm -rf "$prefix_c/kx-bench-ours"
            start=$(date +%s.%N)
            "$MEKTO_WINE" "$build/benchmarks/kestrix_engine_ExtractBenchmark.exe" "$windows" 'C:\kx-bench-ours' \
                "$password" 1 $streams > "$build/bench-ours.log" 2>&1
            end=$(date +%s.%N)
            echo "kestrix ($streams) round $round: process $(echo "$end - $start" | bc) s;" \
                "$(grep '^run' "$build/bench-ours.log")"
        done
        start=$(date +%s.%N)
        "$MEKTO_WINE" "$build/tools/7z.exe" x -y -bd -bso0 ${password:+-p"$password"} -o'C:\kx-bench-7z' \
            "$windows" > "$build/bench-7z.log" 2>&1 || echo "7z.exe failed: $(tail -3 "$build/bench-7z.log")"
        end=$(date +%s.%N)
        echo "7z.exe x round $round: process $(echo "$end - $start" | bc) s"
        round=$((round + 1))
    done
done
rm -rf "$prefix_c/kx-bench-ours" "$prefix_c/kx-bench-7z"

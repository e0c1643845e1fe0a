#!/usr/bin/env bash
# scripts/run.sh started twice on the build's prefix, as a user starts two
# programs one after the other: Kestrix's browse window (it stays until it is
# closed), then an extraction that ends by itself. The extraction's end, and
# its run's, must leave the browse window's program running.
#   run-script-test.sh <checkout> <build folder> <i686|x86_64>
# The browse window goes to a display this test starts; the extraction runs
# with no DISPLAY, so its run starts a virtual display of its own and must
# leave that one too while the other program runs. The prefix's wineserver is
# left alone; the browse window's program and the displays are ended by their
# process ids.
set -euo pipefail
root=$1 build=$2
export MEKTO_ARCH=$3 MEKTO_BUILD=$build MEKTO_RUN_BUILT=1
source "$root/scripts/env.sh"

mkdir -p "$build/test-data"
work=$(mktemp -d "$build/test-data/run-script.XXXXXX")
second_run="" second_program="" first_display=""
finish() {
    [ -z "$second_program" ] || kill -KILL "$second_program" 2>/dev/null || true
    [ -z "$second_run" ] || wait "$second_run" 2>/dev/null || true
    [ -z "$first_display" ] || kill "$first_display" 2>/dev/null || true
    if [ -n "${MEKTO_XVFB_PID:-}" ]; then
        kill "$MEKTO_XVFB_PID" 2>/dev/null || true
        wait "$MEKTO_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAILED: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }
    done >&2
    exit 1
}

mekto_start_xvfb "$work/xvfb.log"
mkdir "$work/src"
echo "extracted while another program runs" >"$work/src/a.txt"
(cd "$work/src" && zip -q ../a.zip a.txt)

# Is the process running (not ended, not a zombie waiting for its parent)?
running() {
    local state
    state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

bash "$root/scripts/run.sh" Kestrix.exe >"$work/second.log" 2>&1 &
second_run=$!
# Its program is the Wine process the run starts.
for _ in $(seq 1 600); do
    second_program=$(pgrep -P "$second_run" -f 'Kestrix\.exe' | head -n 1 || true)
    [ -n "$second_program" ] && break
    running "$second_run" || fail "the first run.sh ended before its program started"
    sleep 0.05
done
[ -n "$second_program" ] || fail "run.sh did not start Kestrix.exe"

status=0
env -u DISPLAY bash "$root/scripts/run.sh" Kestrix.exe --extract --showresult=0 --openfolder=0 \
    "--destination=$work/out" "$work/a.zip" >"$work/first.log" 2>&1 || status=$?
# The run's own display is left for the program that still runs.
first_display=$(sed -n 's/^Other programs of the prefix still run: .*(Xvfb, process \([0-9]*\)) .*/\1/p' \
    "$work/first.log")
[ "$status" = 0 ] || fail "the extraction's run ended with $status"
[ -n "$first_display" ] || fail "the extraction's run did not leave its display to the other program"
cmp -s "$work/src/a.txt" "$work/out/a/a.txt" || fail "the extraction wrote no a/a.txt"
grep -q "^Exit code: 0$" "$work/first.log" || fail "the extraction's run did not tell its exit code"

running "$second_program" || fail "the end of one run ended the other run's program"
running "$second_run" || fail "the end of one run ended the other run"
echo "The browse window's Kestrix.exe (process $second_program) still runs after the extraction's run ended."

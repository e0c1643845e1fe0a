#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test under Wine.
# The target is the 32-bit product build where this machine can run 32-bit
# programs and the 64-bit build where it cannot; MEKTO_ARCH=i686 or x86_64
# forces one. Extra arguments go to ctest: scripts/test.sh -L crypto
set -euo pipefail
source "$(dirname "$0")/env.sh"

mekto_build
if [ "$MEKTO_ARCH" = i686 ] && ! mekto_runs_32bit; then
    echo "This machine cannot run 32-bit programs: the $MEKTO_ARCH build is built, not tested." >&2
    exit 0
fi
mekto_start_wine
trap mekto_stop_wine EXIT
# The window tests need a desktop to themselves: half as many desktops as
# processors let them run side by side with room for the other tests. A
# window test mostly waits on Wine and the display, so a machine of 2 or 3
# processors still runs two at once (on 2 cores: 23 minutes of tests
# instead of 38 with one desktop).
jobs=$(nproc)
desktops=$((jobs / 2))
[ "$desktops" -ge 2 ] || desktops=$((jobs >= 2 ? 2 : 1))
mekto_start_desktops "$desktops"
export MEKTO_TEST_DESKTOPS=$desktops

# What the tests sent to the Recycle Bin goes to the build's own trash; a run
# that was killed leaves its items there, and a later item of the same name
# would be filed under another. The run starts with it empty.
rm -rf "$MEKTO_BUILD/test-data/xdg-data/Trash" "$MEKTO_BUILD"/desktops/*/xdg-data/Trash

# A failed test gets one more run; the tests that needed it are named at the
# end, so a fault that comes and goes stays in view.
log="$MEKTO_BUILD/ctest-$MEKTO_ARCH.log"
status=0
ctest --test-dir "$MEKTO_BUILD" -j"$jobs" --resource-spec-file "$MEKTO_BUILD/desktops/resources.json" \
    --output-on-failure --timeout 900 --repeat until-pass:2 "$@" \
    2>&1 | tee "$log" || status=$?
again=$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\2/p' "$log" | sort -u)
if [ -n "$again" ]; then
    echo "Failed a first run:"
    echo "$again" | sed 's/^/    /'
fi
exit "$status"

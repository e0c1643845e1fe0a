#!/usr/bin/env bash
# Sets up and builds like scripts/test.sh, then starts a program of the program
# folder under Wine in the build's private prefix:
#   scripts/run.sh Kestrix.exe --extract --destination=/tmp/out /tmp/a.zip
# Arguments that name host paths (absolute, or existing relative ones, also
# after an "--option=" prefix) are handed over as Wine paths (Z:\...).
set -euo pipefail
source "$(dirname "$0")/env.sh"

if [ $# -lt 1 ]; then
    echo "usage: scripts/run.sh <program.exe> [arguments...]" >&2
    exit 2
fi
program=$1
shift

mekto_build
if [ "$MEKTO_ARCH" = i686 ] && ! mekto_runs_32bit; then
    echo "This machine cannot run 32-bit programs; run with MEKTO_ARCH=x86_64." >&2
    exit 1
fi
if [ ! -f "$MEKTO_BUILD/bin/$program" ]; then
    echo "$program is not in the program folder $MEKTO_BUILD/bin" >&2
    exit 1
fi

to_wine_path() { # host path -> Z:\... for Wine
    local absolute
    absolute=$(realpath -m -- "$1")
    printf 'Z:%s' "${absolute//\//\\}"
}

args=()
for arg in "$@"; do
    if [[ "$arg" == --*=* ]]; then
        name=${arg%%=*} value=${arg#*=}
        if [[ "$value" == /* ]] || [ -e "$value" ]; then
            arg="$name=$(to_wine_path "$value")"
        fi
    elif [[ "$arg" == /* ]] || { [[ "$arg" != -* ]] && [ -e "$arg" ]; }; then
        arg=$(to_wine_path "$arg")
    fi
    args+=("$arg")
done

# Without a display of the user's own, windows go to a virtual one.
if [ -z "${DISPLAY:-}" ]; then
    mekto_start_wine
    echo "No DISPLAY: the program's windows go to the virtual display $DISPLAY." >&2
else
    sh "$MEKTO_ROOT/scripts/wine-prefix.sh"
fi
trap mekto_stop_wine EXIT
exec_status=0
"$MEKTO_WINE" "$MEKTO_BUILD/bin/$program" "${args[@]}" || exec_status=$?
exit $exec_status

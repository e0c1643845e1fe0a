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

# The programs open the extraction-history database but never create it; an
# installer does. A prefix without one gets it here, with the schema the
# history tests use.
history_folder="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Quorbel/Mekto"
if [ ! -f "$history_folder/extraction_history.db" ]; then
    mkdir -p "$history_folder"
    python3 - "$history_folder/extraction_history.db" "$MEKTO_ROOT/commands/tests/history_schema.sql" <<'PYTHON'
import sqlite3, sys
with open(sys.argv[2], encoding="utf-8") as schema:
    connection = sqlite3.connect(sys.argv[1])
    connection.executescript(schema.read())
    connection.commit()
    connection.close()
PYTHON
    echo "Created the extraction-history database $history_folder/extraction_history.db" >&2
fi
# Wine's Recycle Bin is the host user's trash: what the program recycles
# goes to a trash folder of the build instead.
export XDG_DATA_HOME="$MEKTO_BUILD/xdg-data"
mkdir -p "$XDG_DATA_HOME"
exec_status=0
"$MEKTO_WINE" "$MEKTO_BUILD/bin/$program" "${args[@]}" || exec_status=$?

# What the user saw, for a run without a screen of their own.
case "$program" in
Kestrix.exe)
    cat >&2 <<NOTE
Kestrix.exe ended with exit code $exec_status. With --extract it showed the
extraction window: the progress page (percent, elapsed and estimated time,
current file) under the title "NN% <archive>(i/n)- Mekto", any password,
overwrite or suspicious-content question, then the result page ("Total n
(x success / y failed)", failed items first) until its Close button was
pressed. The files are below the destination, in a folder named after each
archive unless --createfolder=0; the history rows are in
$history_folder/extraction_history.db.
Without a request it shows a message ("The command line arguments are
incorrect"); without --extract it opens the browse window.
NOTE
    ;;
*)
    echo "$program ended with exit code $exec_status." >&2
    ;;
esac
exit $exec_status

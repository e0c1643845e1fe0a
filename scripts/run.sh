#!/usr/bin/env bash
# Sets up and builds like scripts/test.sh, then starts a program of the program
# folder under Wine in the build's private prefix:
#   scripts/run.sh Kestrix.exe --extract --destination=/tmp/out /tmp/a.zip
#   scripts/run.sh Mekto.exe /tmp/a.zip
#   scripts/run.sh Mekto.exe /openPreference
# Arguments that name host paths (absolute, or existing relative ones, also
# after an "--option=" prefix) are handed over as Wine paths (Z:\...). A
# switch of Mekto's ("/open", "/context", "/openPreference" ...: one word
# after "/" that names nothing on the host) is handed over as it stands.
#
# Programs started by several runs at once share the prefix: a run's end, and
# its program's, leaves the others running (see below).
#
# MEKTO_RUN_BUILT=1 skips the set-up and the build: the program folder of
# $MEKTO_BUILD (MEKTO_ARCH picks the target as ever) is started as it stands.
# The test of this script sets it, so that it rebuilds nothing.
set -euo pipefail
source "$(dirname "$0")/env.sh"

if [ $# -lt 1 ]; then
    echo "usage: scripts/run.sh <program.exe> [arguments...]" >&2
    exit 2
fi
program=$1
shift

if [ "${MEKTO_RUN_BUILT:-}" = 1 ]; then
    mekto_choose_arch
else
    mekto_build
fi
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
    elif [[ "$arg" == /* ]] && [[ "${arg:1}" != */* ]] && [ ! -e "$arg" ]; then
        : # a switch of the program's own
    elif [[ "$arg" == /* ]] || { [[ "$arg" != -* ]] && [ -e "$arg" ]; }; then
        arg=$(to_wine_path "$arg")
    fi
    args+=("$arg")
done

# Without a display of the user's own, windows go to a virtual one that nobody
# sees. Kestrix then runs so that it ends when its job ends (its result page
# is not shown), and what that page held is printed here instead.
# Other programs of the prefix (another run, a test) go on running: this run
# starts no wineserver of its own and stops none; Wine's own ends by itself a
# few seconds after the prefix's last program. The virtual display this run
# started goes only once no other program of the prefix runs.
sh "$MEKTO_ROOT/scripts/wine-prefix.sh"

# The Windows programs of the prefix that run now, a line "<process> <name>"
# each. Wine's own (under C:\windows: the desktop, the services) are left
# out: they end with the prefix's wineserver.
prefix_programs() {
    local environ pid name lower
    for environ in $(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        name=""
        IFS= read -r -d '' name 2>/dev/null <"/proc/$pid/cmdline" || [ -n "$name" ] || continue
        lower=${name,,}
        case "$lower" in
        c:\\windows\\*) ;;
        *.exe) echo "$pid $name" ;;
        esac
    done
}

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    mekto_start_xvfb
    echo "No DISPLAY: the program's windows go to the virtual display $DISPLAY, where nobody sees them." >&2
fi
stop_own_display() {
    [ -n "${MEKTO_XVFB_PID:-}" ] || return 0
    if [ -n "$(prefix_programs)" ]; then
        echo "Other programs of the prefix still run: the virtual display $DISPLAY (Xvfb, process" \
             "$MEKTO_XVFB_PID) is left for them." >&2
        return 0
    fi
    # Wine's own programs go with the wineserver, a few seconds after the
    # last program; one kept running (as test runs keep theirs) is not
    # waited for long.
    timeout 10 wineserver -w >/dev/null 2>&1 || true
    kill "$MEKTO_XVFB_PID" 2>/dev/null || true
    wait "$MEKTO_XVFB_PID" 2>/dev/null || true
}
trap stop_own_display EXIT

if [ "$headless" = 1 ] && [ "$program" = Kestrix.exe ]; then
    extract=0 shown=0
    for arg in "${args[@]}"; do
        case "$arg" in
        --extract) extract=1 ;;
        --showresult=*) shown=1 ;;
        esac
    done
    if [ "$extract" = 1 ] && [ "$shown" = 0 ]; then
        args+=(--showresult=0)
        echo "Kestrix runs with --showresult=0 and ends with its job. A question it asks (a password, a" \
             "conflict) waits on the virtual display: give the answers as options, or a DISPLAY." >&2
    fi
fi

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

# Kestrix writes its result page (a line per row, then the summary) to its
# standard output when it has one; a file catches it whatever Wine makes of
# the terminal.
result_file=$(mktemp)
exec_status=0
"$MEKTO_WINE" "$MEKTO_BUILD/bin/$program" "${args[@]}" >"$result_file" || exec_status=$?

case "$program" in
Kestrix.exe)
    if [ -s "$result_file" ]; then
        echo "The result page held:"
        tr -d '\r' <"$result_file"
    fi
    cat >&2 <<NOTE
Kestrix.exe ended with exit code $exec_status (0: every item extracted, 1: an
archive or an item failed, 2: stopped by the user, 3: the request or the
program folder was refused). With --extract it showed the extraction window:
the progress page (percent, elapsed and estimated time, current file) under
the title "NN% <archive>(i/n)- Mekto", any password, overwrite or
suspicious-content question, then, unless --showresult=0, the result page
("Total n (x success / y failed)", failed items first) until its Close button
was pressed. The files are below the destination, in a folder named after each
archive unless --createfolder=0; the history rows are in
$history_folder/extraction_history.db.
Without --extract, and with no arguments at all, it opens the browse window.
NOTE
    ;;
Mekto.exe)
    cat "$result_file"
    cat >&2 <<NOTE
Mekto.exe ended with exit code $exec_status. Without arguments it showed its
main window "Mekto": the File button and the tabs Home, Edit, Tool, View and
Help, the folder tree and the file list, the banner band at the bottom and
the hint "Click "New Archive" to compress files in a new archive." in the
status bar. With an archive it opened it ("a.zip - Mekto": the folders in the
tree, the rows in the list, " Total n file(s), <size>" in the status bar) and
put it first in the recent list; with files or folders it offered them in the
new-archive dialog; with /openPreference it showed the options over the main
window. The process ends when its window is closed: with 1 when its archive
did not open, 2 when the user cancelled the open (its password question), 0
otherwise. With /context it ran the request section the shell extension
wrote and ended with the codes Kestrix gives (README.md, "Exit codes").
NOTE
    ;;
*)
    cat "$result_file"
    echo "$program ended with exit code $exec_status." >&2
    ;;
esac
rm -f "$result_file"
echo "Exit code: $exec_status"
exit $exec_status

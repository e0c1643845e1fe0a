# Shared by the scripts: the build folder and the Wine settings of its private prefix.
# Source it; it only sets variables.
MEKTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MEKTO_BUILD=${MEKTO_BUILD:-$MEKTO_ROOT/build}
export WINEPREFIX="$MEKTO_BUILD/wineprefix"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# Configures (first time only) and builds everything into $MEKTO_BUILD.
mekto_build() {
    bash "$MEKTO_ROOT/scripts/setup.sh"
    if [ ! -f "$MEKTO_BUILD/build.ninja" ]; then
        cmake -S "$MEKTO_ROOT" -B "$MEKTO_BUILD" -G Ninja >"$MEKTO_ROOT/.deps/configure.log" 2>&1 \
            || { cat "$MEKTO_ROOT/.deps/configure.log"; return 1; }
    fi
    cmake --build "$MEKTO_BUILD" -- -k 0
}

# Starts a persistent wineserver for the prefix (creating the prefix once) and a
# virtual X display. Output goes to files: Wine's helpers would hold a pipe open.
mekto_start_wine() {
    mkdir -p "$MEKTO_BUILD"
    sh "$MEKTO_ROOT/scripts/wine-prefix.sh"
    setsid wineserver -p </dev/null >"$MEKTO_BUILD/wineserver.log" 2>&1 &
    local display=99
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    setsid Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$MEKTO_BUILD/xvfb.log" 2>&1 &
    MEKTO_XVFB_PID=$!
    export DISPLAY=":$display"
}

mekto_stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${MEKTO_XVFB_PID:-}" ]; then
        kill "$MEKTO_XVFB_PID" 2>/dev/null || true
        wait "$MEKTO_XVFB_PID" 2>/dev/null || true
    fi
}

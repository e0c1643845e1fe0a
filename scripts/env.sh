# Shared by the scripts: the target, its build folder and the Wine settings of
# its private prefix. Source it; it only sets variables and functions.
MEKTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Can this machine start 32-bit programs? Some kernels have 32-bit emulation
# switched off, and then Wine's 32-bit loader fails with "Exec format error".
mekto_runs_32bit() {
    [ -x /usr/lib/wine/wine ] || return 1
    /usr/lib/wine/wine --version >/dev/null 2>&1
}

# MEKTO_ARCH picks the target: i686 (the product) or x86_64. Left unset, the
# product's target where the machine can run it. The loaders are only there
# after setup, so the choice is made by mekto_choose_arch once setup has run.
mekto_choose_arch() {
    if [ -z "${MEKTO_ARCH:-}" ]; then
        if mekto_runs_32bit; then MEKTO_ARCH=i686; else MEKTO_ARCH=x86_64; fi
    fi
    case "$MEKTO_ARCH" in
        i686) mekto_default_build=$MEKTO_ROOT/build; MEKTO_TOOLCHAIN=toolchain-mingw32.cmake ;;
        x86_64) mekto_default_build=$MEKTO_ROOT/build-x86_64; MEKTO_TOOLCHAIN=toolchain-mingw64.cmake ;;
        *) echo "MEKTO_ARCH must be i686 or x86_64, not '$MEKTO_ARCH'" >&2; return 1 ;;
    esac
    export MEKTO_ARCH
    MEKTO_BUILD=${MEKTO_BUILD:-$mekto_default_build}
    export WINEPREFIX="$MEKTO_BUILD/wineprefix"
    if [ "$MEKTO_ARCH" = i686 ]; then
        export WINEARCH=win32 MEKTO_WINE=wine
    else
        # Debian's wine wrapper prefers the 32-bit loader whenever it is installed.
        export WINEARCH=win64 MEKTO_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64
    fi
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Installs what is missing, then configures (first time only) and builds
# everything of the chosen target into $MEKTO_BUILD, or the ninja targets
# named (mekto_build $(mekto_program_targets) builds no test program).
mekto_build() {
    bash "$MEKTO_ROOT/scripts/setup.sh"
    mekto_choose_arch || return 1
    echo "Building and testing the $MEKTO_ARCH Windows target in $MEKTO_BUILD" >&2
    mkdir -p "$MEKTO_BUILD"
    # Paths inside the checkout count relative to it, so another clone of the
    # same sources reuses what ccache already compiled.
    export CCACHE_BASEDIR="$MEKTO_ROOT" CCACHE_NOHASHDIR=1
    if [ ! -f "$MEKTO_BUILD/build.ninja" ]; then
        local launcher=()
        command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$MEKTO_ROOT" -B "$MEKTO_BUILD" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$MEKTO_ROOT/cmake/$MEKTO_TOOLCHAIN" "${launcher[@]}" \
            >"$MEKTO_BUILD/configure.log" 2>&1 \
            || { cat "$MEKTO_BUILD/configure.log"; return 1; }
    fi
    cmake --build "$MEKTO_BUILD" -- -k 0 "$@"
}

# The programs and plug-ins of a configured $MEKTO_BUILD with everything the
# tests load beside them (stand-in programs and libraries), but no test program.
mekto_program_targets() {
    ninja -C "$MEKTO_BUILD" -t targets all | sed -nE 's/^((bin|tools)\/[^:]*): .*/\1/p' \
        | grep -vE 'Tests\.exe$|^bin/(engine|plugin)_' | sort -u
}

# Builds the chosen target's programs and plug-ins only, configuring first if
# needed: a target that is built but not tested.
mekto_build_programs() {
    mekto_build build.ninja || return 1
    # Word splitting is wanted: one ninja target per line.
    # shellcheck disable=SC2046
    mekto_build $(mekto_program_targets)
}

# Starts a persistent wineserver for the prefix (creating the prefix once) and a
# virtual X display. Output goes to files: Wine's helpers would hold a pipe open.
mekto_start_wine() {
    mkdir -p "$MEKTO_BUILD"
    sh "$MEKTO_ROOT/scripts/wine-prefix.sh"
    # A wineserver left by a killed run keeps its desktop on that run's
    # display, where this run's windows would then go unseen.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    setsid wineserver -p </dev/null >"$MEKTO_BUILD/wineserver.log" 2>&1 &
    mekto_start_xvfb
}

# Starts an Xvfb of its own (its process id in MEKTO_XVFB_PID) and points
# DISPLAY at it. Its output goes to the log file given, $MEKTO_BUILD/xvfb.log
# if none is.
mekto_start_xvfb() {
    local log=${1:-$MEKTO_BUILD/xvfb.log}
    mkdir -p "$MEKTO_BUILD"
    # Xvfb picks a free display itself and names it once it takes clients:
    # choosing a number here raced with other runs starting at the same time
    # and could land on a server whose socket file was gone.
    local named="$MEKTO_BUILD/xvfb-$$.display"
    rm -f "$named"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$named" </dev/null >"$log" 2>&1 &
    MEKTO_XVFB_PID=$!
    local waited=0
    while [ ! -s "$named" ] && [ $waited -lt 200 ] && kill -0 "$MEKTO_XVFB_PID" 2>/dev/null; do
        sleep 0.05
        waited=$((waited + 1))
    done
    local display
    display=$(head -n 1 "$named" 2>/dev/null)
    rm -f "$named"
    if [ -z "$display" ]; then
        echo "Xvfb did not start; see $log" >&2
        return 1
    fi
    export DISPLAY=":$display"
}

# Makes <count> desktops for window tests to run side by side: desktop N is a
# copy of the prefix in $MEKTO_BUILD/desktops/N with its own wineserver and
# Xvfb, named to ctest in the resource file $MEKTO_BUILD/desktops/resources.json.
# wine-run moves a test to the desktop ctest gives it. A copy is made again
# when the prefix is newer than it.
mekto_start_desktops() {
    local count=$1 n desktop saved_display=${DISPLAY:-} saved_pid=${MEKTO_XVFB_PID:-} ids=""
    MEKTO_DESKTOP_XVFB_PIDS=""
    for n in $(seq 1 "$count"); do
        desktop="$MEKTO_BUILD/desktops/$n"
        mkdir -p "$desktop"
        WINEPREFIX="$desktop/wineprefix" wineserver -k >/dev/null 2>&1 || true
        WINEPREFIX="$desktop/wineprefix" wineserver -w >/dev/null 2>&1 || true
        if [ ! -f "$desktop/wineprefix/.ready" ] || [ "$WINEPREFIX/.ready" -nt "$desktop/wineprefix/.ready" ]; then
            rm -rf "$desktop/wineprefix"
            cp -a "$WINEPREFIX" "$desktop/wineprefix.new"
            mv "$desktop/wineprefix.new" "$desktop/wineprefix"
            touch "$desktop/wineprefix/.ready"
        fi
        mekto_start_xvfb "$desktop/xvfb.log" || return 1
        MEKTO_DESKTOP_XVFB_PIDS="$MEKTO_DESKTOP_XVFB_PIDS $MEKTO_XVFB_PID"
        echo "$DISPLAY" >"$desktop/display"
        WINEPREFIX="$desktop/wineprefix" setsid wineserver -p </dev/null >"$desktop/wineserver.log" 2>&1 &
        ids="$ids${ids:+,}{\"id\":\"$n\",\"slots\":1}"
    done
    DISPLAY=$saved_display MEKTO_XVFB_PID=$saved_pid
    MEKTO_DESKTOPS=$count
    printf '{"version":{"major":1,"minor":0},"local":[{"desktop":[%s]}]}\n' "$ids" >"$MEKTO_BUILD/desktops/resources.json"
}

mekto_stop_wine() {
    local n pid
    for n in $(seq 1 "${MEKTO_DESKTOPS:-0}"); do
        WINEPREFIX="$MEKTO_BUILD/desktops/$n/wineprefix" wineserver -k >/dev/null 2>&1 || true
        rm -f "$MEKTO_BUILD/desktops/$n/display"
    done
    for pid in ${MEKTO_DESKTOP_XVFB_PIDS:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${MEKTO_XVFB_PID:-}" ]; then
        kill "$MEKTO_XVFB_PID" 2>/dev/null || true
        wait "$MEKTO_XVFB_PID" 2>/dev/null || true
    fi
}

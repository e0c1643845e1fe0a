#!/bin/sh
# Creates the Wine prefix named by $WINEPREFIX once, presenting Windows 10 as the
# suite's target. Concurrent callers wait for the one doing it.
set -e
# The loader for the prefix's kind: wine-run and env.sh name it in MEKTO_WINE.
wine=${MEKTO_WINE:-wine}
[ -f "$WINEPREFIX/.ready" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
        {
            "$wine" wineboot -i
            "$wine" reg add 'HKCU\Software\Wine' /v Version /d win10 /f
            # The start-up tests open and close a main frame per case. Xvfb has
            # no window manager, and Wine waits two seconds for one to withdraw
            # every managed frame it hides: these programs' frames are left
            # unmanaged.
            for program in app_StartUpTests.exe MektoStartHost.exe; do
                "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed /d N /f
            done
            # A program that crashes ends at once with its exception code
            # (Wine names the fault on standard error). Wine's own debugger
            # would attach to it and has been seen to hang there for minutes.
            # An empty debugger is started by no one; without the value Wine
            # would start its own.
            "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f
            if [ "$wine" != wine ]; then
                "$wine" reg add 'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                    /v Debugger /d '' /f
            fi
            wineserver -w
            # Wine links Desktop, Documents and the other user folders to the
            # host's home folder; the prefix gets folders of its own, so
            # nothing a program or test writes there reaches the host.
            for folder in "$WINEPREFIX"/drive_c/users/*/*; do
                if [ -L "$folder" ]; then
                    rm -f "$folder"
                    mkdir -p "$folder"
                fi
            done
        } >"$WINEPREFIX.log" 2>&1 </dev/null
        touch "$WINEPREFIX/.ready"
    fi
) 9>"$WINEPREFIX.lock"

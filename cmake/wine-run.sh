#!/usr/bin/env bash
# Runs a Windows program under Debian's Wine, with a prefix of the build's
# own so nothing outside the build tree is touched. The 64-bit Wine runs the
# x86_64 build; wine32-run.sh sets LINKWART_WINE_BITS=32 for the i686 build,
# which needs a 32-bit prefix and the 32-bit loader and server.
#
#   wine-run.sh PROGRAM ARGS...   the program under Wine
#   wine-run.sh --server ARGS...  the matching wineserver (-k, -w, -p)
#   wine-run.sh --template        the prefix that test prefixes are copied from
#   wine-run.sh --display         the X display its programs show on
#
# The 32-bit programs show on a display of their own where test.sh gives
# them one (LINKWART_DISPLAY32): the windows of the two builds' tests then
# never take the focus from each other.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ "${LINKWART_WINE_BITS:-64}" = 32 ]; then
    wine=/usr/lib/wine/wine
    server=/usr/lib/wine/wineserver32
    template=${LINKWART_WINEPREFIX32:-$HOME/.local/share/linkwart-wine32}
    export WINEARCH=win32
    [ -n "${LINKWART_DISPLAY32:-}" ] && export DISPLAY=$LINKWART_DISPLAY32
else
    wine=/usr/lib/wine/wine64
    server=/usr/lib/wine/wineserver
    template=${LINKWART_WINEPREFIX:-$HOME/.local/share/linkwart-wine}
fi
export WINEPREFIX=${WINEPREFIX:-$template}
case ${1:-} in
    --server)
        shift
        exec "$server" "$@"
        ;;
    --template)
        echo "$template"
        exit 0
        ;;
    --display)
        echo "${DISPLAY:-}"
        exit 0
        ;;
esac

# No window manager runs on the test display (Xvfb). Wine then draws the
# windows' frames itself, and hiding or destroying a window does not wait
# two seconds for a window manager to acknowledge it. Set once per prefix.
marker=$WINEPREFIX/.linkwart-unmanaged
if [ ! -e "$marker" ]; then
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
        touch "$marker"
fi
# A test program that Wine ends before it has started (no output at all,
# within two seconds) is started once more. Seen about once in a full run of
# some 1300 Windows tests, never again when run alone; a test's own failure
# always prints (Google Test names its filter first), and a program that
# truly cannot start fails the second time too.
case " $* " in
    *" --gtest_"*)
        out=$(mktemp) err=$(mktemp)
        trap 'rm -f "$out" "$err"' EXIT
        started=$(date +%s%N)
        "$wine" "$@" >"$out" 2>"$err"
        status=$?
        elapsed=$((($(date +%s%N) - started) / 1000000))
        if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ] && [ "$elapsed" -lt 2000 ]; then
            echo "wine-run.sh: Wine ended the program after $elapsed ms without a word (exit $status); started once more" >&2
            "$wine" "$@" >"$out" 2>"$err"
            status=$?
        fi
        cat "$out"
        cat "$err" >&2
        exit "$status"
        ;;
esac
exec "$wine" "$@"

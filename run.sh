#!/usr/bin/env bash
# Builds Linkwart for Linux and opens its window. `./run.sh windows` does the
# same with the Windows program (x86_64) under Wine.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
. tools/ensure-packages.sh
. tools/wine-prefix.sh

if [ "${1:-}" = windows ]; then
    ensure_packages cmake ninja-build g++-mingw-w64-x86-64-posix wine64 fonts-wine \
        xvfb xauth x11-apps x11-utils imagemagick
    cmake --preset windows-x86_64 >/dev/null
    cmake --build --preset windows-x86_64 --target linkwart
    export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all
    program=(cmake/wine-run.sh build/windows-x86_64/app/linkwart.exe)
    shot=${LINKWART_SCREENSHOT:-$PWD/build/linkwart-windows-screenshot.png}
else
    ensure_packages "${LINKWART_BUILD_PACKAGES[@]}" xvfb xauth x11-apps x11-utils imagemagick
    cmake --preset app >/dev/null
    cmake --build --preset app --target linkwart
    program=(build/app/app/linkwart)
    shot=${LINKWART_SCREENSHOT:-$PWD/build/linkwart-screenshot.png}
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    [ "${1:-}" = windows ] && ensure_wine_prefix "$WINEPREFIX"
    exec "${program[@]}"
fi

echo "No display: running the window on a virtual display (Xvfb) and saving a screenshot."
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    . tools/wine-prefix.sh
    [ -n "${WINEPREFIX:-}" ] && ensure_wine_prefix "$WINEPREFIX"
    "${@:2}" & app=$!
    for _ in $(seq 60); do xwininfo -name Linkwarter >/dev/null 2>&1 && break; sleep 0.5; done
    sleep 2
    xwd -name Linkwarter -silent | convert xwd:- "$1" 2>/dev/null ||
        xwd -root -silent | convert xwd:- "$1"
    kill $app' _ "$shot" "${program[@]}"
echo "Screenshot: $shot"

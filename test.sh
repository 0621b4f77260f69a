#!/usr/bin/env bash
# Builds the Linux build, the sanitizer build and both Windows builds, and
# runs every test through CTest (the Windows x86_64 tests under Wine).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
. tools/ensure-packages.sh
. tools/wine-prefix.sh
ensure_packages "${LINKWART_BUILD_PACKAGES[@]}" libgtest-dev googletest \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 fonts-wine xvfb xauth x11-utils \
    iproute2 libcap2-bin file clang libclang-rt-14-dev dpkg-dev zip desktop-file-utils xdotool x11-apps imagemagick clang-format xclip \
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus locales tcpdump
# The German locale, so that the system's texts in findings are tested in
# the language, and with the umlauts, a German user sees.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

jobs=$(nproc)
presets=(linux linux-sanitize windows-x86_64 windows-i686 fuzz)  # fuzz: each fuzz target for 10 s
for preset in "${presets[@]}"; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

# One display for the Windows window tests, one Wine prefix for all tests.
export LINKWART_WINEPREFIX="$PWD/build/wineprefix"
if [ -z "${DISPLAY:-}" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
fi
trap 'WINEPREFIX=$LINKWART_WINEPREFIX /usr/lib/wine/wineserver -k >/dev/null 2>&1; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT
ensure_wine_prefix "$LINKWART_WINEPREFIX"
# One Wine server for the whole run: a server that quits between two tests
# races the start of the next one ("wine client error ... recvmsg").
WINEPREFIX=$LINKWART_WINEPREFIX /usr/lib/wine/wineserver -p >/dev/null 2>&1

# All builds' tests in one CTest run, so it ends with one summary line.
mkdir -p build/all
{
    for preset in "${presets[@]}"; do echo "subdirs(\"../$preset\")"; done
} > build/all/CTestTestfile.cmake
ctest --test-dir build/all --output-on-failure -j "$jobs" --timeout 300

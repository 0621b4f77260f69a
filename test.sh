#!/usr/bin/env bash
# Builds the Linux build, the sanitizer build and both Windows builds, and
# runs every test through CTest (the Windows tests under Wine: x86_64 under
# the 64-bit Wine, i686 under the 32-bit one).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
. tools/ensure-packages.sh
. tools/wine-prefix.sh
. tools/stop-servers.sh
# The 32-bit Wine is an i386 package; ensure_packages updates the package
# lists when it installs it.
if [ "$(id -u)" -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
ensure_packages "${LINKWART_BUILD_PACKAGES[@]}" libgtest-dev googletest \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine32:i386 fonts-wine xvfb xauth x11-utils \
    iproute2 libcap2-bin file clang libclang-rt-14-dev dpkg-dev zip desktop-file-utils xdotool x11-apps imagemagick clang-format xclip \
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus lintian devscripts appstream locales wixl msitools \
    python3-jsonschema tcpdump nftables iputils-arping python3-prometheus-client ccache
# The German locale, so that the system's texts in findings are tested in
# the language, and with the umlauts, a German user sees.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# ccache keeps what each compile made, so a repeated run compiles only what
# changed. The base folder and the unhashed working folder let clones of the
# tree in other places share it.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

jobs=$(nproc)
presets=(linux linux-sanitize windows-x86_64 windows-i686 fuzz)  # fuzz: each fuzz target for 10 s
for preset in "${presets[@]}"; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

# One display for the Windows window tests, one Wine prefix for all tests
# of each Windows build.
# Each display runs with -noreset: a test must not meet it in the reset it
# makes whenever its last client leaves.
export LINKWART_WINEPREFIX="$PWD/build/wineprefix"
export LINKWART_WINEPREFIX32="$PWD/build/wineprefix32"
# Whatever started from here on is ended when the script ends, however it
# ends (tools/stop-servers.sh); the exit status stays the tests'.
keepers=()
trap stop_servers EXIT
if [ -z "${DISPLAY:-}" ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
fi
# The 32-bit programs get a display of their own (cmake/wine-run.sh): the
# windows of the two Windows builds' tests never take each other's focus.
if [ -z "${LINKWART_DISPLAY32:-}" ]; then
    exec 3>build/display32
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb32_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s build/display32 ] && break; sleep 0.1; done
    [ -s build/display32 ] && export LINKWART_DISPLAY32=:$(head -1 build/display32)
fi
ensure_wine_prefix "$LINKWART_WINEPREFIX"
# One Wine server per prefix for the whole run: a server that quits between
# two tests races the start of the next one ("wine client error ... recvmsg").
WINEPREFIX=$LINKWART_WINEPREFIX /usr/lib/wine/wineserver -p >/dev/null 2>&1
# Where this machine runs no 32-bit code, the i686 build's configuration
# found that out and its tests report themselves skipped.
run32=
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    ensure_wine_prefix "$LINKWART_WINEPREFIX32" win32
    WINEPREFIX=$LINKWART_WINEPREFIX32 /usr/lib/wine/wineserver32 -p >/dev/null 2>&1
    run32=1
fi
# Each prefix's system programs and desktop are started here, not by a test
# (tests/win32/desktop_keeper.cpp says why), and live until the run ends.
# A keeper that ends without saying "ready" gave up waiting for the desktop;
# the next one finds it further on.
keep_desktop() {
    local runner=$1 build=$2 ready=$PWD/build/desktop-ready-$2 keeper=
    rm -f "$ready"
    for _ in $(seq 600); do
        [ -e "$ready" ] && return
        if [ -z "$keeper" ] || ! kill -0 "$keeper" 2>/dev/null; then
            "$runner" "build/$build/tests/win32/desktop_keeper.exe" "Z:${ready//\//\\}" >/dev/null 2>&1 &
            keeper=$!
            keepers+=("$keeper")
        fi
        sleep 0.1
    done
    echo "The Wine desktop for $build did not start" >&2
}
keep_desktop cmake/wine-run.sh windows-x86_64
[ -n "$run32" ] && keep_desktop cmake/wine32-run.sh windows-i686

# All builds' tests in one CTest run, so it ends with one summary line.
mkdir -p build/all
{
    for preset in "${presets[@]}"; do echo "subdirs(\"../$preset\")"; done
} > build/all/CTestTestfile.cmake
skipped32=$(sed -n 's/^LINKWART_32BIT_SKIPPED:INTERNAL=//p' build/windows-i686/CMakeCache.txt)
[ -n "$skipped32" ] && echo "== The windows-i686 tests are skipped: $skipped32"
status=0
ctest --test-dir build/all --output-on-failure -j "$jobs" --timeout 300 || status=$?
[ -n "$skipped32" ] && echo "The windows-i686 tests were skipped: $skipped32"
exit $status

#!/usr/bin/env bash
# Makes what a user installs: the Debian package of the Linux build, a zip
# with the 32-bit and 64-bit Windows programs, and a Windows Installer
# package for each (linkwart-VERSION-x64.msi, linkwart-VERSION-x86.msi).
# Every build has a preset of its own (package-*) and a folder under
# build/package; the results land in build/.
#
#   ./package.sh        all of them
#   ./package.sh deb    only the Debian package
#   ./package.sh zip    only the Windows zip
#   ./package.sh msi    only the Windows Installer packages
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
. tools/ensure-packages.sh

what=${1:-all}
case $what in
    all | deb | zip | msi) ;;
    *)
        echo "usage: $0 [deb|zip|msi]" >&2
        exit 2
        ;;
esac

packages=(cmake ninja-build desktop-file-utils)
case $what in all | deb) packages+=("${LINKWART_BUILD_PACKAGES[@]}" dpkg-dev) ;; esac
case $what in all | zip | msi) packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix zip file) ;; esac
case $what in all | msi) packages+=(wixl msitools) ;; esac
ensure_packages "${packages[@]}"

jobs=${LINKWART_JOBS:-$(nproc)}
top=$PWD
work=$top/build/package
made=()

cache_value() {
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

make_deb() {
    desktop-file-validate app/linkwart.desktop
    local build=$work/linux
    echo "== Linux build ($build)"
    cmake --preset package-linux >/dev/null
    cmake --build --preset package-linux -j "$jobs"
    echo "== Debian package"
    rm -rf "$work/deb"
    cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null
    local deb
    for deb in "$work"/deb/*.deb; do
        mv -f "$deb" build/
        made+=("build/$(basename "$deb")")
    done
}

# What a Windows user reads after unpacking: docs/WINDOWS.txt, else the
# "## Windows" section of README.md.
windows_notes() {
    if [ -f docs/WINDOWS.txt ]; then
        cat docs/WINDOWS.txt
    else
        awk '/^## Windows[[:space:]]*$/ { on = 1; print; next } on && /^## / { exit } on' README.md
    fi
}

# Notepad before Windows 10 shows Unix line ends as one long line.
crlf() {
    sed -e 's/\r$//' -e 's/$/\r/'
}

# The Windows programs of both architectures, built once for the zip and the
# Windows Installer packages, stripped: the builds carry debugging
# information, the user needs none. Each lands in $work/windows/ARCH.
windows_built=
build_windows() {
    [ -n "$windows_built" ] && return
    local arch build out program
    declare -A formats=([i686]='PE32 executable' [x86_64]='PE32+ executable')
    for arch in i686 x86_64; do
        build=$work/windows-$arch
        echo "== Windows $arch build ($build)"
        cmake --preset "package-windows-$arch" >/dev/null
        cmake --build --preset "package-windows-$arch" -j "$jobs" \
            --target linkwart linkwart-device linkwart-check
        out=$work/windows/$arch
        rm -rf "$out"
        mkdir -p "$out"
        for program in app/linkwart.exe tools/linkwart-device/linkwart-device.exe \
            tools/linkwart-check/linkwart-check.exe; do
            "$(cache_value "$build" CMAKE_STRIP)" -o "$out/$(basename "$program")" "$build/$program"
            file -b "$out/$(basename "$program")" | grep -q "^${formats[$arch]}" || {
                echo "$out/$(basename "$program") is no ${formats[$arch]}: $(file -b "$out/$(basename "$program")")" >&2
                exit 1
            }
        done
    done
    version=$(cache_value "$work/windows-x86_64" CMAKE_PROJECT_VERSION)
    windows_built=1
}

make_zip() {
    local arch stage
    declare -A folders=([i686]=32-bit [x86_64]=64-bit)
    build_windows
    echo "== Windows zip"
    rm -rf "$work/zip"
    stage=$work/zip/linkwart-$version-windows
    for arch in i686 x86_64; do
        mkdir -p "$stage/${folders[$arch]}"
        cp "$work/windows/$arch/linkwart.exe" "$work/windows/$arch/linkwart-check.exe" \
            "$stage/${folders[$arch]}/"
    done
    windows_notes | crlf >"$stage/README.txt"
    crlf <LICENSE >"$stage/LICENSE.txt"
    local zip=build/linkwart-$version-windows.zip
    rm -f "$zip"
    (cd "$work/zip" && zip -X -q -r "$top/$zip" "linkwart-$version-windows")
    made+=("$zip")
}

# One Windows Installer package per architecture (tools/make-msi.sh): the
# program, the device simulator, the console check and the Windows notes as
# README.txt.
make_msi() {
    local arch msi
    declare -A names=([i686]=x86 [x86_64]=x64)
    build_windows
    windows_notes >"$work/windows/README.txt"
    for arch in i686 x86_64; do
        echo "== Windows Installer package ${names[$arch]}"
        msi=build/linkwart-$version-${names[$arch]}.msi
        tools/make-msi.sh "${names[$arch]}" "$version" "$work/windows/$arch/linkwart.exe" \
            "$work/windows/$arch/linkwart-device.exe" "$work/windows/$arch/linkwart-check.exe" \
            "$work/windows/README.txt" LICENSE "$msi"
        made+=("$msi")
    done
}

case $what in all | deb) make_deb ;; esac
case $what in all | zip) make_zip ;; esac
case $what in all | msi) make_msi ;; esac
echo "Made:"
printf '  %s\n' "${made[@]}"

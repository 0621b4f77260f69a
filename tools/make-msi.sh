#!/usr/bin/env bash
# Builds one Windows Installer package of Linkwart with wixl (Debian's
# wixl) from packaging/windows/linkwart.wxs. A warning fails the build:
# wixl ignores what it does not know with no more than a warning.
#
#   make-msi.sh ARCH VERSION PROGRAM DEVICE CHECK README LICENSE OUTPUT
# ARCH is x64 or x86; README and LICENSE are plain texts (stored with
# Windows line ends as README.txt and LICENSE.txt).
set -euo pipefail
if [ $# -ne 8 ]; then
    echo "usage: $0 x64|x86 VERSION PROGRAM DEVICE CHECK README LICENSE OUTPUT" >&2
    exit 2
fi
arch=$1 version=$2 program=$3 device=$4 check=$5 readme=$6 license=$7 output=$8
top=$(dirname "$(dirname "$(readlink -f "$0")")")

# Each architecture its own upgrade code: the 32-bit and the 64-bit
# package each replace their own older versions.
case $arch in
    x64) win64=yes programfiles=ProgramFiles64Folder upgrade=5A1D6E2B-3C47-4F0B-9E61-7B2C8D4A1F01 ;;
    x86) win64=no programfiles=ProgramFilesFolder upgrade=5A1D6E2B-3C47-4F0B-9E61-7B2C8D4A1F02 ;;
    *)
        echo "unknown architecture: $arch (x64 or x86)" >&2
        exit 2
        ;;
esac
# Windows Installer versions are three numbers below 256, 256 and 65536.
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "version $version is not MAJOR.MINOR.PATCH" >&2
    exit 2
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$program" "$stage/linkwart.exe"
cp "$device" "$stage/linkwart-device.exe"
cp "$check" "$stage/linkwart-check.exe"
cp "$top/app/linkwart.ico" "$stage/linkwart.ico"
# Notepad before Windows 10 shows Unix line ends as one long line.
sed -e 's/\r$//' -e 's/$/\r/' "$readme" >"$stage/README.txt"
sed -e 's/\r$//' -e 's/$/\r/' "$license" >"$stage/LICENSE.txt"

# wixl takes the files by names relative to where it runs.
output=$(readlink -f "$output")
(cd "$stage" && wixl --arch "$arch" -D Arch="$arch" -D Win64="$win64" \
    -D ProgramFiles="$programfiles" -D UpgradeCode="$upgrade" -D Version="$version" \
    -o "$output" "$top/packaging/windows/linkwart.wxs") 2>"$stage/wixl.log" || {
    cat "$stage/wixl.log" >&2
    exit 1
}
if [ -s "$stage/wixl.log" ]; then
    cat "$stage/wixl.log" >&2
    echo "wixl gave warnings: $output not built" >&2
    rm -f "$output"
    exit 1
fi

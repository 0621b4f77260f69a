# Sourced by run.sh and test.sh: makes the Wine prefix the Windows program
# runs in. Wine draws like Windows only with its own fonts (fonts-wine:
# Marlett for the frame buttons, the "MS Sans Serif" bitmap faces), and
# Debian's Wine finds them only in the prefix's Fonts folder. So the prefix
# is made once the fonts are installed, and gets them there; a prefix made
# without them is made again.
#
#   ensure_wine_prefix PREFIX [win64|win32]
# win32 makes a 32-bit prefix with the 32-bit Wine (wine32:i386), for the
# i686 build.
ensure_wine_prefix() {
    local prefix=$1 arch=${2:-win64} wine=/usr/lib/wine/wine64 server=/usr/lib/wine/wineserver
    if [ "$arch" = win32 ]; then
        wine=/usr/lib/wine/wine
        server=/usr/lib/wine/wineserver32
    fi
    if [ ! -e "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
        rm -rf "$prefix"
        WINEARCH=$arch WINEPREFIX=$prefix WINEDEBUG=-all timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX=$prefix timeout 120 "$server" -w
        ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    fi
}

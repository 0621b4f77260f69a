# Sourced by run.sh and test.sh: makes the Wine prefix the Windows program
# runs in. Wine draws like Windows only with its own fonts (fonts-wine:
# Marlett for the frame buttons, the "MS Sans Serif" bitmap faces), and
# Debian's Wine finds them only in the prefix's Fonts folder. So the prefix
# is made once the fonts are installed, and gets them there; a prefix made
# without them is made again.
ensure_wine_prefix() {
    local prefix=$1
    if [ ! -e "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
        rm -rf "$prefix"
        WINEPREFIX=$prefix WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX=$prefix /usr/lib/wine/wineserver -w
        ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    fi
}

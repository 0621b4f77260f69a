#!/usr/bin/env bash
# The Windows Installer package under Wine, as an administrator deploys it:
# silent install (msiexec /i ... /qn), upgrade and uninstall, each scenario
# in a fresh Wine prefix copied from the tests' template prefix. The x64
# package runs in a 64-bit prefix, the x86 package in a 32-bit one.
#
#   msi_test.sh install|upgrade ARCH WINE-RUN PROGRAM DEVICE CHECK VERSION
#
# install: the files are in the right Program Files folder, the Start menu
#   shortcut names the program, the uninstall key has name, version,
#   publisher and icon, the installed program shows its window and the
#   installed console check names its version; after
#   the uninstall no file, shortcut or key is left.
# upgrade: a higher version leaves exactly one product, the higher one; an
#   older one over it is refused.
set -uo pipefail
scenario=$1 arch=$2 wine_run=$3 program=$4 device=$5 check=$6 version=$7
here=$(dirname "$(readlink -f "$0")")
top=$(dirname "$(dirname "$here")")

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*"
    exit 1
}
for tool in wixl msiinfo Xvfb xdotool strings; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/linkwart-msi.XXXXXX")
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    timeout 30 "$wine_run" --server -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# Wine's menu helper would write menu entries into the real home folder.
export HOME=$work/home
mkdir -p "$HOME"
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export WINEPREFIX=$work/prefix
# A display of its own: the program's window meets no other test's.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")
unset LINKWART_DISPLAY32  # the 32-bit runner's display: this one too

# Every Wine call ends within its time: a modal dialog would hang it.
wine() {
    local seconds=$1
    shift
    timeout "$seconds" "$wine_run" "$@"
}

# A fresh prefix: the template's files hard-linked, its registry copied (it
# is rewritten while Wine runs).
template=$("$wine_run" --template)
if [ -f "$template/system.reg" ]; then
    cp -a --link "$template" "$WINEPREFIX"
    for hive in "$WINEPREFIX"/*.reg; do
        rm "$hive"
        cp -a "$template/$(basename "$hive")" "$hive"
    done
else
    wine 300 wineboot -i >/dev/null 2>&1 || fail "no Wine prefix"
fi

# The packages, built as package.sh builds them.
IFS=. read -r major minor patch <<<"$version"
higher=$major.$minor.$((patch + 1))
make_package() {
    "$top/tools/make-msi.sh" "$arch" "$1" "$program" "$device" "$check" "$top/README.md" "$top/LICENSE" \
        "$work/linkwart-$1.msi" || fail "the $1 package was not built"
}
product_code() {
    msiinfo export "$work/linkwart-$1.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" {print $2}'
}

msiexec() {
    wine 120 msiexec "$@" >"$work/msiexec.log" 2>&1
}

folder="$WINEPREFIX/drive_c/Program Files/Linkwart"
other_folder="$WINEPREFIX/drive_c/Program Files (x86)/Linkwart"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The uninstall entries of Linkwart: one "CODE VERSION" line each.
products() {
    wine 60 reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY/ { key = $0; sub(/.*\\/, "", key); name = ""; next }
        $1 == "DisplayName" { name = $3 }
        $1 == "DisplayVersion" { shown[key] = $3 }
        name == "Linkwart" { found[key] = 1 }
        END { for (k in found) print k, shown[k] }'
}

shortcuts() {
    find "$WINEPREFIX/drive_c" -name 'Linkwart.lnk' 2>/dev/null
}

install_checks() {
    local file
    for file in linkwart.exe linkwart-device.exe linkwart-check.exe README.txt LICENSE.txt; do
        [ -f "$folder/$file" ] || fail "$folder/$file is not installed"
    done
    [ -e "$other_folder" ] && fail "installed into the 32-bit Program Files folder"
    cmp -s "$program" "$folder/linkwart.exe" || fail "the installed program is not the one packed"
    grep -q $'\r$' "$folder/README.txt" || fail "README.txt has no Windows line ends"

    local links
    links=$(shortcuts)
    [ "$(grep -c . <<<"$links")" = 1 ] || fail "not one Start menu shortcut: $links"
    # The target as the shell stores it: one item per folder, then the file.
    { strings -a "$links"; strings -a -el "$links"; } | tr "\n" "\\\\" | grep -qi "Program Files\\\\Linkwart\\\\linkwart.exe" ||
        fail "the shortcut does not name the program: $(strings -a -el "$links" | head -5)"

    local code entry
    code=$(product_code "$version")
    entry=$(wine 60 reg query "$uninstall_key\\$code" 2>/dev/null | tr -d '\r')
    grep -Eq 'DisplayName +REG_SZ +Linkwart$' <<<"$entry" || fail "no uninstall entry named Linkwart"
    grep -Eq "DisplayVersion +REG_SZ +$version\$" <<<"$entry" || fail "the entry shows no version $version"
    grep -Eq 'Publisher +REG_SZ +Linkwart$' <<<"$entry" || fail "the entry names no publisher"
    # Add/Remove Programs shows an installed package's icon from its
    # product record; the installer keeps the icon file.
    local icon
    icon=$(wine 60 reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { icon = "" } $1 == "ProductIcon" { icon = $3 }
             $1 == "ProductName" && $3 == "Linkwart" { print icon }')
    [ -n "$icon" ] || fail "the product has no icon"
    icon=${icon#C:\\}
    icon_file="$WINEPREFIX/drive_c/${icon//\\//}"
    [ -f "$icon_file" ] || fail "the icon $icon is not there"
}

shows_window() {
    timeout 120 "$wine_run" 'C:\Program Files\Linkwart\linkwart.exe' >"$work/program.log" 2>&1 &
    program_pid=$!
    local deadline=$((SECONDS + 60))
    until xdotool search --onlyvisible --name '^Linkwarter$' >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "the installed program showed no window: $(cat "$work/program.log")"
        kill -0 "$program_pid" 2>/dev/null || fail "the installed program ended: $(cat "$work/program.log")"
        sleep 0.1
    done
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
}

# The console check runs from where it is installed, as a monitoring
# system's command line calls it.
checks_version() {
    local output
    output=$(timeout 60 "$wine_run" 'C:\Program Files\Linkwart\linkwart-check.exe' --version 2>&1 | tr -d '\r')
    echo "installed linkwart-check --version: $output"
    grep -q "$version" <<<"$output" || fail "the installed linkwart-check did not name version $version: $output"
}

case $scenario in
    install)
        make_package "$version"
        msiexec /i "$work/linkwart-$version.msi" /qn || fail "install failed: $(cat "$work/msiexec.log")"
        install_checks
        shows_window
        checks_version
        msiexec /x "$work/linkwart-$version.msi" /qn || fail "uninstall failed: $(cat "$work/msiexec.log")"
        [ -e "$folder" ] && fail "left behind: $(find "$folder")"
        [ -n "$(shortcuts)" ] && fail "shortcut left behind: $(shortcuts)"
        [ -n "$(products)" ] && fail "uninstall entry left behind: $(products)"
        wine 60 reg query 'HKLM\Software\Linkwart' >/dev/null 2>&1 && fail "registry key left behind"
        [ -e "$icon_file" ] && fail "icon left behind: $icon_file"
        ;;
    upgrade)
        make_package "$version"
        make_package "$higher"
        msiexec /i "$work/linkwart-$version.msi" /qn || fail "install of $version failed"
        msiexec /i "$work/linkwart-$higher.msi" /qn || fail "upgrade to $higher failed: $(cat "$work/msiexec.log")"
        [ "$(products)" = "$(product_code "$higher") $higher" ] ||
            fail "after the upgrade not exactly $higher: $(products)"
        [ -f "$folder/linkwart.exe" ] || fail "the upgrade removed the program"
        # An older version over a newer one is refused (msiexec's exit code
        # reaches Linux cut to 8 bits; it is not 0).
        msiexec /i "$work/linkwart-$version.msi" /qn && fail "$version was installed over $higher"
        [ "$(products)" = "$(product_code "$higher") $higher" ] ||
            fail "after the refused downgrade not exactly $higher: $(products)"
        ;;
    *)
        echo "unknown scenario: $scenario" >&2
        exit 2
        ;;
esac
echo "passed: $scenario ($arch)"

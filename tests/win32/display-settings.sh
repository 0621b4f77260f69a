#!/usr/bin/env bash
# Runs a Windows test program under Wine with other display settings, as a
# user sets them: DPI (LogPixels) and system colours in the registry of a
# Wine prefix of its own, so the tests' shared prefix keeps its defaults.
#
#   display-settings.sh WINE_RUN PROGRAM [--dpi N] [--color NAME "R G B"]... [-- ARGS...]
#
# The prefix is a copy of the runner's template prefix (files hard-linked,
# the registry copied), or a fresh one when there is none. The settings are in
# place before the first program starts, as Wine reads them only then.
set -euo pipefail
wine_run=$1 program=$2
shift 2
settings=()
while [ $# -gt 0 ]; do
    case $1 in
        --dpi) settings+=("HKCU\\Control Panel\\Desktop|LogPixels|REG_DWORD|$2"); shift 2 ;;
        --color) settings+=("HKCU\\Control Panel\\Colors|$2|REG_SZ|$3"); shift 3 ;;
        --) shift; break ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

export WINEDEBUG=-all
source_prefix=$("$wine_run" --template)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/linkwart-wine.XXXXXX")
export WINEPREFIX=$prefix/prefix
cleanup() {
    "$wine_run" --server -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap cleanup EXIT

if [ -n "$source_prefix" ] && [ -f "$source_prefix/system.reg" ]; then
    cp -a --link "$source_prefix" "$WINEPREFIX"
    # The registry is rewritten while Wine runs: real copies, not links.
    for hive in "$WINEPREFIX"/*.reg; do
        rm "$hive"
        cp -a "$source_prefix/$(basename "$hive")" "$hive"
    done
else
    "$wine_run" wineboot -i >/dev/null 2>&1
fi
for setting in "${settings[@]}"; do
    IFS='|' read -r key value type data <<<"$setting"
    "$wine_run" reg add "$key" /v "$value" /t "$type" /d "$data" /f >/dev/null
done
# A new Wine server, so every program starts with the settings.
"$wine_run" --server -w
"$wine_run" "$program" "$@"

#!/usr/bin/env bash
# Runs a 32-bit Windows program under Debian's 32-bit Wine (wine32:i386) in
# a 32-bit prefix; see wine-run.sh.
export LINKWART_WINE_BITS=32
exec "$(dirname "$(readlink -f "$0")")/wine-run.sh" "$@"

#!/usr/bin/env bash
# "Bericht kopieren" from the context menu puts the report on the X11
# clipboard: before any run it says so; after a run it names the typed
# address, every check with its verdict in words, and the address list.
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=desktop.sh
. "$here/desktop.sh"

fail() {
    echo "FAIL: $*"
    exit 1
}

start_linkwart "$1"
report=$(copy_report)
printf '%s\n\n' "$report"
grep -q '^Noch keine Prüfung' <<<"$report" || fail "the report before a run does not say so"

enter_address 127.0.0.1
start_run
report=$(copy_report)
printf '%s\n' "$report"
grep -q '^Eingegebene Adresse: 127\.0\.0\.1$' <<<"$report" || fail "no typed address"
for label in "Windows Treiber" "Netzwerk angeschlossen" "Internet verbunden (optional)" \
    "Netzwerk Ping" "Corvanta Controller"; do
    line=$(grep -F "$label: " <<<"$report" | head -1) || fail "no line for $label"
    [[ $line =~ ^"$label: "(bestanden|fehlgeschlagen|aus|nicht\ geprüft)" – " ]] ||
        fail "no verdict for $label"
done
# Inside the namespace loopback is the only address.
grep -q '^Schnittstelle: 127\.0\.0\.1$' <<<"$report" || fail "no address list"

#!/usr/bin/env bash
# A screen reader's view: over AT-SPI the address box is named after its
# label, the echo lamp reads "grün" after an echo that loopback answers, and
# "rot" after one to an address with no route.
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=desktop.sh
. "$here/desktop.sh"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is missing"

start_linkwart "$1"
timeout 30 /usr/bin/python3 "$here/named_object.py" text "IP Adresse"
timeout 30 /usr/bin/python3 "$here/named_object.py" "push button" Starten
enter_address 127.0.0.1
start_run
timeout 30 /usr/bin/python3 "$here/lamp_words.py" "Netzwerk Ping" grün

# 198.18.0.99 has no route in here: the echo fails at once and nothing leaves.
enter_address 198.18.0.99
start_run
timeout 30 /usr/bin/python3 "$here/lamp_words.py" "Netzwerk Ping" rot

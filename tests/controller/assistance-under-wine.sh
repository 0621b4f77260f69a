#!/usr/bin/env bash
# The Windows program under Wine on the test display, driven as a user
# drives it: type an address, press "Starten", copy the report through the
# context menu (mouse and keyboard) and read it from the X11 clipboard, which
# Wine mirrors; rest the mouse on a lamp and see its tooltip appear.
#
# The simulator answers on port 11080 of 127.0.0.1, so the run sends to
# loopback only. (Wine binds a socket meant for another loopback address to
# all addresses, so its answers would come from 127.0.0.1 and the client
# would rightly drop them as not the device's.)
#
# Usage: assistance-under-wine.sh PROGRAM DEVICE WINE-RUNNER SCREENSHOT
set -u
program=$1
device=$2
runner=$3
screenshot=$4

if [ -z "${DISPLAY:-}" ]; then
    echo "skipped: no X display (run under Xvfb)"
    exit 77
fi
for tool in xdotool xclip xwininfo import; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing"
        exit 77
    fi
done

work=$(mktemp -d)
app_pid=
device_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$device_pid" ] && kill "$device_pid" 2>/dev/null
    wait 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    exit 1
}

# Polls a command for up to $1 tenths of a second.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# The program's windows that are on screen now, other than the form: menus
# and tooltips. One line each: id width height left top.
popups() {
    xwininfo -root -tree | awk '/"linkwart.exe"/ && !/"Linkwarter"/ {print $1}' | while read -r id; do
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        grep -q IsViewable <<<"$info" || continue
        awk '/Width:/ {w=$2} /Height:/ {h=$2} /Absolute upper-left X:/ {x=$4}
             /Absolute upper-left Y:/ {y=$4} END {if (w > 1 && h > 1) print id, w, h, x, y}' \
            id="$id" <<<"$info"
    done
}
no_popups() { [ -z "$(popups)" ]; }
some_popup() { [ -n "$(popups)" ]; }

# The simulator; another test may hold the port for a moment.
address=127.0.0.1
for _ in 1 2 3; do
    "$runner" "$device" --address "$address" --port 11080 >"$work/device.log" 2>&1 &
    device_pid=$!
    wait_for 100 grep -q "listening on" "$work/device.log" && break
    kill "$device_pid" 2>/dev/null
    device_pid=
done
[ -n "$device_pid" ] || fail "the simulator did not start: $(cat "$work/device.log")"

"$runner" "$program" >"$work/program.log" 2>&1 &
app_pid=$!
find_form() { xdotool search --all --pid "$app_pid" --name "^Linkwarter$" 2>/dev/null | head -n1; }
form_shown() { [ -n "$(find_form)" ]; }
wait_for 300 form_shown || fail "no window appeared"
window=$(find_form)
xdotool windowraise "$window"
sleep 1

# Client-area places: Wine draws the frame itself (no window manager runs).
geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
border=$(((width - 241) / 2))
top=$((height - 321 - border))
at() { xdotool mousemove --window "$window" $(($1 + border)) $(($2 + top)); }

at 140 42 && xdotool click 1 # the address box
xdotool type --delay 30 "$address"
at 120 296 && xdotool click 1 # Starten
wait_for 100 grep -q "query 1" "$work/device.log" || fail "no query reached the simulator"
sleep 0.5

# "Bericht kopieren" from the right-click on the label "Netzwerk Ping".
xdotool mousemove 0 0
wait_for 30 no_popups
at 50 230 && xdotool click 3
wait_for 30 some_popup || fail "no context menu opened on the label"
xdotool key Down Return
report_ready() { xclip -o -selection clipboard 2>/dev/null | grep -q "Eingegebene Adresse: $address"; }
wait_for 50 report_ready || fail "no report on the clipboard: $(xclip -o -selection clipboard 2>&1)"
report=$(xclip -o -selection clipboard)
echo "$report"
for label in "Windows Treiber" "Netzwerk angeschlossen" "Internet verbunden (optional)" \
    "Netzwerk Ping" "Corvanta Controller"; do
    grep -Eq "^$(sed 's/[()]/\\&/g' <<<"$label"): (bestanden|fehlgeschlagen|aus|nicht geprüft) – " \
        <<<"$report" || fail "the report has no verdict for $label"
done
grep -q "^Corvanta Controller: bestanden – Antwort von $address:11080 mit 5 Bytes" <<<"$report" ||
    fail "the simulator's answer is not in the report"
grep -Eq "^(Schnittstelle|Mehrfachschnittstellen): ([0-9.]+\+)*127\.0\.0\.1" <<<"$report" ||
    fail "the report has no address list"

# From the keyboard: the focus is on "Starten" after the click. The mouse
# leaves the label first, and its tooltip goes.
xdotool mousemove 0 0
wait_for 30 no_popups || fail "a menu or tooltip stayed open: $(popups)"
for key in shift+F10 Menu; do
    xdotool key "$key"
    wait_for 30 some_popup || fail "$key opened no context menu"
    xdotool key Escape
    wait_for 30 no_popups || fail "the menu of $key did not close"
done

# The tooltip of the echo lamp, where the mouse rests on it.
xdotool mousemove 0 0
sleep 1
wait_for 30 no_popups
at 155 245
sleep 0.2
at 155 231
wait_for 50 some_popup || fail "no tooltip appeared over the lamp"
read -r _ tip_width tip_height tip_left tip_top <<<"$(popups | head -n1)"
import -window root "$screenshot"
echo "tooltip ${tip_width}x${tip_height} at $tip_left,$tip_top; screenshot $screenshot"
lamp_left=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {print $4}')
lamp_top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/ {print $4}')
lamp_left=$((lamp_left + border + 144))
lamp_top=$((lamp_top + top + 224))
# Beside the pointer, just below the lamp.
[ "$tip_width" -ge 60 ] && [ "$tip_top" -ge "$lamp_top" ] && [ "$tip_top" -le $((lamp_top + 60)) ] &&
    [ "$tip_left" -ge $((lamp_left - 20)) ] && [ "$tip_left" -le $((lamp_left + 60)) ] ||
    fail "the tooltip is not at the lamp (lamp at $lamp_left,$lamp_top)"
echo "PASSED"

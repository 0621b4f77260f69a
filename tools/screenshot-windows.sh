#!/usr/bin/env bash
# Makes docs/screenshot-windows.png: the x86_64 Windows window under the
# 64-bit Wine after a run against 127.0.0.1 in which every lamp is green.
#
#   tools/screenshot-windows.sh [PROGRAM [OUT [DEVICE]]]
#
# PROGRAM  linkwart.exe (default build/windows-x86_64/app/linkwart.exe)
# OUT      the PNG (default docs/screenshot-windows.png)
# DEVICE   the simulator that answers on 127.0.0.1:11080: a linkwart-device.exe
#          (run under Wine) or the Linux linkwart-device; default the .exe of
#          PROGRAM's build
#
# Everything runs in a network namespace of its own (loopback, and a dummy
# interface or a veth pair with 192.0.2.2/24, so the window shows
# "127.0.0.1+192.0.2.2" and nothing it sends leaves the namespace), on an Xvfb
# display of its own and in a fresh Wine prefix with Wine's fonts
# (tools/wine-prefix.sh). Wine reads the interface tables in its own
# processes, so the prefix and every Wine program start inside the namespace.
# Needs root for the namespace.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
if [ "$(id -u)" != 0 ]; then
    echo "screenshot-windows.sh: needs root (it makes a network namespace)" >&2
    exit 1
fi
program=$(readlink -f "${1:-build/windows-x86_64/app/linkwart.exe}")
out=${2:-docs/screenshot-windows.png}
device=$(readlink -f "${3:-$(dirname "$program")/../tools/linkwart-device/linkwart-device.exe}")
for file in "$program" "$device"; do
    [ -f "$file" ] || { echo "screenshot-windows.sh: no $file" >&2; exit 1; }
done

runner=$PWD/cmake/wine-run.sh
namespace=linkwart-shot-$$
work=$(mktemp -d)
# The prefix and Wine's menu files stay in the scratch folder.
export WINEPREFIX=$work/prefix HOME=$work WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
pids=()
cleanup() {
    timeout 30 "$runner" --server -k >/dev/null 2>&1 || true
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
    ip netns del "$namespace" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(head -n1 "$work/display")
export DISPLAY=:$display

ip netns add "$namespace"
ip -n "$namespace" link set lo up
if ! ip -n "$namespace" link add lws0 type dummy 2>/dev/null; then
    # A kernel without the dummy driver: one end of a veth pair instead, its
    # other end up beside it without an IPv4 address.
    ip -n "$namespace" link add lws0 type veth peer name lws1
    ip -n "$namespace" link set lws1 up
fi
ip -n "$namespace" addr add 192.0.2.2/24 dev lws0
ip -n "$namespace" link set lws0 up
# WinINet under Wine calls a PC without a default route offline; this one
# leads to an absent router inside the namespace.
ip -n "$namespace" route add default via 192.0.2.1 dev lws0
# Not for jobs in the background: their pid must be the program's own.
inside() { ip netns exec "$namespace" "$@"; }

# shellcheck disable=SC2016 # the inner shell expands it
inside bash -c '. tools/wine-prefix.sh && ensure_wine_prefix "$WINEPREFIX"'
case $device in
    *.exe) ip netns exec "$namespace" timeout 120 "$runner" "$device" >"$work/device.log" 2>&1 & ;;
    *) ip netns exec "$namespace" timeout 120 "$device" >"$work/device.log" 2>&1 & ;;
esac
pids+=($!)
for _ in $(seq 300); do
    [ -n "$(inside ss -Hlun 'sport = :11080')" ] && break
    sleep 0.1
done
[ -n "$(inside ss -Hlun 'sport = :11080')" ] || { echo "screenshot-windows.sh: the simulator did not start" >&2; exit 1; }

ip netns exec "$namespace" timeout 120 "$runner" "$program" >/dev/null 2>&1 &
pids+=($!)
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Linkwarter$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshot-windows.sh: no window" >&2; exit 1; }
# Wine draws the frame itself (no window manager): the X window holds the
# frame, and the client area (241x321) sits inside its border and caption.
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$(((WIDTH - 241) / 2))
top=$((HEIGHT - 321 - left))
sleep 2  # the interface line comes one second after start-up
# Edit1 at (80, 32) 121x21, Starten at (8, 280) 225x33 in the client area.
xdotool mousemove --window "$window" $((left + 140)) $((top + 42)) click 1
xdotool type --delay 20 "127.0.0.1"
xdotool mousemove --window "$window" $((left + 120)) $((top + 296)) click 1
xdotool mousemove 639 479  # away, so nothing shows the pointer's hover

# The run is over once the simulator has answered and the window has not
# changed for a second.
for _ in $(seq 200); do [ -s "$work/device.log" ] && break; sleep 0.1; done
shot() { xwd -id "$window" -silent | convert xwd:- -strip "png:$1"; }
shot "$work/before.png"
same=0
for _ in $(seq 60); do
    sleep 0.25
    shot "$work/now.png"
    if [ "$(compare -metric AE "$work/before.png" "$work/now.png" null: 2>&1)" = 0 ]; then
        same=$((same + 1))
        [ $same -ge 4 ] && break
    else
        same=0
    fi
    mv "$work/now.png" "$work/before.png"
done
cp "$work/before.png" "$out"
echo "$out"

#!/usr/bin/env bash
# The Linux program at twice the size, as Qt scales it for a high-DPI screen
# (QT_SCALE_FACTOR=2): its window on an X display is 482 x 642, the layout's
# 241 x 321 doubled. Runs on a virtual display of its own.
#   scale_test.sh PROGRAM
set -euo pipefail
program=$1
command -v Xvfb >/dev/null || { echo "Xvfb missing (Debian: xvfb)"; exit 77; }
work=$(mktemp -d)
xvfb_pid='' app_pid=''
trap 'kill $app_pid $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
# -displayfd: Xvfb takes a free display itself and names it once it accepts
# clients (xvfb-run -a guesses one from lock files, which races with the
# other tests' displays).
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$program" &
app_pid=$!
size=
for _ in $(seq 100); do
    size=$(xwininfo -name Linkwarter 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {if (w) print w "x" h}' || true)
    [ -n "$size" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
echo "window: ${size:-none}"
[ "$size" = 482x642 ]

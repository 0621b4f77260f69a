#!/usr/bin/env bash
# The Linux program at twice the size, as Qt scales it for a high-DPI screen
# (QT_SCALE_FACTOR=2): its window on an X display is 482 x 642, the layout's
# 241 x 321 doubled. Runs on a virtual display of its own (xvfb-run).
#   scale_test.sh PROGRAM
set -euo pipefail
program=$1
command -v xvfb-run >/dev/null || { echo "xvfb-run missing (Debian: xvfb)"; exit 77; }
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 "$1" & app=$!
    trap "kill $app 2>/dev/null" EXIT
    for _ in $(seq 100); do
        size=$(xwininfo -name Linkwarter 2>/dev/null | awk "/Width:/ {w=\$2} /Height:/ {h=\$2} END {if (w) print w \"x\" h}")
        [ -n "$size" ] && break
        sleep 0.1
    done
    echo "window: ${size:-none}"
    [ "$size" = 482x642 ]' _ "$program"

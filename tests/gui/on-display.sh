#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, through Qt's xcb platform.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is missing"; exit 77; }
number=$(mktemp)
# -displayfd: Xvfb takes a free display itself and names it once it is ready.
Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp 3>"$number" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.05; done
[ -s "$number" ] || { echo "SKIP: Xvfb did not start"; exit 77; }
DISPLAY=:$(cat "$number")
# No D-Bus for these tests: without a bus address, libdbus would start a bus
# over X11 (dbus-launch --autolaunch) and, where that fails, leak its buffer.
export DISPLAY QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:
"$@"

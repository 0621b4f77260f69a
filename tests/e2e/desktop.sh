# shellcheck shell=bash
# Sourced by the end-to-end tests: runs the calling script again inside a
# network namespace of its own (loopback only, so nothing can leave), with its
# own X display, message bus and accessibility bus, and drives the window.
set -euo pipefail

skip() {
    echo "SKIP: $*"
    exit 77
}

# Layout of the window in client coordinates: the centres of the controls used.
readonly EDIT1_X=140 EDIT1_Y=42 BUTTON1_X=120 BUTTON1_Y=296 LABEL2_X=50 LABEL2_Y=158

if [ -z "${LINKWART_E2E_INSIDE:-}" ]; then
    [ "$(id -u)" -eq 0 ] || skip "needs root to make a network namespace"
    for tool in ip Xvfb xdotool xclip dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    namespace=linkwart-e2e-$$
    ip netns add "$namespace" 2>/dev/null || skip "cannot make a network namespace here"
    trap 'ip netns delete "$namespace"' EXIT
    ip -n "$namespace" link set lo up
    # Everything below runs inside: abstract X and bus sockets stay in there too.
    LINKWART_E2E_INSIDE=1 ip netns exec "$namespace" dbus-run-session -- bash "$0" "$@"
    exit
fi

# Whatever was started is stopped on the way out, also after a skip.
app_pid='' bus_pid='' xvfb_pid=''
# In a network namespace of its own, Xvfb always finds display :0 free, and
# files named after the display number would be shared with the other tests'
# displays: its socket file, its compiled keymap, the accessibility bus's
# socket. ip netns exec gave this script a mount namespace of its own, so
# these folders can be its own too.
mount -t tmpfs tmpfs /tmp/.X11-unix || skip "cannot mount a folder of its own for X"
mount -t tmpfs tmpfs /var/lib/xkb || skip "cannot mount a folder of its own for X"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'kill $app_pid $bus_pid $xvfb_pid 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT

# -displayfd: Xvfb takes a free display itself and names it once it is ready.
number=$XDG_RUNTIME_DIR/display
Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp 3>"$number" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.05; done
[ -s "$number" ] || skip "Xvfb did not start"
DISPLAY=:$(cat "$number")
export DISPLAY
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus_pid=$!
# The program and the reader ask the message bus for the accessibility bus; a
# question before the launcher owns its name would start a second launcher.
accessibility_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do accessibility_bus_up && break; sleep 0.05; done
accessibility_bus_up || skip "the accessibility bus did not start"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb

# Starts the program and waits for its window, for 30 seconds at most, and
# not at all once the program has ended.
start_linkwart() {
    "$1" >"$XDG_RUNTIME_DIR/program.log" 2>&1 &
    app_pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name '^Linkwarter$' 2>/dev/null | head -1) || true
        [ -n "$window" ] && return
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "FAIL: no window of $1; it wrote:"
    cat "$XDG_RUNTIME_DIR/program.log"
    exit 1
}

click_at() {  # x y [button]
    xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
}

# Replaces the text of the address box: typed as from a keyboard, once the
# click has put the focus there.
enter_address() {
    click_at "$EDIT1_X" "$EDIT1_Y"
    xdotool key ctrl+a BackSpace
    xdotool type "$1"
}

start_run() {
    click_at "$BUTTON1_X" "$BUTTON1_Y"
}

# Right-clicks the label "Windows Treiber", picks "Bericht kopieren" (the
# menu's first item) and prints what the clipboard then holds.
copy_report() {
    local before
    before=$(xclip -o -selection clipboard 2>/dev/null || true)
    click_at "$LABEL2_X" "$LABEL2_Y" 3
    # Keys go to the menu only once it is up: a second window of the program.
    for _ in $(seq 50); do
        [ "$(xdotool search --onlyvisible --pid "$app_pid" | wc -l)" -ge 2 ] && break
        sleep 0.1
    done
    xdotool key Down Return
    for _ in $(seq 50); do
        report=$(xclip -o -selection clipboard 2>/dev/null || true)
        [ -n "$report" ] && [ "$report" != "$before" ] && break
        sleep 0.1
    done
    printf '%s\n' "$report"
}

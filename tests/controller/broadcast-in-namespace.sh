#!/usr/bin/env bash
# Runs the broadcast test of the Windows build under Wine inside a network
# namespace of its own. Outside one, the test skips: should the client ever
# send to 255.255.255.255, it must not reach a real network.
#
# Wine's sockets are made by its server process, so the namespace needs a
# server of its own: a fresh Wine prefix, started inside it.
#
# The test needs a window (its lamp), and a window needs the prefix's
# desktop process (explorer.exe) ready. A few seconds after wineboot the
# server ends its system programs, the desktop with them, unless another
# program has come; and the first program that needs the desktop waits only
# ten seconds for it. A program that meets the desktop going away or not yet
# there can get no display driver, and then makes no window for the rest of
# its life: under load the test skipped now and then ("no window can be
# made here"). So, as test.sh does for its prefixes, a desktop keeper
# (tests/win32/desktop_keeper.cpp) comes first: it proves that a window can
# be made, is started again where it could not, and holds the desktop and
# the server until the end. Only then the test runs.
#
# Usage: broadcast-in-namespace.sh TEST-PROGRAM WINE-RUNNER DESKTOP-KEEPER
set -u
program=$1
runner=$2
keeper=$3
# How long a fresh prefix may take to be made, and its desktop to come up.
prefix_limit=150
desktop_limit=120
filter=ControllerQuery.BroadcastAddressIsRefusedAndTheReceiveStillWaits

if [ "$(id -u)" != 0 ]; then
    echo "skipped: making a network namespace needs root"
    exit 77
fi
if ! command -v ip >/dev/null; then
    echo "skipped: no ip command (iproute2)"
    exit 77
fi

space=linkwart-ctlw-$$
work=$(mktemp -d)
keeper_pid=
cleanup() {
    # -k ends the keeper and every other program of the prefix.
    WINEPREFIX="$work/prefix" "$runner" --server -k >/dev/null 2>&1
    [ -n "$keeper_pid" ] && kill "$keeper_pid" 2>/dev/null
    ip netns del "$space" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Loopback, and a veth pair with both ends inside, addressed from the test
# range and holding the default route: the system judges a broadcast there
# as on a real network, and nothing leaves the namespace.
ip netns add "$space" &&
    ip -n "$space" link set lo up &&
    ip -n "$space" link add lkw0 type veth peer name lkw1 &&
    ip -n "$space" addr add 198.18.0.1/15 dev lkw0 &&
    ip -n "$space" link set lkw0 up &&
    ip -n "$space" link set lkw1 up &&
    ip -n "$space" route add default dev lkw0 || exit 1

fail() {
    echo "FAILED: $*"
    exit 1
}
# Every Wine program runs inside, on the namespace's own server. Not for
# jobs in the background: their pid must be the program's own.
inside() { WINEPREFIX="$work/prefix" ip netns exec "$space" "$@"; }
# Wine's own diagnoses, such as why no window could be made ("no driver could
# be loaded", "Can't open display"), reach the output.
export WINEDEBUG=-all,err+winediag

inside timeout "$prefix_limit" "$runner" wineboot -i >/dev/null 2>&1
[ $? = 124 ] && fail "the fresh Wine prefix in the namespace was not made within $prefix_limit s (wineboot -i)"

ready=$work/desktop-ready
started=$SECONDS
attempts=0
while [ ! -e "$ready" ] && [ $((SECONDS - started)) -lt "$desktop_limit" ]; do
    if [ -z "$keeper_pid" ] || ! kill -0 "$keeper_pid" 2>/dev/null; then
        attempts=$((attempts + 1))
        [ "$attempts" = 2 ] &&
            echo "the desktop keeper ended without a desktop after $((SECONDS - started)) s; starting it again until one can make a window"
        WINEPREFIX="$work/prefix" ip netns exec "$space" "$runner" "$keeper" "Z:${ready//\//\\}" \
            >>"$work/keeper.log" 2>&1 &
        keeper_pid=$!
    fi
    sleep 0.2
done
if [ ! -e "$ready" ]; then
    tail -n 20 "$work/keeper.log"
    fail "the Wine desktop (explorer.exe) in the namespace did not come up within $desktop_limit s ($attempts desktop keepers tried): no window could be made there"
fi

inside "$runner" "$program" --gtest_filter="$filter" >"$work/output" 2>&1
status=$?
cat "$work/output"
[ "$status" = 0 ] || fail "the test program gave $status"
# It must have run, not skipped.
if grep -q 'SKIPPED' "$work/output"; then
    fail "the test skipped inside the namespace, where everything it needs was made for it"
fi
grep -q '\[  PASSED  \] 1 test' "$work/output" || fail "the test $filter did not run"

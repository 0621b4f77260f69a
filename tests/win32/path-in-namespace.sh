#!/usr/bin/env bash
# Runs the Windows build's tests of the way to the device under Wine inside
# network namespaces of their own: a PC namespace whose lwa (198.18.0.1/24)
# is wired to a device namespace, the device at 198.18.0.77 with a fixed MAC,
# answering ARP but ignoring echo requests. Then the device's end goes down
# and the no-link case runs.
#
# Wine reads the tables in its own processes, so the namespace needs a Wine
# server of its own: a fresh prefix, started inside it.
#
# Usage: path-in-namespace.sh TEST-PROGRAM WINE-RUNNER
set -u
program=$1
runner=$2

if [ "$(id -u)" != 0 ]; then
    echo "skipped: making a network namespace needs root"
    exit 77
fi
if ! command -v ip >/dev/null; then
    echo "skipped: no ip command (iproute2)"
    exit 77
fi

pc=linkwart-pathpc-$$
device=linkwart-pathdev-$$
work=$(mktemp -d)
cleanup() {
    WINEPREFIX="$work/prefix" "$runner" --server -k >/dev/null 2>&1
    ip netns del "$pc" 2>/dev/null
    ip netns del "$device" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$pc" && ip netns add "$device" &&
    ip -n "$pc" link set lo up && ip -n "$device" link set lo up &&
    ip -n "$pc" link add lwa type veth peer name lwd netns "$device" &&
    ip -n "$device" link set lwd address 02:00:5e:10:00:01 &&
    ip -n "$pc" addr add 198.18.0.1/24 dev lwa &&
    ip -n "$device" addr add 198.18.0.77/24 dev lwd &&
    ip -n "$pc" link set lwa up && ip -n "$device" link set lwd up &&
    ip netns exec "$device" sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 || exit 1

# run STAGE FILTER: the program's tests in the PC namespace.
run() {
    WINEPREFIX="$work/prefix" LINKWART_PATH_NAMESPACE=$1 ip netns exec "$pc" \
        "$runner" "$program" --gtest_filter="$2" >"$work/output" 2>&1
    local status=$?
    cat "$work/output"
    [ "$status" = 0 ] || exit 1
    # They must have run, not skipped.
    ! grep -q 'SKIPPED' "$work/output" || exit 1
}

WINEPREFIX="$work/prefix" ip netns exec "$pc" "$runner" wineboot -i >/dev/null 2>&1
sleep 1  # the link comes up a moment after it is set up
run up 'WinePath.*'
ip -n "$device" link set lwd down || exit 1
run down 'WinePathDown.*'

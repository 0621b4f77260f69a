#!/usr/bin/env bash
# test.sh's EXIT trap (tools/stop-servers.sh) in a stand-in for test.sh:
# the same options, the trap set the same way, keepers and displays played by
# sleeping processes, the Wine servers by stand-ins. Whatever the machine
# runs and whatever has ended already, the trap ends every process, and the
# script's exit status is the tests'.
#
# Usage: stop_servers_test.sh SOURCE-DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A Wine server stand-in that notes how it was called and exits with CODE.
recorder() {
    local path=$1 code=$2
    printf '#!/bin/sh\necho "$WINEPREFIX $*" >>"%s"\nexit %s\n' "$work/calls" "$code" >"$path"
    chmod +x "$path"
}
recorder "$work/wineserver" 0
recorder "$work/wineserver-fails" 1
recorder "$work/wineserver32" 0
# Debian's 32-bit Wine server where the kernel runs no 32-bit programs: a file
# it may execute, in a format the kernel refuses ("Exec format error"); the
# shell reports 126. An ELF header for no machine the kernel knows, so that
# it fails so on every machine, not only on one without 32-bit support.
{
    printf '\177ELF\001\001\001'
    head -c 9 /dev/zero
    printf '\002\000\377\377\001\000\000\000'
    head -c 32 /dev/zero
} >"$work/wineserver32-cannot-run"
chmod +x "$work/wineserver32-cannot-run"
# The same as a script, as a stand-in that exits 126 does.
recorder "$work/wineserver32-126" 126

# The stand-in for test.sh, from its start to `exit $status`. KEEPERS lists
# one word per keeper: running, ended (already gone) or stubborn (ignores
# TERM, as a hung Wine process may).
cat >"$work/run.sh" <<'EOF'
set -euo pipefail
. "$1/tools/stop-servers.sh"
status=$2 keepers_wanted=$3 displays=$4
export LINKWART_WINEPREFIX=$WORK/prefix LINKWART_WINEPREFIX32=$WORK/prefix32
keepers=()
trap stop_servers EXIT
if [ "$displays" = yes ]; then
    sleep 600 &
    xvfb_pid=$!
    sleep 600 &
    xvfb32_pid=$!
    echo "$xvfb_pid $xvfb32_pid" >>"$WORK/pids"
fi
for keeper in $keepers_wanted; do
    case $keeper in
        running) sleep 600 & ;;
        ended) true & ;;
        stubborn) bash -c 'trap "" TERM; exec sleep 600' & ;;
    esac
    keepers+=($!)
    echo $! >>"$WORK/pids"
    [ "$keeper" = ended ] && wait $!
done
# The tests' status, as ctest gave it.
exit "$status"
EOF

# name | 64-bit server | 32-bit server | keepers | displays | tests' status
cases=(
    "NoThirtyTwoBitKernel|wineserver|wineserver32-cannot-run|running|yes|0"
    "NoThirtyTwoBitKernelAndTestsFailed|wineserver|wineserver32-cannot-run|running|yes|8"
    "ServerStandInExits126|wineserver|wineserver32-126|running|yes|0"
    "KeepersEndedAlready|wineserver|wineserver32-cannot-run|ended ended|yes|0"
    "OneKeeperEndedOneRunning|wineserver|wineserver32|ended running|yes|0"
    "KeeperIgnoresTerm|wineserver|wineserver32|stubborn|yes|0"
    "NoServerRunsAnyMore|wineserver-fails|wineserver32-126|ended|yes|0"
    "NoThirtyTwoBitWine|wineserver|absent|running|yes|0"
    "EndedBeforeAnythingStarted|wineserver|wineserver32-cannot-run||no|1"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name server64 server32 keepers displays status <<<"$entry"
    rm -f "$work/calls" "$work/pids"
    touch "$work/pids"
    problems=()
    WORK=$work LINKWART_WINESERVER=$work/$server64 LINKWART_WINESERVER32=$work/$server32 \
        timeout 60 bash "$work/run.sh" "$source_dir" "$status" "$keepers" "$displays" \
        >"$work/out" 2>&1
    ran=$?
    [ "$ran" = "$status" ] || problems+=("exit status $ran, the tests' was $status")
    [ -s "$work/out" ] && problems+=("output: $(cat "$work/out")")
    for pid in $(cat "$work/pids"); do
        # A zombie has ended; reaping it is up to whoever inherited it.
        state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
        if [ -n "$state" ] && [ "$state" != Z ]; then
            problems+=("process $pid still runs")
            kill -KILL "$pid" 2>/dev/null
        fi
    done
    calls=$(cat "$work/calls" 2>/dev/null)
    grep -qx "$work/prefix -k" <<<"$calls" || problems+=("the 64-bit server was not stopped: ${calls:-no call}")
    if [ "$server32" = wineserver32 ] && ! grep -qx "$work/prefix32 -k" <<<"$calls"; then
        problems+=("the 32-bit server was not stopped: ${calls:-no call}")
    fi
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok   $name"
    else
        failures=$((failures + 1))
        echo "FAIL $name"
        printf '       %s\n' "${problems[@]}"
    fi
done
[ "$failures" -eq 0 ]

# shellcheck shell=bash
# Sourced by compare.sh and soak.sh: the bench build, the controller
# simulator on loopback and network namespaces of our own, all removed again
# on exit. Everything here sends only to 127.0.0.1 and inside those namespaces.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$bench_root/build/bench
. "$bench_root/tools/ensure-packages.sh"

started_pids=()
made_namespaces=()
scratch=$(mktemp -d /tmp/linkwart-bench.XXXXXX)
cleanup() {
    local pid space
    for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for space in "${made_namespaces[@]}"; do ip netns del "$space" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Qt headless, without complaints about a missing runtime folder.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The preset "bench": the release settings and the benchmark programs.
build_bench() {
    (cd "$bench_root" && cmake --preset bench >/dev/null && cmake --build --preset bench -j 2 >/dev/null)
}

# start_device NAME [simulator options...]: a simulator on a free loopback
# port; sets device_port and device_pid.
# shellcheck disable=SC2034  # both are read by the scripts that source this
start_device() {
    local name=$1
    shift
    local ready=$scratch/$name.port
    "$build/tools/linkwart-device/linkwart-device" --address 127.0.0.1 --port 0 \
        --ready-file "$ready" "$@" >"$scratch/$name.log" 2>&1 &
    device_pid=$!
    started_pids+=("$device_pid")
    local tries=0
    until [ -s "$ready" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$device_pid" 2>/dev/null; then
            echo "the simulator did not start:" >&2
            cat "$scratch/$name.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    device_port=$(cat "$ready")
}

stop_device() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Why namespaces cannot be made here, or nothing.
why_no_namespaces() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "needs root to make network namespaces"
    elif ! command -v ip >/dev/null; then
        echo "needs the ip command (iproute2)"
    fi
}

# make_namespace COUNT: a namespace whose address table holds COUNT IPv4
# addresses: 127.0.0.1 and COUNT-1 from 198.18.0.0/15 on a veth pair with
# both ends inside. Sets namespace.
make_namespace() {
    local count=$1 batch=$scratch/ns-$1.batch i
    namespace=lwbench$$n${#made_namespaces[@]}
    ip netns add "$namespace"
    made_namespaces+=("$namespace")
    {
        echo "link set lo up"
        echo "link add lwb0 type veth peer name lwb1"
        echo "link set lwb0 up"
        echo "link set lwb1 up"
        for ((i = 1; i < count; i++)); do
            echo "address add 198.18.$((i / 250)).$((i % 250 + 1))/32 dev lwb$((i % 2))"
        done
    } >"$batch"
    ip -n "$namespace" -batch "$batch"
}

# JSON field of a one-line result.
field() { jq -r ".$2" <<<"$1"; }

# measure_check_at_once COUNT RUNS: linkwart-check with one silent simulator
# against COUNT silent simulators at once, each on its own loopback address
# (127.0.0.1 to 127.0.0.COUNT, port 11080) in a namespace made here. Sets
# check_one_s, check_many_s (medians in seconds) and check_ratio.
measure_check_at_once() {
    local count=$1 runs=$2 i ready addresses=()
    make_namespace 2
    local space=$namespace
    for ((i = 1; i <= count; i++)); do
        ready=$scratch/check-$i.ready
        ip netns exec "$space" "$build/tools/linkwart-device/linkwart-device" --silent \
            --address "127.0.0.$i" --ready-file "$ready" >"$scratch/check-$i.log" 2>&1 &
        started_pids+=("$!")
        addresses+=("127.0.0.$i")
    done
    for ((i = 1; i <= count; i++)); do
        local tries=0
        until [ -s "$scratch/check-$i.ready" ]; do
            tries=$((tries + 1))
            if [ $tries -gt 200 ]; then
                echo "simulator $i did not start:" >&2
                cat "$scratch/check-$i.log" >&2
                exit 1
            fi
            sleep 0.05
        done
    done
    local program=$build/tools/linkwart-check/linkwart-check
    hyperfine -N --style none --warmup 1 --runs "$runs" -i \
        --export-json "$scratch/check-at-once.json" \
        "ip netns exec $space $program 127.0.0.1" \
        "ip netns exec $space $program ${addresses[*]}" >/dev/null
    check_one_s=$(jq '.results[0].median' "$scratch/check-at-once.json")
    check_many_s=$(jq '.results[1].median' "$scratch/check-at-once.json")
    check_ratio=$(awk -v a="$check_many_s" -v b="$check_one_s" 'BEGIN { printf "%.2f", a / b }')
}

# measure_check_time_limit RUNS: linkwart-check -t 1 -p 10 against a silent
# simulator (127.0.0.1, port 11080) in a namespace made here, whose ten
# cycles would take eleven seconds: the whole process by hyperfine, so
# `ip netns exec` and the start of the program count too. Sets
# limit_median_s, limit_max_s and limit_output (the status line).
measure_check_time_limit() {
    local runs=$1 ready=$scratch/limit.ready tries=0
    make_namespace 2
    local space=$namespace
    ip netns exec "$space" "$build/tools/linkwart-device/linkwart-device" --silent \
        --address 127.0.0.1 --ready-file "$ready" >"$scratch/limit.log" 2>&1 &
    started_pids+=("$!")
    until [ -s "$ready" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ]; then
            echo "the silent simulator did not start:" >&2
            cat "$scratch/limit.log" >&2
            exit 1
        fi
        sleep 0.05
    done
    local command="ip netns exec $space $build/tools/linkwart-check/linkwart-check -t 1 -p 10 127.0.0.1"
    limit_output=$($command | head -1 || true)
    # -i: the check ends with exit code 3 (UNKNOWN), as it should.
    hyperfine -N --style none --warmup 1 --runs "$runs" -i \
        --export-json "$scratch/time-limit.json" "$command" >/dev/null
    limit_median_s=$(jq '.results[0].median' "$scratch/time-limit.json")
    limit_max_s=$(jq '.results[0].max' "$scratch/time-limit.json")
}

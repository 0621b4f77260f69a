# shellcheck shell=bash
# Sourced by compare.sh after lib.sh: the search for controllers
# (linkwart-check --discover), only inside namespaces made here. Sets
# discover_rows, rows of the table "| measurement | value | target | met |".
# Standalone, with another build's programs:
#   BUILD=build/linux bench/discovery.sh
# The searcher's namespace holds loopback and one veth end (198.18.x.1); the
# devices' namespace holds the other end, with the devices' addresses.

discover_rows=()

# discover_link PREFIX-ADDRESS: a searcher namespace (address on s0) and a
# device namespace (d0) joined by a veth pair; sets search_ns and device_ns.
discover_link() {
    local address=$1
    search_ns=lwbsearch$$n${#made_namespaces[@]}
    ip netns add "$search_ns"
    made_namespaces+=("$search_ns")
    device_ns=lwbdev$$n${#made_namespaces[@]}
    ip netns add "$device_ns"
    made_namespaces+=("$device_ns")
    ip -n "$search_ns" link set lo up
    ip -n "$device_ns" link set lo up
    ip -n "$search_ns" link add s0 type veth peer name d0
    ip -n "$search_ns" link set d0 netns "$device_ns"
    ip -n "$search_ns" address add "$address" dev s0
    ip -n "$search_ns" link set s0 up
    ip -n "$device_ns" link set d0 up
    sleep 0.2
}

measure_discovery() {
    local why
    why=$(why_no_namespaces)
    if [ -n "$why" ]; then
        discover_rows+=("| \`linkwart-check --discover\` | skipped: $why | | |")
        return
    fi
    local program=$build/tools/linkwart-check/linkwart-check
    local device=$build/tools/linkwart-device/linkwart-device
    local runs=${DISCOVER_RUNS:-5} i ready

    # A /24 with ten controllers (198.18.1.11 to .20), each its own simulator.
    discover_link 198.18.1.1/24
    for ((i = 11; i <= 20; i++)); do
        ip -n "$device_ns" address add "198.18.1.$i/24" dev d0
    done
    for ((i = 11; i <= 20; i++)); do
        ready=$scratch/discover-$i.ready
        ip netns exec "$device_ns" "$device" --address "198.18.1.$i" --ready-file "$ready" \
            >"$scratch/discover-$i.log" 2>&1 &
        started_pids+=("$!")
    done
    for ((i = 11; i <= 20; i++)); do
        local tries=0
        until [ -s "$scratch/discover-$i.ready" ]; do
            tries=$((tries + 1))
            [ $tries -gt 200 ] && { cat "$scratch/discover-$i.log" >&2; exit 1; }
            sleep 0.05
        done
    done
    local search="ip netns exec $search_ns $program --discover 198.18.1.0/24"
    local found
    found=$($search 2>/dev/null | grep -c '^controller' || true)
    hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$scratch/discover-24.json" \
        "$search" >/dev/null
    local lw_s lw_max_s
    lw_s=$(jq '.results[0].median' "$scratch/discover-24.json")
    lw_max_s=$(jq '.results[0].max' "$scratch/discover-24.json")
    discover_rows+=("| \`linkwart-check --discover 198.18.1.0/24\`, ten controllers among 253 hosts (namespaces; process with \`ip netns exec\`), median / worst of $runs | $(ms "$lw_s") / $(ms "$lw_max_s"), $found controllers listed | ≤ 1.5 s | $(met "$lw_s" 1.5001) |")

    # nmap's UDP scan of the same /24 with the query as payload: a scan, not
    # a search, but what a technician would type instead.
    if command -v nmap >/dev/null; then
        local scan="ip netns exec $search_ns nmap -n -sU -p 11080 --data 0xF5 198.18.1.0/24"
        local open
        open=$($scan 2>/dev/null | grep -c '^11080/udp open' || true)
        hyperfine -N --style none --warmup 0 --runs "${NMAP_RUNS:-3}" \
            --export-json "$scratch/discover-nmap.json" "$scan" >/dev/null
        local nmap_s
        nmap_s=$(jq '.results[0].median' "$scratch/discover-nmap.json")
        discover_rows+=("| \`nmap -n -sU -p 11080 --data 0xF5 198.18.1.0/24\` in the same namespace, median of ${NMAP_RUNS:-3} | $(ms "$nmap_s") ($open ports open); Linkwart's search is $(ratio "$nmap_s" "$lw_s") faster | | |")
    else
        discover_rows+=("| \`nmap -sU\` of the same /24 | skipped: nmap is not installed | | |")
    fi

    # A /20 at the default pace; the device side owns the whole /20, so
    # every host answers ARP and takes an entry in the neighbour table.
    discover_link 198.18.32.1/20
    ip -n "$device_ns" address add 198.18.32.2/32 dev d0
    ip -n "$device_ns" route add 198.18.32.1/32 dev d0
    ip -n "$device_ns" route add local 198.18.32.0/20 dev lo
    local document
    document=$(ip netns exec "$search_ns" "$program" --discover --json 198.18.32.0/20 || true)
    discover_rows+=("| \`linkwart-check --discover 198.18.32.0/20\` at the default pace, every host answering ARP (neighbour table limit $(jq -r .neighbour_limit <<<"$document")) | $(jq -r '.duration_ms / 1000' <<<"$document") s, $(jq -r .asked <<<"$document") of $(jq -r .total <<<"$document") asked, pace at the end $(jq -r '.rate | floor' <<<"$document")/s, $(jq -r .refused_sends <<<"$document") sends refused | | |")

    # Cancel: from Cancel() until the worker has ended, 200 hosts into the /20.
    local cancel
    cancel=$(ip netns exec "$search_ns" "$build/bench/discovery_bench" cancel \
        --network 198.18.32.0/20 --after 200 --runs "${CANCEL_RUNS:-20}")
    echo "$cancel" >"$results/discover-cancel.json"
    discover_rows+=("| the search cancelled 200 hosts into a /20 (\`Cancel()\` until the worker has ended), median / worst of $(field "$cancel" runs) | $(fmt_ms "$(field "$cancel" median_ms)") / $(fmt_ms "$(field "$cancel" max_ms)") | ≤ 100 ms | $(met "$(field "$cancel" max_ms)" 100.0001) |")
}

# Standalone: the rows alone.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    here=$(dirname "$(readlink -f "$0")")
    # shellcheck source=bench/lib.sh
    . "$here/lib.sh"
    build=$(readlink -f "${BUILD:-$build}")
    results=$build/results
    mkdir -p "$results"
    ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
    fmt_ms() { awk -v v="$1" 'BEGIN { if (v < 10) printf "%.2f ms", v; else printf "%.1f ms", v }'; }
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { r = a / b; if (r < 10) printf "%.2f×", r; else printf "%.0f×", r }'; }
    met() { awk -v v="$1" -v t="$2" 'BEGIN { print (v < t) ? "yes" : "**no**" }'; }
    measure_discovery
    echo "| measurement | value | target | met |"
    echo "|---|---|---|---|"
    printf '%s\n' "${discover_rows[@]}"
fi

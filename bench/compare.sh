#!/usr/bin/env bash
# Linkwart against what a user would type instead, side by side in one run on
# loopback with the controller simulator answering and silent; then start-up,
# memory, CPU while the interface lamp blinks, the interface scan with
# 1,000 addresses, linkwart-check with twenty silent devices against one and
# its time limit cutting ten cycles short (all in network namespaces made
# here); the continuous test's stop, CPU, silent cycle and memory (loopback).
# Prints Markdown.
#   bench/compare.sh            (as root: namespaces, nmap's UDP scan and the
#                                raw ICMP socket need it)
#   RUNS=500 PEER_RUNS=20 bench/compare.sh   more runs
# Nothing is sent anywhere but 127.0.0.1 and the namespaces made here: ping
# and nmap are given 127.0.0.1 and -n (no name lookups).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$(readlink -f "$0")")/lib.sh"
# shellcheck source=bench/discovery.sh
. "$(dirname "$(readlink -f "$0")")/discovery.sh"
ensure_packages "${LINKWART_BUILD_PACKAGES[@]}" hyperfine socat nmap iputils-ping iproute2 jq
build_bench

runs=${RUNS:-200}              # Linkwart runs against the answering device
silent_runs=${SILENT_RUNS:-10} # each waits a second
peer_runs=${PEER_RUNS:-10}
run_bench=$build/bench/run_bench
results=$build/results
mkdir -p "$results"

ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
fmt_ms() { awk -v v="$1" 'BEGIN { if (v < 10) printf "%.2f ms", v; else printf "%.1f ms", v }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { r = a / b; if (r < 10) printf "%.2f×", r; else printf "%.0f×", r }'; }
met() { awk -v v="$1" -v t="$2" 'BEGIN { print (v < t) ? "yes" : "**no**" }'; }

# hyperfine NAME COMMAND: median and worst in seconds, via its JSON export.
peer() {
    local name=$1 command=$2
    hyperfine --shell=bash --style none --warmup 1 --runs "$peer_runs" \
        --export-json "$results/$name.json" "$command" >/dev/null
    peer_median=$(jq '.results[0].median' "$results/$name.json")
    peer_max=$(jq '.results[0].max' "$results/$name.json")
}

rows=()
declare -A lw_medians lw_maxima
for mode in answering silent; do
    if [ $mode = answering ]; then
        start_device $mode
        n=$runs
    else
        start_device $mode --silent
        n=$silent_runs
    fi
    port=$device_port
    linkwart=$("$run_bench" run --port "$port" --runs "$n")
    echo "$linkwart" >"$results/linkwart-$mode.json"
    lw_median=$(field "$linkwart" median_ms)
    lw_max=$(field "$linkwart" max_ms)
    lw_medians[$mode]=$lw_median
    lw_maxima[$mode]=$lw_max
    rows+=("| Linkwart: whole run (Button1Click, real window, offscreen) | $mode | $(fmt_ms "$lw_median") | $(fmt_ms "$lw_max") | $n | 1× | ping lamp $(field "$linkwart" ping), controller lamp $(field "$linkwart" controller) |")

    socat_command="ping -n -c1 -W1 127.0.0.1 >/dev/null && printf '\\xf5' | socat -t1 - UDP:127.0.0.1:$port"
    reply=$(bash -c "$socat_command" | od -An -tx1 | tr -d ' \n')
    peer ping-socat-$mode "$socat_command"
    rows+=("| \`ping -n -c1 -W1 127.0.0.1 && printf '\\xf5' \\| socat -t1 - UDP:127.0.0.1:PORT\` | $mode | $(ms "$peer_median") | $(ms "$peer_max") | $peer_runs | $(ratio "$(awk -v s="$peer_median" 'BEGIN{print s*1000}')" "$lw_median") | reply: ${reply:-none} |")

    # A UDP scan needs raw sockets, so root.
    if [ "$(id -u)" -eq 0 ]; then
        nmap_command="nmap -n -Pn -sU -p $port --data 0xf5 127.0.0.1"
        state=$($nmap_command | awk -v p="$port/udp" '$1 == p { print $2 }')
        peer nmap-$mode "$nmap_command >/dev/null"
        rows+=("| \`nmap -n -Pn -sU -p PORT --data 0xf5 127.0.0.1\` | $mode | $(ms "$peer_median") | $(ms "$peer_max") | $peer_runs | $(ratio "$(awk -v s="$peer_median" 'BEGIN{print s*1000}')" "$lw_median") | port ${state//|/\\|} |")
    else
        rows+=("| \`nmap -sU\` | $mode | | | | | skipped: a UDP scan needs root |")
    fi
    stop_device "$device_pid"
done

# The Dauertest chart: a day's samples against a minute's, drawn on a picture.
chart=$(QT_QPA_PLATFORM=offscreen "$build/bench/chart_bench" --runs 300)
echo "$chart" >"$results/chart.json"

# Start-up: the program's own way to the window, exiting once it is shown.
startup=$("$build/bench/startup_bench" --runs 30)
echo "$startup" >"$results/startup.json"
hyperfine -N --style none --warmup 3 --runs 30 --export-json "$results/startup-process.json" \
    "$build/bench/startup_bench --child 0" >/dev/null
process_median=$(jq '.results[0].median' "$results/startup-process.json")
# The same on a real X server (Xvfb, no window manager), where there is one.
if command -v xvfb-run >/dev/null; then
    startup_x=$(QT_QPA_PLATFORM=xcb xvfb-run -a "$build/bench/startup_bench" --runs 30 2>/dev/null || true)
fi

# cpu_ticks PID: user + system time in clock ticks; cpu_ns PID: on-CPU time
# of all its threads in nanoseconds (finer than ticks).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

why=$(why_no_namespaces)
if [ -z "$why" ]; then
    # The real program, idle: three addresses make the interface lamp blink,
    # one keeps it steady. Both measured over the same 10 s.
    make_namespace 3
    blinking_ns=$namespace
    make_namespace 1
    steady_ns=$namespace
    blink_check=$(ip netns exec "$blinking_ns" "$run_bench" scan --runs 3)
    ip netns exec "$blinking_ns" "$build/app/linkwart" >/dev/null 2>&1 &
    blinking=$!
    started_pids+=("$blinking")
    ip netns exec "$steady_ns" "$build/app/linkwart" >/dev/null 2>&1 &
    steady=$!
    started_pids+=("$steady")
    sleep 3  # start-up and the first scan one second after it
    rss_blinking=$(rss_kib "$blinking")
    rss_steady=$(rss_kib "$steady")
    t0b=$(cpu_ticks "$blinking") n0b=$(cpu_ns "$blinking")
    t0s=$(cpu_ticks "$steady") n0s=$(cpu_ns "$steady")
    sleep 10
    t1b=$(cpu_ticks "$blinking") n1b=$(cpu_ns "$blinking")
    t1s=$(cpu_ticks "$steady") n1s=$(cpu_ns "$steady")
    stop_device "$blinking"
    stop_device "$steady"
    hz=$(getconf CLK_TCK)
    share() { awk -v t="$1" -v n="$2" -v hz="$hz" 'BEGIN { printf "%.3f", (n > 0 ? n / 1e9 : t / hz) / 10 * 100 }'; }
    cpu_blinking=$(share $((t1b - t0b)) $((n1b - n0b)))
    cpu_steady=$(share $((t1s - t0s)) $((n1s - n0s)))
    ticks_blinking=$((t1b - t0b))

    make_namespace 1000
    scan=$(ip netns exec "$namespace" "$run_bench" scan --runs 50)
    echo "$scan" >"$results/scan-1000.json"

    # linkwart-check: twenty silent devices at once against one.
    measure_check_at_once 20 "${CHECK_RUNS:-5}"
    # linkwart-check's time limit: -t 1 against ten cycles of a silent device.
    measure_check_time_limit "${LIMIT_RUNS:-10}"
    # The tables a run reads after the echo (route, link, neighbour), for a
    # device in the PC's network whose neighbour entry is known.
    make_namespace 2
    ip -n "$namespace" address add 198.18.1.1/24 dev lwb0
    ip -n "$namespace" neigh add 198.18.1.77 lladdr 02:00:5e:10:00:01 dev lwb0 nud reachable
    path=$(ip netns exec "$namespace" "$run_bench" path --address 198.18.1.77 --runs 500)
    echo "$path" >"$results/path.json"
fi
# The PC's side of the way as a Dauertest watches it: a snapshot's cost, and
# a carrier change's way to the listener (the bench makes its namespaces;
# without root it reads 127.0.0.1 and skips the change).
path_watch=$("$build/bench/path_watch_bench" --reads "${PATH_WATCH_READS:-10000}" --flips "${PATH_WATCH_FLIPS:-20}")
echo "$path_watch" >"$results/path-watch.json"
# The search for controllers (linkwart-check --discover), in namespaces.
measure_discovery

# The continuous test ("Dauertest") on 127.0.0.1. Its CPU over 60 s at 1 s
# runs beside the other three, which mostly wait: the figure is that
# process's own CPU time, so they add only the few ICMP packets its raw
# socket sees and drops.
series_bench=$build/bench/series_bench
start_device series-answering
series_answering=$device_pid
"$series_bench" cpu --port "$device_port" --seconds "${SERIES_CPU_SECONDS:-60}" >"$results/series-cpu.json" &
series_cpu_pid=$!
started_pids+=("$series_cpu_pid")
start_device series-silent --silent
series_silent_device=$device_pid
series_stop=$("$series_bench" stop --port "$device_port" --runs "${SERIES_STOP_RUNS:-6}")
series_silent=$("$series_bench" silent --port "$device_port" --cycles "${SERIES_SILENT_CYCLES:-8}")
series_memory=$("$series_bench" memory --cycles 100000)
series_reopen=$("$series_bench" reopen --file "$results/week.csv")
# On the build's disk, not /tmp: the syncs must reach a disk.
mkdir -p "$results/keeping"
keeping=$("$build/bench/keeping_bench" --folder "$results/keeping" --cycles 10000)
# Closing a Dauertest window while its echo waits (the fake system's echo
# stands in for a silent device's, which the system cannot interrupt).
series_close=$(QT_QPA_PLATFORM=offscreen "$build/bench/close_bench" --port "$device_port" --runs "${SERIES_CLOSE_RUNS:-10}")
echo "$series_close" >"$results/series-close.json"
echo "$series_stop" >"$results/series-stop.json"
echo "$series_silent" >"$results/series-silent.json"
echo "$series_memory" >"$results/series-memory.json"
wait "$series_cpu_pid"
series_cpu=$(cat "$results/series-cpu.json")
stop_device "$series_silent_device"
stop_device "$series_answering"

# The overview's engine: 200 devices at 1 s on 127.0.86.x, half answered by
# the bench's own responder process, half silent (nothing listens), alone on
# the machine so that how late its cycles go out is its own. Each cycle
# also goes to its device's kept file, as the overview window keeps them.
# Its port: one a simulator just found free on loopback.
start_device overview-port
stop_device "$device_pid"
overview=$("$build/bench/overview_bench" --devices 200 --seconds "${OVERVIEW_SECONDS:-60}" --port "$device_port" --keep "$scratch/overview-state")
echo "$overview" >"$results/overview.json"

echo "## Linkwart against the tools a user would type instead"
echo
echo "Loopback only, controller simulator \`tools/linkwart-device\` answering (\"!\" and four bytes) or silent;"
echo "Release build; Linkwart timed in-process from the click until the window has drawn the result"
echo "(3 warm-up runs not counted), the others as whole commands by hyperfine $(hyperfine --version | cut -d' ' -f2)."
echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores shared with other work."
echo
echo "| what | device | median | worst | runs | median vs. Linkwart | result |"
echo "|---|---|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "| measurement | value | target | met |"
echo "|---|---|---|---|"
echo "| run against an answering device, median | $(fmt_ms "${lw_medians[answering]}") | ≤ 1 ms | $(met "${lw_medians[answering]}" 1.0001) |"
echo "| run against a silent device, worst | $(fmt_ms "${lw_maxima[silent]}") | ≤ 2.1 s | $(met "${lw_maxima[silent]}" 2100.0001) |"
echo "| start-up to the window shown (fork to exposed and drawn), median / worst of 30 | $(fmt_ms "$(field "$startup" median_ms)") / $(fmt_ms "$(field "$startup" max_ms)") | < 150 ms | $(met "$(field "$startup" max_ms)" 150) |"
echo "| … of that from main() on, median | $(fmt_ms "$(field "$startup" main_median_ms)") | | |"
if [ -n "${startup_x:-}" ]; then
    echo "| start-up to the window shown on Xvfb (xcb), median / worst of 30 | $(fmt_ms "$(field "$startup_x" median_ms)") / $(fmt_ms "$(field "$startup_x" max_ms)") | < 150 ms | $(met "$(field "$startup_x" max_ms)" 150) |"
fi
echo "| whole process, exit right after the window is shown (hyperfine), median | $(ms "$process_median") | | |"
echo "| Dauertest chart ($(field "$chart" width)×$(field "$chart" height)), whole series in view: 86,400 samples against 60, medians of $(field "$chart" runs) | $(fmt_ms "$(field "$chart" day_median_ms)") / $(fmt_ms "$(field "$chart" minute_median_ms)") = ratio $(field "$chart" ratio) | ≤ 1.5 | $(met "$(field "$chart" ratio)" 1.5001) |"
echo "| … 86,400 samples against $(field "$chart" columns_samples) (both fill every pixel column) | $(fmt_ms "$(field "$chart" day_median_ms)") / $(fmt_ms "$(field "$chart" columns_median_ms)") = ratio $(field "$chart" day_vs_columns_ratio) | | |"
echo "| … the last minute of 86,400 samples against 60 samples | $(fmt_ms "$(field "$chart" day_last_minute_median_ms)") / $(fmt_ms "$(field "$chart" minute_median_ms)") = ratio $(field "$chart" last_minute_ratio) | ≤ 1.5 | $(met "$(field "$chart" last_minute_ratio)" 1.5001) |"
echo "| resident memory when the window is shown | $(( $(field "$startup" rss_kib) / 1024 )) MiB | | |"
if [ -z "$why" ]; then
    echo "| resident memory of \`linkwart\` 3 s after start | $((rss_blinking / 1024)) MiB (steady lamp: $((rss_steady / 1024)) MiB) | | |"
    echo "| CPU over 10 s while the interface lamp blinks (3 addresses, $(field "$blink_check" blinking | sed 's/true/blinking/;s/false/NOT blinking/')) | $cpu_blinking % of one core (on-CPU time from schedstat; utime+stime in /proc/PID/stat: +$ticks_blinking ticks of 1/$hz s) | < 0.5 % | $(met "$cpu_blinking" 0.5) |"
    echo "| CPU over 10 s, lamp steady (1 address) | $cpu_steady % of one core | | |"
    echo "| interface scan (Timer1Timer) with $(field "$scan" addresses) addresses, median / worst of 50 | $(fmt_ms "$(field "$scan" median_ms)") / $(fmt_ms "$(field "$scan" max_ms)") | | |"
    echo "| … of that reading the address table, median | $(fmt_ms "$(field "$scan" table_median_ms)") | | |"
    echo "| \`linkwart-check\`: 20 silent addresses at once (own simulator each, loopback) against 1, medians | $(ms "$check_many_s") / $(ms "$check_one_s") = ratio $check_ratio | ≤ 1.5 | $(met "$check_ratio" 1.5001) |"
    after() { awk -v s="$1" 'BEGIN { printf "%.0f ms", (s - 1) * 1000 }'; }
    echo "| \`linkwart-check -t 1 -p 10\` against a silent device (the cycles would take 11 s): how long after the second the process ends, median / worst of ${LIMIT_RUNS:-10} (whole process with \`ip netns exec\`; \`${limit_output%% |*}\`) | $(after "$limit_median_s") / $(after "$limit_max_s") | ≤ 200 ms | $(met "$(awk -v s="$limit_max_s" 'BEGIN { print s - 1 }')" 0.2001) |"
    echo "| a run's share for the way to the device (route, link and neighbour tables read, diagnosis built), median / worst of 500 | $(fmt_ms "$(field "$path" median_ms)") / $(fmt_ms "$(field "$path" max_ms)") | ≤ 0.2 ms | $(met "$(field "$path" median_ms)" 0.2001) |"
else
    echo "| CPU while blinking, interface scan with 1,000 addresses, linkwart-check with 20 addresses | skipped: $why | | |"
fi
us_ms() { awk -v v="$1" 'BEGIN { printf "%.3f ms", v }'; }
echo "| what reading the PC-side facts costs per cycle (\`ReadPathSnapshot\`: route, link, addresses, neighbour entry; device on $(field "$path_watch" read_on)), median of $(field "$path_watch" reads) | $(us_ms "$(field "$path_watch" read_median_ms)") | ≤ 0.1 ms | $(met "$(field "$path_watch" read_median_ms)" 0.1001) |"
if [ "$(field "$path_watch" event_median_ms)" != null ]; then
    echo "| carrier change to event: the device's end of a veth pair set down (RTM_NEWLINK) until the listener's \`onChange\` reads the carrier gone, median / worst of $(field "$path_watch" flips) | $(fmt_ms "$(field "$path_watch" event_median_ms)") / $(fmt_ms "$(field "$path_watch" event_max_ms)") | ≤ 50 ms | $(met "$(field "$path_watch" event_median_ms)" 50.0001) |"
else
    echo "| carrier change to event | $(field "$path_watch" event) | ≤ 50 ms | |"
fi
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
series_runs=$(field "$series_stop" runs)
echo "| Dauertest: \`Stop\` while a cycle waits on a silent device (returns once the worker has ended), median / worst of $series_runs | $(fmt_ms "$(field "$series_stop" stop_median_ms)") / $(fmt_ms "$(field "$series_stop" stop_max_ms)") | ≤ 100 ms | $(met "$(field "$series_stop" stop_max_ms)" 100.0001) |"
echo "| Dauertest: \"Anhalten\" (\`Pause\`, which itself returns within $(fmt_ms "$(field "$series_stop" pause_call_max_ms)")) until the cycles are out of their wait, bounded by \`Pause\` then \`Stop\`, median / worst of $series_runs ($(field "$series_stop" cycles_finished) cycles finished) | $(fmt_ms "$(field "$series_stop" pause_stop_median_ms)") / $(fmt_ms "$(field "$series_stop" pause_stop_max_ms)") | ≤ 100 ms | $(met "$(field "$series_stop" pause_stop_max_ms)" 100.0001) |"
echo "| Closing a Dauertest on a silent device: the window's thread held from the close until the window is destroyed (its echo left to end on its own), median / worst of $(field "$series_close" runs) | $(fmt_ms "$(field "$series_close" held_median_ms)") / $(fmt_ms "$(field "$series_close" held_max_ms)") | ≤ 100 ms | $(met "$(field "$series_close" held_max_ms)" 100.0001) |"
echo "| Dauertest: CPU at 1 s against the answering simulator over $(field "$series_cpu" seconds) s ($(field "$series_cpu" cycles) cycles), \`getrusage\` of the process (on-CPU time to the ns: $(field "$series_cpu" cputime_percent) %) | $(field "$series_cpu" rusage_percent) % of one core | ≤ 1 % | $(met "$(field "$series_cpu" rusage_percent)" 1.0001) |"
echo "| Dauertest: a silent device's cycle, how long after its 1000 ms wait it ends (next cycle's start included), median / worst of $(field "$series_silent" cycles) | $(fmt_ms "$(field "$series_silent" after_wait_median_ms)") / $(fmt_ms "$(field "$series_silent" after_wait_max_ms)") | ≤ 2 ms (median) | $(met "$(field "$series_silent" after_wait_median_ms)" 2.0001) |"
series_growth=$(jq -r '[.series_first_bytes, .series_second_bytes, .rss_first_bytes, .rss_second_bytes] | max' <<<"$series_memory")
echo "| Verlauf öffnen…: a week at 1 s ($(field "$series_reopen" cycles) cycles) read and rebuilt, time / the series' bytes per cycle | $(field "$series_reopen" seconds) s / $(field "$series_reopen" bytes_per_cycle) B | ≤ 2 s, ≤ 32 B | $(met "$(field "$series_reopen" seconds)" 2.0001) / $(met "$(field "$series_reopen" bytes_per_cycle)" 32.0001) |"
echo "| Dauertest: memory growth per 100,000 cycles, the series' \`MemoryBytes\` / resident memory, first and second 100,000 | $(mb "$(field "$series_memory" series_first_bytes)") / $(mb "$(field "$series_memory" rss_first_bytes)"); $(mb "$(field "$series_memory" series_second_bytes)") / $(mb "$(field "$series_memory" rss_second_bytes)") | ≤ 3.2 MB | $(met "$series_growth" 3200000.0001) |"
echo "| Dauertest kept as it runs: one cycle's line written, the sync every 10 s included, median / worst of $(field "$keeping" cycles) | $(field "$keeping" append_median_us) µs / $(field "$keeping" append_max_us) µs | ≤ 50 µs (median) | $(met "$(field "$keeping" append_median_us)" 50.0001) |"
echo "| Dauertest kept as it runs: the file per day at 1 s ($(field "$keeping" bytes_per_line) bytes a line, from $(field "$keeping" cycles) lines) | $(field "$keeping" mb_per_day) MB | ≤ 8 MB | $(met "$(field "$keeping" mb_per_day)" 8.0001) |"
echo "| Overview: 200 devices at 1 s over $(field "$overview" seconds) s (half answering, half silent; $(field "$overview" cycles) cycles, each kept in its device's file), CPU of the process (\`getrusage\`) | $(field "$overview" cpu_percent) % of one core | ≤ 3 % | $(met "$(field "$overview" cpu_percent)" 3.0001) |"
echo "| Overview: how late each cycle's probes go out against its due time, median / p99 / worst | $(fmt_ms "$(field "$overview" late_median_ms)") / $(fmt_ms "$(field "$overview" late_p99_ms)") / $(fmt_ms "$(field "$overview" late_max_ms)") | ≤ 20 ms (p99) | $(met "$(field "$overview" late_p99_ms)" 20.0001) |"
echo "| Overview: the most queries sent within any 10 ms | $(field "$overview" most_sends_in_10ms) | ≤ 10 | $(met "$(field "$overview" most_sends_in_10ms)" 10.0001) |"
echo "| Overview: a device's series per hour at 1 s (\`MemoryBytes\` of 3,600 of its cycles) | $(( $(field "$overview" bytes_per_device_hour) / 1024 )) KB | ≤ 120 KB | $(met "$(field "$overview" bytes_per_device_hour)" 122880.0001) |"
printf '%s\n' "${discover_rows[@]}"

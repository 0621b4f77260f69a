# Sourced by test.sh: stop_servers, its EXIT trap, ends everything the run
# started: the desktop keepers (pids in the array keepers), the Wine server
# of each prefix (LINKWART_WINEPREFIX, LINKWART_WINEPREFIX32) and the test
# displays (xvfb_pid, xvfb32_pid). Each of them may be gone already or may
# never have started, and on a machine whose kernel runs no 32-bit programs
# the 32-bit server is installed but cannot be executed (126). So no step may
# end the trap early, whatever the shell's options: under `set -e` a failing
# step would leave the rest running and put its status in place of the
# tests'. The caller's exit status is left as it was.
#
# The servers are the ones Debian's Wine installs; a check of this file
# names stand-ins through LINKWART_WINESERVER and LINKWART_WINESERVER32.

# Ends those of the given processes that still run as the shell's own
# background jobs (TERM, KILL after five seconds), and reaps them, so that
# none is left, not even as a zombie. A pid that has ended already is left
# alone: it may name another process by now.
stop_processes() {
    local pid running ours=() alive
    running=" $(jobs -rp | tr '\n' ' ') "
    for pid; do [[ $running == *" $pid "* ]] && ours+=("$pid"); done
    [ ${#ours[@]} -gt 0 ] || return 0
    kill "${ours[@]}" 2>/dev/null
    for _ in $(seq 50); do
        alive=
        for pid in "${ours[@]}"; do
            # A zombie has ended; only the wait below removes it.
            if kill -0 "$pid" 2>/dev/null &&
                [ "$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)" != Z ]; then
                alive=1
            fi
        done
        [ -z "$alive" ] && break
        sleep 0.1
    done
    kill -KILL "${ours[@]}" 2>/dev/null
    { wait "${ours[@]}"; } 2>/dev/null
    return 0
}

stop_servers() {
    # Whatever the caller's options: every step runs.
    set +e
    local server64=${LINKWART_WINESERVER:-/usr/lib/wine/wineserver}
    local server32=${LINKWART_WINESERVER32:-/usr/lib/wine/wineserver32}
    stop_processes ${keepers[@]+"${keepers[@]}"}
    # -k ends every process left in the prefix, then the server.
    if [ -n "${LINKWART_WINEPREFIX:-}" ] && [ -x "$server64" ]; then
        WINEPREFIX=$LINKWART_WINEPREFIX "$server64" -k >/dev/null 2>&1
    fi
    if [ -n "${LINKWART_WINEPREFIX32:-}" ] && [ -x "$server32" ]; then
        WINEPREFIX=$LINKWART_WINEPREFIX32 "$server32" -k >/dev/null 2>&1
    fi
    stop_processes ${xvfb_pid:-} ${xvfb32_pid:-}
    return 0
    # Nothing it says matters, and a busy machine makes Debian's bash warn
    # now and then of a child it had reaped itself ("wait_for: No record of
    # process").
} 2>/dev/null

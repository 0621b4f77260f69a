#!/usr/bin/env bash
# Installs the Debian package into a scratch root as dpkg installs it on a
# user's machine, and checks what the user gets: the program, its menu entry
# and icons, the capability the postinst gives the program (permitted on the
# file; gone from the process before its window exists, even for a plugin the
# user's environment makes it load), and a green echo check for a user who is
# not root. The checks that send run in a network namespace of
# their own, where they set net.ipv4.ping_group_range as they need it; the
# host's setting is never touched. They send to 127.0.0.1, and to
# 198.18.0.99 on a link inside that namespace, only.
#
#   install_test.sh package <CPackConfig.cmake> <scratch>   (the fixture)
#   install_test.sh contents <scratch> <version>
#   install_test.sh desktop-entry <scratch>
#   install_test.sh postinst <scratch>
#   install_test.sh echo-as-nobody <scratch> <echo_as_user program>
#   install_test.sh window-as-nobody <scratch>
#   install_test.sh plugin-as-nobody <scratch> <style plugin>
#   install_test.sh hardening <scratch> yes|no   (no: the build is not hardened)
#   install_test.sh lintian <scratch> yes|no
#   install_test.sh appstream <scratch>
#
# Exit status 77: skipped, with the reason on the output.
set -euo pipefail
umask 022

failures=0
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
finish() {
    [ "$failures" -eq 0 ] && echo "passed" && exit 0
    exit 1
}
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
}
need_root() {
    [ "$(id -u)" -eq 0 ] || skip "needs root: $*"
}
need_installed() {
    [ -f "$scratch/installed-by" ] || skip "no package in $scratch (see the test install.package.<build folder>)"
    deb=$scratch/linkwart.deb
    root=$scratch/root
}
need_dpkg_install() {
    [ "$(cat "$scratch/installed-by")" = dpkg ] ||
        skip "the package was only unpacked, not installed by dpkg, so its postinst never ran"
}

# The unprivileged user: no groups, no capabilities but those of the file run.
as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
}
nobody_can_reach() {
    as_nobody test -x "$1" || skip "user nobody cannot reach $1 (a parent folder is closed)"
}
# The file capabilities of $1 as getcap words them ("" for none).
capabilities_of() {
    local line
    line=$(getcap "$1")
    echo "${line#"$1" }"
}
readonly PACKAGED_CAPABILITIES=cap_net_raw=p
readonly METAINFO=invalid.linkwart.Linkwart.metainfo.xml

# Runs this script again with the given command in a network namespace of its
# own: loopback up, and net.ipv4.ping_group_range (per namespace) set to
# Debian's default "1 0", which admits no group to ping sockets, so only a raw
# socket, and with it the capability, lets an ordinary user's echo through.
# The mount namespace is its own too, for the display's folders (start_display).
in_private_network() {
    need_tools unshare ip
    exec unshare --net --mount -- "$0" "$@"
}
set_up_private_network() {
    [ "$(readlink /proc/self/ns/net)" != "$(readlink /proc/1/ns/net)" ] ||
        skip "not in a network namespace of its own"
    ip link set lo up
    set_ping_group_range "1 0"
}
set_ping_group_range() {
    echo "$1" >/proc/sys/net/ipv4/ping_group_range
}

# ---------------------------------------------------------------------------

make_package() {
    local config=$1
    # Never leave an older package for the checks to find.
    rm -rf "$scratch"
    need_tools cpack dpkg dpkg-deb dpkg-shlibdeps
    mkdir -p "$scratch"
    if ! cpack --config "$config" -G DEB -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
        cat "$scratch/cpack.log"
        fail "cpack could not make the package"
        finish
    fi
    local debs
    mapfile -t debs < <(find "$scratch/cpack" -maxdepth 1 -name '*.deb')
    [ ${#debs[@]} -eq 1 ] || {
        fail "cpack made ${#debs[@]} packages: ${debs[*]}"
        finish
    }
    echo "package: ${debs[0]}"
    ln -s "${debs[0]}" "$scratch/linkwart.deb"
    dpkg-deb -e "${debs[0]}" "$scratch/control"

    root=$scratch/root
    if [ "$(id -u)" -eq 0 ]; then
        # A real install into an empty root. The maintainer scripts run here,
        # not in a chroot (the root has no shell), with DPKG_ROOT set; the
        # libraries the package depends on are on this machine, not in the
        # root.
        mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
        touch "$root/var/lib/dpkg/status"
        if ! dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends \
            -i "${debs[0]}" >"$scratch/dpkg.log" 2>&1; then
            cat "$scratch/dpkg.log"
            fail "dpkg could not install the package"
            finish
        fi
        # All but the complaints about the dependencies this root lacks.
        grep -v -e 'depends on' -e 'is not installed' -e 'configuring anyway' "$scratch/dpkg.log" || true
        echo dpkg >"$scratch/installed-by"
    else
        echo "not root: unpacking only; the postinst does not run"
        dpkg-deb -x "${debs[0]}" "$root"
        echo dpkg-deb >"$scratch/installed-by"
    fi
    finish
}

check_contents() {
    local version=$1
    need_installed
    need_tools dpkg-deb dpkg-query file

    # Everything the package installs, and nothing else (no headers, static
    # libraries or test programs slipping in through someone's install rule).
    local expected=(
        usr/bin/linkwart
        usr/bin/linkwart-check
        usr/bin/linkwart-device
        usr/share/applications/linkwart.desktop
        usr/share/doc/linkwart/changelog.gz
        usr/share/doc/linkwart/copyright
        usr/share/icons/hicolor/128x128/apps/linkwart.png
        usr/share/icons/hicolor/32x32/apps/linkwart.png
        usr/share/icons/hicolor/64x64/apps/linkwart.png
        usr/share/man/man1/linkwart-check.1.gz
        usr/share/man/man1/linkwart-device.1.gz
        usr/share/man/man1/linkwart.1.gz
        "usr/share/metainfo/$METAINFO"
    )
    local listing
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
    if ! diff -u <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(echo "$listing"); then
        fail "the package's files differ from the list above (- expected, + packaged)"
    fi

    [ "$(dpkg-deb -f "$deb" Package)" = linkwart ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
        fail "version $(dpkg-deb -f "$deb" Version), the project's is $version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "architecture $(dpkg-deb -f "$deb" Architecture)"
    [ "$(dpkg-deb -f "$deb" Section)" = net ] || fail "section $(dpkg-deb -f "$deb" Section)"

    # The libraries come from dpkg-shlibdeps, so the Qt, C and capability
    # libraries are there without anyone listing them; setcap is there for
    # the postinst.
    local depends recommends names name
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for name in libc6 libqt6widgets6 libcap2 libcap2-bin; do
        grep -qE "(^|, )$name( |,|$)" <<<"$depends" || fail "Depends lacks $name"
    done
    recommends=$(dpkg-deb -f "$deb" Recommends)
    grep -qE "(^|, )ieee-data( |,|$)" <<<"$recommends" || fail "Recommends lacks ieee-data"
    # Every dependency is a package this machine has, so the package installs
    # here with apt (versions are dpkg-shlibdeps' minimums of what we linked).
    names=$(sed -e 's/ *([^)]*)//g' -e 's/ *|[^,]*//g' -e 's/, */\n/g' <<<"$depends")
    while read -r name; do
        dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' ||
            fail "dependency $name is not installed on this machine"
    done <<<"$names"

    local program
    for program in "$root/usr/bin/linkwart" "$root/usr/bin/linkwart-check" "$root/usr/bin/linkwart-device"; do
        [ -x "$program" ] || fail "$program is not executable"
        file -b "$program" | grep -q '^ELF.*executable' || fail "$program: $(file -b "$program")"
    done
    local size
    for size in 32x32 64x64 128x128; do
        local icon=$root/usr/share/icons/hicolor/$size/apps/linkwart.png
        file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," ||
            fail "$icon is not a $size PNG: $(file -b "$icon")"
    done
    finish
}

check_desktop_entry() {
    need_installed
    need_tools desktop-file-validate
    local entry=$root/usr/share/applications/linkwart.desktop
    [ -f "$entry" ] || {
        fail "no menu entry at $entry"
        finish
    }
    local report
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $entry"
    [ -z "$report" ] || fail "desktop-file-validate: $report"

    value() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
    # Exec names a program the package installs on the PATH.
    local exec program
    exec=$(value Exec)
    program=${exec%% *}
    case $program in
        /*) program=$root$program ;;
        *) program=$root/usr/bin/$program ;;
    esac
    [ -x "$program" ] || fail "Exec=$exec: no program $program in the package"
    # Icon is a theme name (no path, no extension) found in hicolor, the
    # theme every desktop falls back to.
    local icon
    icon=$(value Icon)
    [[ $icon != */* && $icon != *.* ]] || fail "Icon=$icon is not a theme icon name"
    [ -f "$root/usr/share/icons/hicolor/32x32/apps/$icon.png" ] ||
        fail "Icon=$icon: not in the package's hicolor icons"
    # The menus file it under "Netzwerk" (Internet on some desktops).
    [[ ";$(value Categories);" == *";Network;"* ]] || fail "Categories=$(value Categories) lacks Network"
    finish
}

expect_fallback() {
    local name=$1 status=$2 output=$3
    echo "$name: status $status: $output"
    [ "$status" -eq 0 ] || fail "$name: the postinst failed (status $status)"
    grep -q 'cap_net_raw' <<<"$output" || fail "$name: the postinst did not say why"
}

check_postinst() {
    need_root "setting file capabilities"
    need_installed
    need_dpkg_install
    need_tools setcap getcap unshare mount
    local postinst=$scratch/control/postinst
    local program=$root/usr/bin/linkwart

    local capabilities installed
    # Both programs that send the echo hold the capability, the same way.
    for installed in "$program" "$root/usr/bin/linkwart-check"; do
        capabilities=$(capabilities_of "$installed")
        echo "installed: getcap: $(getcap "$installed")"
        [ "$capabilities" = "$PACKAGED_CAPABILITIES" ] ||
            fail "dpkg's run of the postinst gave $installed '$capabilities', not $PACKAGED_CAPABILITIES"
    done

    # An upgrade from a package that gave the capability effective as well.
    local upgraded=$scratch/upgraded
    rm -rf "$upgraded"
    mkdir -p "$upgraded/usr/bin"
    cp "$program" "$upgraded/usr/bin/linkwart"
    setcap cap_net_raw+ep "$upgraded/usr/bin/linkwart"
    DPKG_ROOT=$upgraded "$postinst" configure
    capabilities=$(capabilities_of "$upgraded/usr/bin/linkwart")
    echo "upgraded from cap_net_raw=ep: $capabilities"
    [ "$capabilities" = "$PACKAGED_CAPABILITIES" ] ||
        fail "after an upgrade the program has '$capabilities', not $PACKAGED_CAPABILITIES"
    rm -rf "$upgraded"

    # Where the capability cannot be set, the install still succeeds and says
    # why the ping check may fail.
    local target=$scratch/fallback output status
    rm -rf "$target"
    mkdir -p "$target"
    set +e
    # A file system that keeps no capabilities: ramfs, mounted privately.
    # shellcheck disable=SC2016 # the inner shell expands them
    output=$(unshare --mount sh -c '
        mount -t ramfs ramfs "$1" && mkdir -p "$1/usr/bin" && cp "$2" "$1/usr/bin/linkwart" &&
            DPKG_ROOT=$1 "$3" configure && ! getcap "$1/usr/bin/linkwart" | grep -q cap_' \
        _ "$target" "$program" "$postinst" 2>&1)
    status=$?
    set -e
    expect_fallback "a file system without capabilities" "$status" "$output"

    mkdir -p "$target/usr/bin"
    cp "$program" "$target/usr/bin/linkwart"
    set +e
    output=$(DPKG_ROOT=$target PATH=/nonexistent /bin/sh "$postinst" configure 2>&1)
    status=$?
    set -e
    expect_fallback "no setcap on the PATH" "$status" "$output"
    rm -rf "$scratch/fallback"
    finish
}

check_echo_as_nobody() {
    local echo_program=$1
    need_root "switching to user nobody, setting file capabilities, a network namespace"
    need_installed
    need_tools setpriv setcap getcap
    in_private_network echo-as-nobody-here "$scratch" "$echo_program"
}

# Whether the status lines in $1 show no capability at all.
holds_no_capability() {
    local set
    for set in CapInh CapPrm CapEff; do
        grep -qE "^$set:[[:space:]]+0{16}\$" <<<"$1" || return 1
    done
}

check_echo_as_nobody_here() {
    local echo_program=$1
    set_up_private_network
    # The test program stands where the postinst expects the program, so the
    # package's own postinst gives it its capability.
    local probe=$scratch/probe
    rm -rf "$probe"
    mkdir -p "$probe/usr/bin"
    cp "$echo_program" "$probe/usr/bin/linkwart"
    local program=$probe/usr/bin/linkwart
    nobody_can_reach "$program"

    local output status
    set +e
    output=$(as_nobody "$program")
    status=$?
    set -e
    echo "as nobody, without the capability, ping_group_range \"1 0\":"$'\n'"$output"
    # EPERM: the lack of permission the window names with its remedies.
    if [ "$status" -eq 0 ] || ! grep -q '^socket: none' <<<"$output" ||
        ! grep -qx 'error: EPERM' <<<"$output"; then
        fail "without the capability nobody should get no ICMP socket, for lack of permission (EPERM)"
    fi

    DPKG_ROOT=$probe "$scratch/control/postinst" configure
    echo "after the postinst: $(getcap "$program")"
    [ "$(capabilities_of "$program")" = "$PACKAGED_CAPABILITIES" ] ||
        fail "the postinst did not give the program $PACKAGED_CAPABILITIES"

    set +e
    output=$(as_nobody "$program")
    status=$?
    set -e
    echo "as nobody, with the capability:"$'\n'"$output"
    [ "$status" -eq 0 ] || fail "the echo to 127.0.0.1 was not answered"
    grep -q '^socket: raw' <<<"$output" || fail "expected the echo over a raw socket"
    holds_no_capability "$output" ||
        fail "the capability was not dropped after the raw socket was opened"

    # Where ping_group_range admits the user, the ping socket serves and the
    # capability stays unused.
    set_ping_group_range "0 2147483647"
    set +e
    output=$(as_nobody "$program")
    status=$?
    set -e
    echo "as nobody, ping_group_range admitting everyone:"$'\n'"$output"
    [ "$status" -eq 0 ] || fail "the echo to 127.0.0.1 over a ping socket was not answered"
    grep -q '^socket: datagram' <<<"$output" || fail "expected the echo over a ping socket"
    holds_no_capability "$output" || fail "a capability left with a ping socket"
    finish
}

# ---------------------------------------------------------------------------
# The package as Debian's own tools check it.

# hardening-check on each installed program: stack protector, fortified
# functions, read-only relocations and immediate binding. $1 tells whether
# the build has the hardening flags (a Debug or sanitizer build has not).
check_hardening() {
    local hardened=$1
    [ "$hardened" = yes ] || skip "this build is not made with the hardening flags (see the preset \"hardened\")"
    need_installed
    need_tools hardening-check
    local program report feature
    for program in "$root/usr/bin/linkwart" "$root/usr/bin/linkwart-check" "$root/usr/bin/linkwart-device"; do
        report=$(hardening-check "$program" 2>&1) || true
        echo "$report"
        for feature in "Stack protected" "Fortify Source functions" "Read-only relocations" \
            "Immediate binding"; do
            grep -qE "^ $feature: yes\b" <<<"$report" ||
                fail "$(basename "$program"): $(grep "^ $feature:" <<<"$report" || echo "$feature: not reported")"
        done
    done
    finish
}

# lintian on the package: no error and no warning. Only for a package built
# as the shipped one is ($1 yes): a sanitizer build's is never given to users.
check_lintian() {
    [ "$1" = yes ] || skip "this build is not made with the shipped program's flags (see the preset \"hardened\")"
    need_installed
    need_tools lintian
    local report status
    set +e
    report=$(lintian --no-cfg --fail-on none "$deb" 2>&1)
    status=$?
    set -e
    echo "lintian (status $status):"$'\n'"${report:-no findings}"
    [ "$status" -eq 0 ] || fail "lintian did not run"
    ! grep -qE '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"
    finish
}

# appstreamcli on the installed metadata: valid, without looking anything up
# on the network.
check_appstream() {
    need_installed
    need_tools appstreamcli
    local metainfo=$root/usr/share/metainfo/$METAINFO report status
    [ -f "$metainfo" ] || {
        fail "no AppStream metadata at $metainfo"
        finish
    }
    set +e
    report=$(appstreamcli validate --no-net "$metainfo" 2>&1)
    status=$?
    set -e
    echo "$report"
    [ "$status" -eq 0 ] || fail "appstreamcli validate: status $status"
    ! grep -q '^E: ' <<<"$report" || fail "appstreamcli validate reports errors"
    # The component names the menu entry the package installs.
    local launchable
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ -f "$root/usr/share/applications/$launchable" ] ||
        fail "the metadata launches '$launchable', which the package does not install"
    finish
}

# ---------------------------------------------------------------------------
# The installed program's own window, run by nobody on a private X server:
# type an address, press "Starten", read the lamps off the screen, and watch
# the effective capabilities of each of its threads all along.

# Client-area positions of the controls, from the window's layout.
readonly EDIT1_CENTRE=(140 42)
readonly BUTTON1_CENTRE=(120 296)
readonly ALED1_BODY=(155 159)
readonly ALED4_BODY=(155 231)
readonly LAMP_OFF=C0C0C0 LAMP_GREEN=00FF00 LAMP_RED=FF0000
readonly NO_CAPABILITIES=0000000000000000
# On a link inside the namespace, with nothing behind it: the echo waits.
readonly SILENT_ADDRESS=198.18.0.99

xvfb_pid='' app_pid='' watcher_pid=''
stop_process() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
# shellcheck disable=SC2317 # called by the EXIT trap
stop_window_processes() {
    stop_process "$watcher_pid"
    stop_process "$app_pid"
    stop_process "$xvfb_pid"
    watcher_pid='' app_pid='' xvfb_pid=''
}

start_display() {
    # In a network namespace of its own Xvfb always finds display :0 free, as
    # do the other tests' displays in theirs; its socket file and compiled
    # keymap are named after that number, so both get folders of this test's
    # own, in its own mount namespace. Shared, one display replaced another's
    # socket or keymap and the program found no display.
    [ "$(readlink /proc/self/ns/mnt)" != "$(readlink /proc/1/ns/mnt)" ] ||
        fail "not in a mount namespace of its own"
    mkdir -p /tmp/.X11-unix /var/lib/xkb
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix || fail "cannot mount a folder of its own for X"
    mount -t tmpfs tmpfs /var/lib/xkb || fail "cannot mount a folder of its own for X"
    # Xvfb picks a free display and names it when it accepts clients.
    # -noreset: it stays as it is between the runs; the reset it makes when
    # its last client leaves now and then refused the next run's program.
    : >"$scratch/display"
    Xvfb -displayfd 3 -noreset -screen 0 640x480x24 -nolisten tcp -ac 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$scratch/display" ] && break
        sleep 0.1
    done
    [ -s "$scratch/display" ] || {
        cat "$scratch/xvfb.log"
        fail "Xvfb did not start"
        finish
    }
    DISPLAY=:$(cat "$scratch/display")
    export DISPLAY
}

lamp_colour() {
    local shot=$1 x=$2 y=$3
    convert "$shot" -crop "1x1+$x+$y" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tr -d '#'
}

# The effective capabilities of every thread of process $1, one per line.
effective_capabilities() {
    local status key value
    for status in /proc/"$1"/task/*/status; do
        while read -r key value; do
            [ "$key" = CapEff: ] && echo "$value" && break
        done <"$status" 2>/dev/null || true
    done
}

# Reads them over and over until stopped; on TERM writes to $2 how many
# readings it made and each value read that was not empty.
watch_effective_capabilities() {
    local pid=$1 out=$2 readings=0 held=()
    # shellcheck disable=SC2317 # called by the TERM trap
    report() {
        echo "$readings $(printf '%s\n' "${held[@]}" | sort -u | tr '\n' ' ')" >"$out"
        exit 0
    }
    trap report TERM
    while [ -d "/proc/$pid" ]; do
        local value
        while read -r value; do
            readings=$((readings + 1))
            [ "$value" = "$NO_CAPABILITIES" ] || held+=("$value")
        done < <(effective_capabilities "$pid")
        sleep 0.02
    done
    report
}

# Runs one check of address $3 in the window of $1 (as nobody), with the
# environment variables NAME=VALUE that follow, and sets:
#   lamps          colours of ALed1 and ALed4 once the echo lamp has its verdict
#   window_class   the window's WM_CLASS
#   idle_status    the CapInh, CapPrm and CapEff lines of the waiting window, before the run
#   idle_held      effective capabilities of any of its threads then (empty: none)
#   run_readings   how many readings of every thread's CapEff were made during the run
#   run_held       the ones that were not empty
#   alive          "yes" when the program still ran after its verdict
run_window() {
    local program=$1 log=$2 address=$3
    shift 3
    lamps="no window" window_class='' idle_status='' idle_held='' run_readings=0 run_held=''
    alive=no
    env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME=/nonexistent "$@" \
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$program" >"$log" 2>&1 &
    app_pid=$!
    # Searched again and again rather than with --sync, which gives up when a
    # window it lists (the last run's, say) goes away while it looks.
    local window=''
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Linkwarter$' 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        cat "$log"
        stop_process "$app_pid"
        app_pid=
        return 0
    fi
    window_class=$(xprop -id "$window" WM_CLASS | cut -d= -f2)
    # Idle: after the interface scan the window makes a second after it opens.
    sleep 1.5
    idle_status=$(grep -E '^Cap(Inh|Prm|Eff):' "/proc/$app_pid/status" | tr '\t' ' ')
    idle_held=$(effective_capabilities "$app_pid" | grep -vx "$NO_CAPABILITIES" || true)

    watch_effective_capabilities "$app_pid" "$scratch/watched" &
    watcher_pid=$!
    xdotool mousemove --window "$window" "${EDIT1_CENTRE[@]}" click 1
    xdotool type --delay 20 "$address"
    xdotool mousemove --window "$window" "${BUTTON1_CENTRE[@]}" click 1
    local shot=$scratch/window.png aled1=$LAMP_OFF aled4=$LAMP_OFF
    for _ in $(seq 40); do
        sleep 0.25
        xwd -id "$window" -silent | convert xwd:- "$shot"
        aled1=$(lamp_colour "$shot" "${ALED1_BODY[@]}")
        aled4=$(lamp_colour "$shot" "${ALED4_BODY[@]}")
        [ "$aled4" != "$LAMP_OFF" ] && break
    done
    stop_process "$watcher_pid"
    watcher_pid=
    read -r run_readings run_held <"$scratch/watched" || true
    run_held=${run_held% }
    kill -0 "$app_pid" 2>/dev/null && alive=yes
    stop_process "$app_pid"
    app_pid=
    lamps="$aled1 $aled4"
}

# Checks what run_window saw of the capabilities; $1 names the run.
expect_no_effective_capability() {
    local name=$1
    echo "$name: idle: $(tr '\n' ' ' <<<"$idle_status")"
    echo "$name: during the run: $run_readings readings of every thread's CapEff," \
        "not empty: ${run_held:-none}"
    grep -qE "^CapEff: +$NO_CAPABILITIES$" <<<"$idle_status" ||
        fail "$name: the waiting window holds an effective capability"
    [ -z "$idle_held" ] || fail "$name: a thread of the waiting window holds $idle_held"
    [ "$run_readings" -gt 0 ] || fail "$name: no reading was made during the run"
    [ -z "$run_held" ] || fail "$name: effective capabilities during the run: $run_held"
}

check_window_as_nobody() {
    need_root "switching to user nobody, a network namespace"
    need_installed
    need_dpkg_install
    need_tools setpriv getcap setcap Xvfb xdotool xwd xprop convert timeout
    in_private_network window-as-nobody-here "$scratch"
}

check_window_as_nobody_here() {
    set_up_private_network
    # A link with an address and nothing behind it, for a run that waits.
    ip link add lwa type veth peer name lwb
    ip addr add 198.18.0.1/24 dev lwa
    ip link set lwa up
    ip link set lwb up

    local program=$root/usr/bin/linkwart
    nobody_can_reach "$program"
    echo "getcap: $(getcap "$program")"
    [ "$(capabilities_of "$program")" = "$PACKAGED_CAPABILITIES" ] ||
        fail "the installed program lacks $PACKAGED_CAPABILITIES"
    trap stop_window_processes EXIT
    start_display

    run_window "$program" "$scratch/window.log" 127.0.0.1
    echo "installed program as nobody, 127.0.0.1: ALed1 ALed4 = $lamps"
    [ "$lamps" = "$LAMP_GREEN $LAMP_GREEN" ] ||
        fail "expected the sockets lamp and the echo lamp green (${LAMP_GREEN})"
    cp "$scratch/window.png" "$scratch/window-installed.png"
    # The window belongs to its menu entry: desktops match them by WM_CLASS.
    [[ $window_class == *'"linkwart"'* ]] ||
        fail "the window's WM_CLASS$window_class does not name linkwart.desktop"
    expect_no_effective_capability "installed program"
    # The file's capability served the echo, and the waiting window no longer
    # holds it in any set.
    holds_no_capability "$idle_status" ||
        fail "the waiting window holds a capability: $(tr "\n" " " <<<"$idle_status")"

    # A run that waits out the echo: the capabilities are read all through it.
    run_window "$program" "$scratch/window-silent.log" "$SILENT_ADDRESS"
    echo "installed program as nobody, $SILENT_ADDRESS: ALed1 ALed4 = $lamps"
    [ "$lamps" = "$LAMP_GREEN $LAMP_RED" ] ||
        fail "expected the echo lamp red after the wait for $SILENT_ADDRESS"
    expect_no_effective_capability "a run that waits"

    # An older package gave the capability effective: the program drops it
    # at start and still has its echo.
    mkdir -p "$scratch/older"
    cp "$program" "$scratch/older/linkwart"
    setcap cap_net_raw+ep "$scratch/older/linkwart"
    run_window "$scratch/older/linkwart" "$scratch/window-older.log" 127.0.0.1
    echo "the program with cap_net_raw=ep: ALed1 ALed4 = $lamps"
    [ "$lamps" = "$LAMP_GREEN $LAMP_GREEN" ] ||
        fail "with cap_net_raw=ep the echo lamp should be green (${LAMP_GREEN})"
    expect_no_effective_capability "cap_net_raw=ep"
    holds_no_capability "$idle_status" ||
        fail "cap_net_raw=ep: the waiting window holds a capability: $(tr "\n" " " <<<"$idle_status")"

    # The same program without the capability shows what it adds: the echo
    # lamp turns red, and the program goes on.
    mkdir -p "$scratch/nocap"
    cp "$program" "$scratch/nocap/linkwart"
    run_window "$scratch/nocap/linkwart" "$scratch/window-nocap.log" 127.0.0.1
    echo "the same program without the capability: ALed1 ALed4 = $lamps, running: $alive"
    [ "$lamps" = "$LAMP_GREEN $LAMP_RED" ] ||
        fail "without the capability the echo lamp should be red (${LAMP_RED})"
    [ "$alive" = yes ] || {
        cat "$scratch/window-nocap.log"
        fail "without the capability the program did not survive its run"
    }
    finish
}

# A style plugin named by QT_PLUGIN_PATH and QT_STYLE_OVERRIDE, which any
# user may set, is loaded into the installed program and tries what an
# attacker would. Once with ping sockets allowed and once not: each attempt
# fails, the echo lamp is green all the same, and the waiting window holds no
# capability.
readonly ATTACK_STYLE=linkwartattack
readonly ATTACKS=("raise CAP_NET_RAW" "AF_PACKET socket" "raw ICMP socket")

check_plugin_as_nobody() {
    need_root "switching to user nobody, a network namespace"
    need_installed
    need_dpkg_install
    need_tools setpriv getcap Xvfb xdotool xwd xprop convert
    in_private_network plugin-as-nobody-here "$scratch" "$1"
}

check_plugin_as_nobody_here() {
    local plugin=$1
    set_up_private_network
    local program=$root/usr/bin/linkwart
    nobody_can_reach "$program"
    [ "$(capabilities_of "$program")" = "$PACKAGED_CAPABILITIES" ] ||
        fail "the installed program lacks $PACKAGED_CAPABILITIES"
    local plugins=$scratch/attacker/plugins
    rm -rf "$scratch/attacker"
    mkdir -p "$plugins/styles"
    cp "$plugin" "$plugins/styles/"
    as_nobody test -r "$plugins/styles/$(basename "$plugin")" ||
        skip "user nobody cannot read the plugin in $plugins"
    trap stop_window_processes EXIT
    start_display

    local range log attempt
    for range in "1 0" "0 2147483647"; do
        set_ping_group_range "$range"
        log=$scratch/plugin-${range// /-}.log
        run_window "$program" "$log" 127.0.0.1 \
            QT_PLUGIN_PATH="$plugins" QT_STYLE_OVERRIDE="$ATTACK_STYLE"
        echo "ping_group_range \"$range\": ALed1 ALed4 = $lamps"
        grep '^attack:' "$log" || true
        for attempt in "${ATTACKS[@]}"; do
            grep -q "^attack: $attempt: refused" "$log" ||
                fail "ping_group_range \"$range\": the plugin's $attempt was not refused"
        done
        ! grep -q ': got it$' "$log" || fail "ping_group_range \"$range\": the plugin got a privilege"
        [ "$lamps" = "$LAMP_GREEN $LAMP_GREEN" ] ||
            fail "ping_group_range \"$range\": expected the echo lamp green with the plugin loaded"
        echo "ping_group_range \"$range\": idle: $(tr '\n' ' ' <<<"$idle_status")"
        holds_no_capability "$idle_status" ||
            fail "ping_group_range \"$range\": the window holds a capability: $(tr "\n" " " <<<"$idle_status")"
    done
    finish
}

# ---------------------------------------------------------------------------

command=${1:-}
case $command in
    package)
        scratch=$3
        make_package "$2"
        ;;
    contents)
        scratch=$2
        check_contents "$3"
        ;;
    desktop-entry)
        scratch=$2
        check_desktop_entry
        ;;
    postinst)
        scratch=$2
        check_postinst
        ;;
    echo-as-nobody)
        scratch=$2
        check_echo_as_nobody "$3"
        ;;
    echo-as-nobody-here)  # in its own network namespace
        scratch=$2
        need_installed
        check_echo_as_nobody_here "$3"
        ;;
    window-as-nobody)
        scratch=$2
        check_window_as_nobody
        ;;
    window-as-nobody-here)  # in its own network namespace
        scratch=$2
        need_installed
        check_window_as_nobody_here
        ;;
    hardening)
        scratch=$2
        check_hardening "$3"
        ;;
    lintian)
        scratch=$2
        check_lintian "$3"
        ;;
    appstream)
        scratch=$2
        check_appstream
        ;;
    plugin-as-nobody)
        scratch=$2
        check_plugin_as_nobody "$3"
        ;;
    plugin-as-nobody-here)  # in its own network namespace
        scratch=$2
        need_installed
        check_plugin_as_nobody_here "$3"
        ;;
    *)
        echo "usage: $0 package|contents|desktop-entry|postinst|echo-as-nobody|window-as-nobody|plugin-as-nobody|hardening|lintian|appstream ..." >&2
        exit 2
        ;;
esac

#!/usr/bin/python3
"""linkwart-check -p in network namespaces of the test's own: what the PC's
side of the way tells about each outage. The same cases run the Linux
program and the Windows program under Wine.

  outage_causes_test.py --program P --device D [--runner WINE-RUNNER]
                        [--only CASE ...]

Needs root and ip netns; skips with exit code 77 otherwise. Everything is
sent inside the namespaces it makes, in 198.18.0.0/15.

Each case: the PC's namespace P runs the Dauertest (1 s, 12 cycles) to a
device whose simulator runs in its own namespace; about 3 s in, the case
breaks something for 5 s, then mends it.
  link     the peer end of P's veth goes down: P's interface loses its carrier
  address  the device's address is removed from its namespace: ARP unanswered
  router   the device sits behind a router R that drops its traffic while it
           still answers P's echo; P's outgoing packets are counted (nftables)
  service  the simulator stops while the device still answers ping
  conflict a second namespace C on the same bridge holds the device's
           address with another MAC; C and D each send P an ARP request now
           and then
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from namespaces import Failures, Namespaces, Processes, start_wine

SKIP = 77
CYCLES = 12
BREAK_AT = 3.0
BREAK_FOR = 5.0
CASES = ["link", "address", "router", "service", "conflict"]
# The neighbour entry's timers of P's link, short: the kernel asks again
# within the outage rather than trusting an entry confirmed 30 s ago. The
# reading of the entry is the same whatever the timers.
NEIGH_FAST = {"base_reachable_time_ms": "1000", "delay_first_probe_time": "1",
              "retrans_time_ms": "300", "ucast_solicit": "2", "mcast_solicit": "2"}


def run_check(command, env, address, on_start):
    """Runs the Dauertest; on_start(t0) is called in a thread once it runs."""
    arguments = ["-H", address, "-p", str(CYCLES), "--interval", "1", "--json"]
    process = subprocess.Popen(command + arguments, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    broken = []

    def guarded(t0):
        try:
            on_start(t0)
        except Exception as error:  # the case's setup failed: say so
            broken.append(error)

    breaker = threading.Thread(target=guarded, args=(time.monotonic(),))
    breaker.start()
    out, err = process.communicate(timeout=CYCLES * 3 + 120)
    breaker.join()
    if broken:
        raise broken[0]
    errors = "".join(line for line in err.decode("utf-8", "replace").splitlines(keepends=True)
                     if not line.startswith("wine: "))
    return process.returncode, out.decode("utf-8").replace("\r\n", "\n"), errors


def at(t0, offset):
    delay = t0 + offset - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def document_of(name, failures, status, out, err):
    try:
        document = json.loads(out)
        return document["runs"][0]
    except (ValueError, KeyError, IndexError) as error:
        failures.check(False, "%s: no JSON document (%s), exit %d\n%s%s" %
                       (name, error, status, out, err))
        return None


def outages_of(run, probe):
    return [o for o in run.get("outages", []) if o.get("probe") == probe]


def direct_link(spaces, tag_address, fast_neighbours=True):
    """P (…1/24, p0) and D (…10/24, d0) on one veth pair."""
    spaces.add("p")
    spaces.add("d")
    spaces.pair("p", "p0", "d", "d0")
    spaces.ip("p", "addr", "add", tag_address + ".1/24", "dev", "p0")
    spaces.ip("d", "addr", "add", tag_address + ".10/24", "dev", "d0")
    if fast_neighbours:
        for name, value in NEIGH_FAST.items():
            spaces.sysctl("p", "net.ipv4.neigh.p0.%s=%s" % (name, value))
    spaces.wait_up("p", "p0")
    spaces.wait_up("d", "d0")


def one_case(case, args, failures, work, env):
    spaces = Namespaces("lwo" + case[:2])
    processes = Processes(work, env)
    subnet = {"link": "198.18.11", "address": "198.18.12", "router": "198.18.14",
              "service": "198.18.15", "conflict": "198.18.16"}[case]
    device = subnet + ".10"
    counted = None
    try:
        if case == "router":
            # P 198.18.13.1 — R 198.18.13.254 | 198.18.14.254 — D 198.18.14.10
            spaces.add("p")
            spaces.add("r")
            spaces.add("d")
            spaces.pair("p", "p0", "r", "r0")
            spaces.pair("r", "r1", "d", "d0")
            spaces.ip("p", "addr", "add", "198.18.13.1/24", "dev", "p0")
            spaces.ip("r", "addr", "add", "198.18.13.254/24", "dev", "r0")
            spaces.ip("r", "addr", "add", "198.18.14.254/24", "dev", "r1")
            spaces.ip("d", "addr", "add", device + "/24", "dev", "d0")
            spaces.ip("p", "route", "add", "198.18.14.0/24", "via", "198.18.13.254")
            spaces.ip("d", "route", "add", "default", "via", "198.18.14.254")
            spaces.sysctl("r", "net.ipv4.ip_forward=1")
            for role, link in (("p", "p0"), ("r", "r0"), ("r", "r1"), ("d", "d0")):
                spaces.wait_up(role, link)
            # What P sends, counted by kind; ARP is not IP and not counted.
            rules = (
                "table ip lwcount {\n"
                " counter echo_device {}\n counter query_device {}\n"
                " counter echo_gateway {}\n counter other {}\n"
                " chain out { type filter hook output priority 0;\n"
                "  ip daddr %s icmp type echo-request counter name echo_device accept\n"
                "  ip daddr %s udp dport 11080 counter name query_device accept\n"
                "  ip daddr 198.18.13.254 icmp type echo-request counter name echo_gateway accept\n"
                "  counter name other\n }\n}\n" % (device, device))
            subprocess.run(spaces.exec_prefix("p") + ["nft", "-f", "-"], input=rules.encode(),
                           check=True)
            counted = True
        elif case == "conflict":
            # One bridge in S holds P, D and C; C claims D's address.
            spaces.add("s")
            spaces.ip("s", "link", "add", "br0", "type", "bridge")
            spaces.ip("s", "link", "set", "br0", "type", "bridge", "forward_delay", "0")
            spaces.ip("s", "link", "set", "br0", "up")
            for role, link in (("p", "p0"), ("d", "d0"), ("c", "c0")):
                spaces.add(role)
                spaces.pair(role, link, "s", "s" + link)
                spaces.ip("s", "link", "set", "s" + link, "master", "br0")
            spaces.ip("p", "addr", "add", subnet + ".1/24", "dev", "p0")
            spaces.ip("d", "addr", "add", device + "/24", "dev", "d0")
            spaces.ip("c", "addr", "add", device + "/24", "dev", "c0")
            for role, link in (("p", "p0"), ("d", "d0"), ("c", "c0")):
                spaces.wait_up(role, link)
        else:
            direct_link(spaces, subnet)

        ready = os.path.join(work, case + ".port")
        simulator = spaces.exec_prefix("d") + [args.device, "--address", device,
                                               "--ready-file", ready]
        processes.start("device", simulator, ready)
        if case == "conflict":
            # C and D each ask P for its MAC every 4 s, 2 s apart, with the
            # device's address as theirs (broadcast ARP requests, on the
            # bridge only): each request tells P the asker's MAC for the
            # address, so P's entry holds each MAC for about 2 s in turn,
            # long enough for a program that reads the table once a cycle.
            for role, link in (("c", "c0"), ("d", "d0")):
                processes.start("claimer-" + role, spaces.exec_prefix(role) + [
                    "arping", "-q", "-b", "-I", link, "-s", device, "-i", "4", subnet + ".1"])
                time.sleep(2)

        command = spaces.exec_prefix("p") + ([args.runner] if args.runner else []) + [args.program]
        if args.runner:
            start_wine(spaces.exec_prefix("p"), args.runner, args.program, env)

        def breaker(t0):
            at(t0, BREAK_AT)
            if case == "link":
                spaces.ip("d", "link", "set", "d0", "down")
                at(t0, BREAK_AT + BREAK_FOR)
                spaces.ip("d", "link", "set", "d0", "up")
            elif case == "address":
                spaces.ip("d", "addr", "del", device + "/24", "dev", "d0")
                at(t0, BREAK_AT + BREAK_FOR)
                spaces.ip("d", "addr", "add", device + "/24", "dev", "d0")
                processes.stop("device")
                processes.start("device", simulator, ready)
            elif case == "router":
                subprocess.run(spaces.exec_prefix("r") + ["nft", "-f", "-"], check=True, input=(
                    "table ip lwdrop {\n chain forward_drop { type filter hook forward priority 0;\n"
                    "  ip daddr %s drop\n }\n}\n" % device).encode())
                at(t0, BREAK_AT + BREAK_FOR)
                spaces.run("r", "nft", "delete", "table", "ip", "lwdrop")
            elif case == "service":
                processes.stop("device")
                at(t0, BREAK_AT + BREAK_FOR)
                processes.start("device", simulator, ready)

        status, out, err = run_check(command, env, device, breaker)
        run = document_of(case, failures, status, out, err)
        if run is None:
            return
        controller = outages_of(run, "controller")
        events = run.get("events", [])
        what = "%s: outages %r, events %r" % (case, run.get("outages"), events)
        if case == "conflict":
            conflict = run.get("address_conflict") or {}
            macs = set(conflict.get("macs", []))
            expected = {spaces.mac("d", "d0"), spaces.mac("c", "c0")}
            failures.check(macs == expected,
                           "conflict: the warning names %r, not %r (%r)" % (macs, expected, conflict))
            failures.check(status >= 1 and run.get("state") in ("WARNING", "CRITICAL"),
                           "conflict: state %r, exit %d" % (run.get("state"), status))
            return
        failures.check(len(controller) == 1, what + ": not one controller outage")
        expected_cause = {"link": "pc_side", "address": "arp_unanswered",
                          "router": "beyond_gateway", "service": "service"}[case]
        if controller:
            failures.check(controller[0].get("cause") == expected_cause,
                           "%s: cause %r, not %r" % (case, controller[0].get("cause"), expected_cause))
            duration = controller[0].get("duration_ms", 0)
            failures.check(3000 <= duration <= 8000, "%s: lasted %d ms" % (case, duration))
        if case == "link":
            kinds = [e.get("kind") for e in events]
            failures.check(kinds.count("link_down") == 1 and kinds.count("link_up") == 1,
                           "link: events %r" % events)
        if case == "router":
            gateway = (run.get("probes") or {}).get("gateway") or {}
            failures.check(gateway.get("sent") == CYCLES and gateway.get("lost") == 0,
                           "router: the gateway's statistics %r" % gateway)
        if counted:
            listed = subprocess.run(spaces.exec_prefix("p") + ["nft", "-j", "list", "counters"],
                                    capture_output=True, text=True).stdout
            counts = {}
            for item in json.loads(listed)["nftables"]:
                if "counter" in item:
                    counts[item["counter"]["name"]] = item["counter"]["packets"]
            failures.check(counts.get("other") == 0 and counts.get("query_device") == CYCLES and
                           counts.get("echo_gateway") == CYCLES and
                           counts.get("echo_device") == CYCLES,
                           "router: P sent %r for %d cycles" % (counts, CYCLES))
    finally:
        processes.stop_all()
        if args.runner:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)
        spaces.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--runner")
    parser.add_argument("--only", nargs="*", choices=CASES)
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: making network namespaces needs root")
        return SKIP
    if not os.access(args.device, os.X_OK):
        print("skipped: no simulator at %s (build the linux preset first)" % args.device)
        return SKIP
    if not shutil.which("ip") or subprocess.run(["ip", "netns", "list"],
                                                capture_output=True).returncode != 0:
        print("skipped: no ip netns (iproute2)")
        return SKIP
    if not shutil.which("nft"):
        print("skipped: no nft (nftables)")
        return SKIP
    if not shutil.which("arping"):
        print("skipped: no arping (iputils-arping)")
        return SKIP

    work = tempfile.mkdtemp(prefix="linkwart-outage-test.")
    env = dict(os.environ)
    if args.runner:
        env["WINEPREFIX"] = os.path.join(work, "prefix")
        env["WINEDEBUG"] = "-all"
    failures = Failures()
    for case in args.only or CASES:
        one_case(case, args, failures, work, env)
    for message in failures.messages:
        print("FAILED:", message)
    if not failures.messages:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("logs in", work)
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())

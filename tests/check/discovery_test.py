#!/usr/bin/python3
"""linkwart-check --discover in network namespaces of the test's own: the
classes of the responders on one link, strangers that must not be listed,
and a /22 asked completely with a small neighbour table. The same cases run
the Linux program and the Windows program under Wine.

  discovery_test.py --program P --device D --schema S [--runner WINE-RUNNER]
                   [--window SEARCH-PROGRAM]

Needs root, ip netns; skips with exit code 77 otherwise. Everything is sent
inside the namespaces it makes, in 198.18.0.0/15; the searcher's namespace
has no interface but its own loopback and the test's veth.

The link: the searcher S (198.18.1.1/24) and a device namespace D with a
bridge holding the devices' addresses, and a namespace F on the same bridge
with 198.19.77.5/24 only and a default route on the link, whose simulator
listens on 0.0.0.0 and so answers the broadcast.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from namespaces import Failures, Namespaces, Processes, run_program, start_wine

SKIP = 77
NEIGH = "/proc/sys/net/ipv4/neigh/default/"
# A table of a quarter of the default size: the kernel frees entries for a
# new one only above gc_thresh2, so that goes down with gc_thresh3.
NEIGH_SMALL = {"gc_thresh3": "256", "gc_thresh2": "128"}
# The machine's own limits while they are lowered: a run killed meanwhile
# (a timeout, a stopped CI) cannot put them back, so the next run does, and
# the machine's searches never keep a table of a quarter of its size.
NEIGH_KEPT = "/run/linkwart-test-neighbour-limits.json"


def restore_neighbour_limits(limits):
    for name, value in limits.items():
        with open(NEIGH + name, "w") as limit:
            limit.write(value)
    try:
        os.unlink(NEIGH_KEPT)
    except FileNotFoundError:
        pass


def restore_limits_left_by_a_killed_run():
    try:
        with open(NEIGH_KEPT) as kept:
            limits = json.load(kept)
    except FileNotFoundError:
        return
    except (OSError, ValueError) as error:
        print("the neighbour limits kept in %s are unreadable (%s); removed" % (NEIGH_KEPT, error))
        os.unlink(NEIGH_KEPT)
        return
    print("neighbour limits left lowered by a stopped run put back: %r" % limits)
    restore_neighbour_limits(limits)

# address, simulator options (None: the address answers ARP, nothing
# listens), expected class
DEVICES = [
    ("198.18.1.10", [], "controller"),
    ("198.18.1.20", ["--reply", "3F01020304"], "other_reply"),
    ("198.18.1.30", None, "no_service"),
    ("198.18.1.40", ["--delay", "900"], "controller"),
]
FOREIGN = ("198.19.77.5", "foreign_subnet")
# Sends from an address of the subnet before the sweep asked it, and from
# the no_service host's address once it was asked, but from port 40000;
# both a controller's reply. Neither may be listed.
STRANGER_UNASKED = "198.18.1.250"
STRANGER_PORT = 40000

STRANGER = r"""
import socket, sys, time
first_log, late_log = sys.argv[1], sys.argv[2]
# Only what the simulators logged after these offsets: this search's queries.
start = {first_log: int(sys.argv[6]), late_log: int(sys.argv[7])}
def searcher_port(log):
    for _ in range(1200):
        for line in open(log).read()[start[log]:].splitlines():
            if line.startswith("query ") and " from " in line:
                return int(line.split(" from ")[1].split(":")[1])
        time.sleep(0.005)
    sys.exit("no query in " + log)
def send(source, target_port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    # IP_TRANSPARENT: send from an address no one here holds, so it
    # answers no ARP and is never listed for itself.
    s.setsockopt(socket.SOL_IP, 19, 1)
    s.bind(source)
    s.sendto(b"!ABCD", ("198.18.1.1", target_port))
    print("sent from %s:%d to port %d" % (source[0], source[1], target_port), flush=True)
send((sys.argv[3], 11080), searcher_port(first_log))
send((sys.argv[4], int(sys.argv[5])), searcher_port(late_log))
"""

# Counts the queries per address asked, on every address of the namespace.
COUNTER = r"""
import json, os, select, socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_IP, 8, 1)  # IP_PKTINFO: the address each query went to
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
s.bind(("0.0.0.0", 11080))
open(sys.argv[1] + ".partial", "w").write("ready\n")
os.rename(sys.argv[1] + ".partial", sys.argv[1])
counts = {}
while not os.path.exists(sys.argv[2]):
    if not select.select([s], [], [], 0.1)[0]:
        continue
    data, ancillary, _, _ = s.recvmsg(64, 256)
    for level, kind, value in ancillary:
        if level == socket.SOL_IP and kind == 8:
            to = socket.inet_ntoa(value[8:12])
            if data == b"\xf5":
                counts[to] = counts.get(to, 0) + 1
print(json.dumps(counts))
"""


def the_link(args, validator, failures, work, env):
    spaces = Namespaces("lwd")
    processes = Processes(work, env)
    try:
        spaces.add("s")
        spaces.add("d")
        spaces.add("f")
        spaces.ip("d", "link", "add", "br0", "type", "bridge")
        spaces.ip("d", "link", "set", "br0", "up")
        spaces.link("s", "s0", "d", "br0")
        spaces.link("f", "f0", "d", "br0")
        spaces.ip("s", "addr", "add", "198.18.1.1/24", "dev", "s0")
        for address, _, _ in DEVICES:
            spaces.ip("d", "addr", "add", address + "/24", "dev", "br0")
        spaces.ip("f", "addr", "add", FOREIGN[0] + "/24", "dev", "f0")
        # Its way back to the searcher, which is outside its subnet.
        spaces.ip("f", "route", "add", "default", "dev", "f0")
        # The reply from 198.19.77.5 comes in on s0, which has no route to it.
        for interface in ("all", "default", "s0"):
            spaces.sysctl("s", "net.ipv4.conf.%s.rp_filter=0" % interface)
        for role, device in (("s", "s0"), ("f", "f0"), ("d", "br0")):
            spaces.wait_up(role, device)
        # Bridge ports forward only after the forward delay; without STP, none.
        spaces.ip("d", "link", "set", "br0", "type", "bridge", "forward_delay", "0")

        for address, options, _ in DEVICES:
            if options is None:
                continue
            ready = os.path.join(work, address + ".port")
            processes.start(address, spaces.exec_prefix("d") + [args.device, "--address", address,
                                                                "--ready-file", ready] + options,
                            ready)
        ready = os.path.join(work, "foreign.port")
        processes.start("foreign", spaces.exec_prefix("f") + [args.device, "--address", "0.0.0.0",
                                                              "--ready-file", ready], ready)

        command = spaces.exec_prefix("s") + ([args.runner] if args.runner else []) + [args.program]
        if args.runner:
            start_wine(spaces.exec_prefix("s"), args.runner, args.program, env)

        expected = {address: kind for address, _, kind in DEVICES}
        expected[FOREIGN[0]] = FOREIGN[1]
        logs = [os.path.join(work, DEVICES[i][0] + ".log") for i in (0, 3)]
        for name, arguments in (("the namespace's own subnets", []),
                                ("the subnet given", ["198.18.1.0/24"])):
            processes.start("stranger " + name, spaces.exec_prefix("d") + [
                sys.executable, "-c", STRANGER, *logs, STRANGER_UNASKED, DEVICES[2][0],
                str(STRANGER_PORT)] + [str(os.path.getsize(log)) for log in logs])
            time.sleep(0.3)  # the stranger watches before the search starts
            status, out, err = run_program(command, env, "--discover", "--json", *arguments)
            stranger = processes.running.pop("stranger " + name)
            stranger.wait(timeout=30)
            stranger_log = processes.log("stranger " + name)
            failures.check(stranger_log.count("sent from") == 2,
                           "%s: the stranger did not send both:\n%s" % (name, stranger_log))
            try:
                document = json.loads(out)
            except ValueError as error:
                failures.check(False, "%s: no JSON document (%s), exit %d\n%s%s" %
                               (name, error, status, out, err))
                continue
            errors = sorted(validator.iter_errors(document), key=str)
            failures.check(not errors, "%s: " % name + "; ".join(e.message for e in errors))
            listed = {r["address"]: r["class"] for r in document["responders"]}
            failures.check(listed == expected, "%s: listed %r, not %r" % (name, listed, expected))
            failures.check(status == 0 and document["exit_code"] == 0, "%s: exit %d" % (name, status))
            failures.check(document["asked"] == document["total"] == 253,
                           "%s: asked %d of %d" % (name, document["asked"], document["total"]))
            failures.check(document["dropped"] >= 2, "%s: dropped %d" % (name, document["dropped"]))
            failures.check(document["broadcasts_sent"] == 1,
                           "%s: broadcasts %d" % (name, document["broadcasts_sent"]))
            by_address = {r["address"]: r for r in document["responders"]}
            controller = by_address.get(DEVICES[0][0], {})
            failures.check(controller.get("reply_length") == 5 and
                           controller.get("reply_hex", "").startswith("21") and
                           controller.get("mac") is not None,
                           "%s: the controller's row %r" % (name, controller))
            late = by_address.get(DEVICES[3][0], {})
            failures.check((late.get("round_trip_ms") or 0) >= 850,
                           "%s: the late controller's round trip %r" % (name, late))
            quiet = by_address.get(DEVICES[2][0], {})
            failures.check(quiet.get("mac") is not None and quiet.get("reply_length") is None,
                           "%s: the host without the service %r" % (name, quiet))
            foreign = by_address.get(FOREIGN[0], {})
            failures.check(foreign.get("subnet") == "198.19.77.0/24" and
                           foreign.get("via_broadcast") is True and
                           "198.19.77.0/24" in (foreign.get("hint") or ""),
                           "%s: the foreign device's row %r" % (name, foreign))

        # The tab-separated lines hold the same rows in the same order.
        status, out, err = run_program(command, env, "--discover", "198.18.1.0/24")
        rows = [line.split("\t") for line in out.splitlines()]
        failures.check(status == 0 and [(row[0], row[1]) for row in rows] ==
                       [("controller", "198.18.1.10"), ("controller", "198.18.1.40"),
                        ("other_reply", "198.18.1.20"), ("no_service", "198.18.1.30"),
                        ("foreign_subnet", FOREIGN[0])] and all(len(row) == 7 for row in rows),
                       "lines: exit %d\n%s%s" % (status, out, err))
        failures.check("253 von 253 Adressen gefragt" in err, "lines: summary %r" % err)

        # The window "Geräte suchen" of the same program lists the same rows.
        if args.window:
            window = spaces.exec_prefix("s") + ([args.runner] if args.runner else []) + [args.window]
            window_env = dict(env)
            if not args.runner:
                window_env["QT_QPA_PLATFORM"] = "offscreen"
            status, out, err = run_program(window, window_env)
            rows = [line.split("\t") for line in out.splitlines() if not line.startswith("Status: ")]
            texts = {"controller": "Controller", "other_reply": "antwortet anders",
                     "no_service": "nur erreichbar",
                     "foreign_subnet": "anderes Netz"}
            expected_rows = [(address, texts[expected[address]]) for address in
                             ("198.18.1.10", "198.18.1.40", "198.18.1.20", "198.18.1.30", FOREIGN[0])]
            shown = [(row[0], row[1].split(":")[0]) for row in rows if len(row) > 1]
            failures.check(status == 0 and shown == expected_rows,
                           "window: exit %d, rows %r, not %r\n%s" % (status, rows, expected_rows, err))
            failures.check("Status: 253 von 253 Adressen gefragt" in out, "window: status %r" % out)
    finally:
        processes.stop_all()
        if args.runner:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)
        spaces.remove()


def the_large_subnet(args, failures, work, env):
    """Every host of a /22 asked exactly once while the neighbour table holds
    only 256 entries (the limit counts every namespace's entries together, so
    it is lowered for the machine and put back)."""
    if args.runner:
        # Windows names no such limit and Wine reports no send refused for
        # want of an entry (UDP swallows ENOBUFS without IP_RECVERR), so the
        # Windows program cannot pace by it; hosts that answered ARP keep
        # their entry for the reachable time (15 to 45 s), so no pace
        # without feedback fits 1022 of them in 256.
        print("the /22 under Wine not searched: the Windows program cannot see Linux's "
              "neighbour table limit, and Wine reports no refused send")
        return
    try:
        old_limits = {name: open(NEIGH + name).read().strip() for name in NEIGH_SMALL}
    except OSError as error:
        print("the /22 not searched: the neighbour table's limits cannot be read (%s)" % error)
        return
    spaces = Namespaces("lwd")
    processes = Processes(work, env)
    stop = os.path.join(work, "counter.stop")
    try:
        spaces.add("s")
        spaces.add("d")
        spaces.ip("s", "link", "add", "s0", "type", "veth", "peer", "name", "d0")
        spaces.ip("s", "link", "set", "d0", "netns", spaces.names["d"])
        # The searcher's own address outside the /22, so all 1022 hosts are
        # asked; the device side's ARP answers go back to it on d0.
        spaces.ip("s", "addr", "add", "198.18.0.1/16", "dev", "s0")
        spaces.ip("d", "addr", "add", "198.18.0.2/16", "dev", "d0")
        # The device side owns the whole /22, so every host answers ARP and
        # takes an entry in the searcher's neighbour table.
        spaces.ip("d", "route", "add", "local", "198.18.4.0/22", "dev", "lo")
        spaces.ip("s", "link", "set", "s0", "up")
        spaces.ip("d", "link", "set", "d0", "up")
        spaces.wait_up("s", "s0")
        ready = os.path.join(work, "counter.ready")
        counter = processes.start("counter", spaces.exec_prefix("d") + [
            sys.executable, "-c", COUNTER, ready, stop], ready)
        # The device side's entry for the searcher stays: in a full table
        # it could not be made again, and the device side would answer no ARP.
        mac = json.loads(subprocess.run(["ip", "-j", "-n", spaces.names["s"], "link", "show", "s0"],
                                        capture_output=True, text=True).stdout)[0]["address"]
        spaces.ip("d", "neigh", "replace", "198.18.0.1", "lladdr", mac, "dev", "d0", "nud",
                  "permanent")
        try:
            with open(NEIGH_KEPT + ".partial", "w") as kept:
                json.dump(old_limits, kept)
            os.rename(NEIGH_KEPT + ".partial", NEIGH_KEPT)
            for name, value in NEIGH_SMALL.items():
                with open(NEIGH + name, "w") as limit:
                    limit.write(value)
        except OSError as error:
            print("the /22 not searched: the neighbour table's limit cannot be set (%s)" % error)
            return
        command = spaces.exec_prefix("s") + ([args.runner] if args.runner else []) + [args.program]
        if args.runner:
            start_wine(spaces.exec_prefix("s"), args.runner, args.program, env)
        status, out, err = run_program(command, env, "--discover", "--json", "--large",
                                       "198.18.4.0/22")
        open(stop, "w").close()
        counter.wait(timeout=30)
        counts = json.loads(processes.log("counter") or "{}")
        hosts = ["198.18.%d.%d" % (4 + i // 256, i % 256) for i in range(1, 1023)]
        missing = [host for host in hosts if counts.get(host, 0) == 0]
        repeated = {host: n for host, n in counts.items() if n > 1}
        # The broadcast goes out through s0 too.
        strays = sorted(set(counts) - set(hosts) - {"255.255.255.255"})
        failures.check(not missing and not repeated and not strays,
                       "/22: %d hosts not asked (%s), asked again %r, not hosts %r" %
                       (len(missing), " ".join(missing[:8]), repeated, strays))
        try:
            document = json.loads(out)
            failures.check(document["asked"] == document["total"] == 1022 and
                           not document["not_asked"] and document["neighbour_limit"] in (256, None),
                           "/22: asked %d of %d, not asked %d, limit %r" %
                           (document["asked"], document["total"], len(document["not_asked"]),
                            document["neighbour_limit"]))
            print("/22: %d hosts in %d ms, pace at the end %.0f/s, refused sends %d, limit %r" %
                  (document["asked"], document["duration_ms"], document["rate"],
                   document["refused_sends"], document["neighbour_limit"]))
        except ValueError as error:
            failures.check(False, "/22: no JSON document (%s), exit %d\n%s%s" % (error, status, out, err))
    finally:
        restore_neighbour_limits(old_limits)
        open(stop, "w").close()
        processes.stop_all()
        if args.runner:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)
        spaces.remove()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--runner")
    parser.add_argument("--window", help="the search window's test program (discovery_program)")
    parser.add_argument("--only", choices=["link", "large"], help="one group of cases")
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
    import jsonschema  # Debian: python3-jsonschema
    with open(args.schema) as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    work = tempfile.mkdtemp(prefix="linkwart-discover-test.")
    env = dict(os.environ)
    if args.runner:
        env["WINEPREFIX"] = os.path.join(work, "prefix")
        env["WINEDEBUG"] = "-all"
    # A polite stop still runs every clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    # Before anything is searched: a table a stopped run left small loses
    # entries that the link's cases read back.
    restore_limits_left_by_a_killed_run()
    failures = Failures()
    if args.only in (None, "link"):
        the_link(args, validator, failures, work, env)
    if args.only in (None, "large"):
        the_large_subnet(args, failures, work, env)
    for message in failures.messages:
        print("FAILED:", message)
    if not failures.messages:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("logs in", work)
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())

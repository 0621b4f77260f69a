#!/usr/bin/python3
"""The overview window watching 50 controllers on one link of namespaces of
the test's own, the Linux program and the Windows program under Wine.

  overview_test.py --program OVERVIEW-PROGRAM --device D [--runner WINE-RUNNER]

Needs root, ip netns and nft; skips with exit code 77 otherwise. Everything
is sent inside the namespaces it makes, in 198.18.0.0/15: the PC's namespace
P (198.18.20.1/24) and the devices' namespace D holding 50 addresses, each
answered by a simulator of its own.

While the overview watches them at 1 s: one reply of one device is dropped
(nftables in P), which must raise nothing; another device's simulator stops
for 5 s, which must mark its row, add one pair of event lines with the
outage's length, and ask for attention and sound once.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from namespaces import Failures, Namespaces, Processes, start_wine

SKIP = 77
SUBNET = "198.18.20"
DEVICES = ["%s.%d" % (SUBNET, 10 + i) for i in range(50)]
DROPPED_ONCE = DEVICES[5]
TAKEN_AWAY = DEVICES[10]
AWAY_FOR = 5.0


def at(t0, offset):
    delay = t0 + offset - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def drop_one_reply(spaces, address):
    """Drops the next controller reply from address that reaches P, then
    lets the others through; false when none came within 10 s."""
    subprocess.run(spaces.exec_prefix("p") + ["nft", "-f", "-"], check=True, input=(
        "table ip lwonce {\n chain input { type filter hook input priority 0;\n"
        "  ip saddr %s udp sport 11080 counter drop\n }\n}\n" % address).encode())
    try:
        for _ in range(1000):
            listed = subprocess.run(spaces.exec_prefix("p") + ["nft", "list", "table", "ip", "lwonce"],
                                    capture_output=True, text=True).stdout
            if re.search(r"packets [1-9]", listed):
                return True
            time.sleep(0.01)
        return False
    finally:
        spaces.run("p", "nft", "delete", "table", "ip", "lwonce")


def run(args, failures, work, env):
    spaces = Namespaces("lwv")
    processes = Processes(work, env)
    try:
        spaces.add("p")
        spaces.add("d")
        spaces.pair("p", "p0", "d", "d0")
        spaces.ip("p", "addr", "add", SUBNET + ".1/24", "dev", "p0")
        for address in DEVICES:
            spaces.ip("d", "addr", "add", address + "/24", "dev", "d0")
        spaces.wait_up("p", "p0")
        spaces.wait_up("d", "d0")

        def simulator(address):
            ready = os.path.join(work, address + ".port")
            return spaces.exec_prefix("d") + [args.device, "--address", address,
                                              "--ready-file", ready], ready

        for address in DEVICES:
            processes.start(address, *simulator(address))

        listed = os.path.join(work, "list.csv")
        with open(listed, "w") as out:
            out.write("".join("Gerät %d;%s\n" % (i + 1, a) for i, a in enumerate(DEVICES)))
        ready = os.path.join(work, "overview.ready")
        stop = os.path.join(work, "overview.stop")
        program_env = dict(env)
        program_env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        program_env["XDG_STATE_HOME"] = os.path.join(work, "state")
        if args.runner:
            start_wine(spaces.exec_prefix("p"), args.runner, args.program, program_env)
            paths = ["Z:" + p.replace("/", "\\") for p in (listed, ready, stop)]
        else:
            program_env["QT_QPA_PLATFORM"] = "offscreen"
            paths = [listed, ready, stop]
        command = spaces.exec_prefix("p") + ([args.runner] if args.runner else []) + [
            args.program, "--list", paths[0], "--ready", paths[1], "--stop", paths[2]]
        output = open(os.path.join(work, "overview.out"), "wb")
        program = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=program_env)
        for _ in range(1200):
            if os.path.exists(ready) or program.poll() is not None:
                break
            time.sleep(0.05)
        if not failures.check(os.path.exists(ready), "the overview did not open"):
            program.kill()
            program.wait()
            return
        t0 = time.monotonic()
        at(t0, 4)
        failures.check(drop_one_reply(spaces, DROPPED_ONCE),
                       "no reply of %s reached P to be dropped" % DROPPED_ONCE)
        at(t0, 8)
        processes.stop(TAKEN_AWAY)
        at(t0, 8 + AWAY_FOR)
        processes.start(TAKEN_AWAY, *simulator(TAKEN_AWAY))
        at(t0, 20)
        open(stop, "w").close()
        try:
            program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
        output.close()
        text = open(output.name, "rb").read().decode("utf-8", "replace").replace("\r\n", "\n")
        lines = [line for line in text.splitlines() if not line.startswith("wine: ")]
        what = "\n".join(lines)

        def fields(tag):
            return [line.split("\t")[1:] for line in lines if line.startswith(tag + "\t")]

        rows = fields("Zeile")
        addresses = sorted(cell for row in rows for cell in row if cell in DEVICES)
        failures.check(program.returncode == 0, "exit %d\n%s" % (program.returncode, what))
        failures.check(len(rows) == 50 and addresses == sorted(DEVICES),
                       "%d rows, not the 50 devices:\n%s" % (len(rows), what))
        events = [f[0] for f in fields("Ereignis")]
        label = "Gerät 11 (%s)" % TAKEN_AWAY
        failures.check(len(events) == 2 and all(label in e for e in events),
                       "not one pair of event lines for %s:\n%s" % (label, what))
        if len(events) == 2:
            failures.check(events[0].endswith(label + ": Controller ausgefallen"),
                           "the outage's line: %r" % events[0])
            ended = re.search(re.escape(label) + r": Controller wieder erreichbar nach (\d+) s$",
                              events[1])
            failures.check(ended is not None and 3 <= int(ended.group(1)) <= 8,
                           "the end's line: %r" % events[1])
        marked = [f[0] for f in fields("Markiert")]
        failures.check(marked == [TAKEN_AWAY], "rows marked: %r" % marked)
        failures.check(fields("Aufmerksamkeit") == [["1"]] and fields("Ton") == [["1"]],
                       "attention and sound not once:\n%s" % what)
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

    work = tempfile.mkdtemp(prefix="linkwart-overview-test.")
    env = dict(os.environ)
    if args.runner:
        env["WINEPREFIX"] = os.path.join(work, "prefix")
        env["WINEDEBUG"] = "-all"
        # The alarm's sound is counted, not heard: Wine's sound drivers,
        # reaching for a sound server the namespace does not have, held up
        # the program's end now and then.
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
    failures = Failures()
    run(args, failures, work, env)
    for message in failures.messages:
        print("FAILED:", message)
    if not failures.messages:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("logs in", work)
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())

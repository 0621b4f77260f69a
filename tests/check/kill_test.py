#!/usr/bin/env python3
"""linkwart-check --csv killed while it writes: the file holds every cycle
that ended before the kill, whole lines only, and a second run appends to
it (one header) instead of replacing it.

  kill_test.py --program P --device D [--runner WINE-RUNNER]

With a runner, the Windows program under Wine: the kill ends its process
as TerminateProcess does, without a chance to flush anything. Loopback
only: the simulator on an address of 127.0.0.0/8."""
import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HEADER = "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge"


def rows_of(path):
    """The data lines of a --csv file; raises where a line is not whole."""
    with open(path, "rb") as data:
        text = data.read().decode("utf-8")
    if text and not text.endswith("\r\n"):
        raise AssertionError("the file ends inside a line: %r" % text[-120:])
    lines = text.split("\r\n")[:-1]
    headers = [line for line in lines if line.startswith("zeit;")]
    if len(headers) != 1 or lines[0] != headers[0]:
        raise AssertionError("%d header lines, first line %r" % (len(headers), lines[:1]))
    rows = lines[1:]
    for row in rows:
        fields = row.split(";")
        if len(fields) < 6 or len(fields[0]) < 19 or fields[2] == "" or fields[4] == "":
            raise AssertionError("a broken line: %r" % row)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--runner")
    args = parser.parse_args()
    program = ([args.runner] if args.runner else []) + [args.program]
    if not args.runner and os.geteuid() != 0:
        print("skipped: the echo's raw socket needs root")
        return SKIP
    work = tempfile.mkdtemp(prefix="linkwart-kill-test.")
    address = "127.0.%d.%d" % (random.randint(1, 250), random.randint(2, 250))
    ready = os.path.join(work, "ready")
    device = subprocess.Popen([args.device, "--address", address, "--ready-file", ready],
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    failures = []
    try:
        for _ in range(200):
            if os.path.exists(ready) and open(ready).read().strip():
                break
            time.sleep(0.05)
        else:
            print("the simulator on %s did not start" % address)
            return 1
        series = os.path.join(work, "verlauf.csv")
        # Wine reaches the Linux file system as drive Z:.
        named = "Z:" + series.replace("/", "\\") if args.runner else series
        check = subprocess.Popen(program + ["-p", "200", "--interval", "0.2", "--csv", named,
                                            address], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        # Killed once some thirty cycles are in the file, whatever it writes then.
        deadline = time.monotonic() + 60
        seen = 0
        while time.monotonic() < deadline and check.poll() is None:
            try:
                seen = open(series, "rb").read().count(b"\r\n") - 1
            except OSError:
                seen = 0
            if seen >= 30:
                break
            time.sleep(0.01)
        if check.poll() is not None:
            failures.append("the check ended before it was killed (%d lines)" % seen)
        # The whole group: under Wine, the Windows process with its loader.
        os.killpg(check.pid, signal.SIGKILL)
        check.wait()
        try:
            rows = rows_of(series)
            if len(rows) < 29:
                failures.append("killed after %d lines, %d read back" % (seen, len(rows)))
        except (AssertionError, OSError) as error:
            failures.append("killed: %s" % error)
            rows = []

        # The same file again: appended to, after the time between.
        result = subprocess.run(program + ["-p", "3", "--interval", "0.2", "--csv", named, address],
                                capture_output=True, timeout=120)
        try:
            again = rows_of(series)
            if result.returncode != 0 or again[:len(rows)] != rows or len(again) != len(rows) + 3:
                failures.append("appended: exit %d, %d lines before, %d after\n%s" %
                                (result.returncode, len(rows), len(again),
                                 result.stderr.decode("utf-8", "replace")))
        except (AssertionError, OSError) as error:
            failures.append("appended: %s" % error)
    finally:
        device.terminate()
        device.wait()
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        subprocess.run(["rm", "-rf", work])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The real window program killed while its Dauertest runs: started as the
user starts it, the address typed and the Dauertest opened with Ctrl+D,
driven with xdotool on a display; killed with SIGKILL once some thirty
cycles are in the kept file. Then the kept file reads back (linkwart-check
--read and the window's own reading in history_program) with at least 29
cycles, and its controller answers are the queries the simulator logged,
less at most the one whose cycle the kill cut short.

  window_kill_test.py --program P --device D --check C --history H [--runner WINE-RUNNER]

With a runner, the Windows build under Wine on the runner's display: the
kill ends its process as TerminateProcess does. Loopback only: the
simulator on an address of 127.0.0.0/8."""
import argparse
import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
# The main window's client size and the centre of its address box.
FORM_WIDTH, FORM_HEIGHT = 241, 321
EDIT1 = (140, 42)


def wait_for(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def xdotool(*arguments, display):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout


def window_of(pid, name, display):
    # Under Wine the program is cmd's child: any window of that name.
    by_pid = ["--pid", str(pid)] if pid else []
    found = xdotool("search", "--all", *by_pid, "--name", name, display=display).split()
    return found[0] if found else None


def geometry_of(window, display):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    return width, height


def rows_of(path):
    """The data lines of a kept file; raises where a line is not whole."""
    with open(path, "rb") as data:
        text = data.read().decode("utf-8")
    if text and not text.endswith("\n"):
        raise AssertionError("the file ends inside a line: %r" % text[-120:])
    lines = [line.rstrip("\r") for line in text.split("\n")[:-1]]
    header = [i for i, line in enumerate(lines) if line.startswith("zeit;")]
    if len(header) != 1:
        raise AssertionError("%d header lines" % len(header))
    rows = [line for line in lines[header[0] + 1:] if not line.startswith("#")]
    for row in rows:
        fields = row.split(";")
        if len(fields) < 6 or len(fields[0]) < 19 or fields[2] == "" or fields[4] == "":
            raise AssertionError("a broken line: %r" % row)
    return rows


def start_display():
    """An Xvfb of the test's own; its process and display name."""
    if not shutil.which("Xvfb"):
        return None, None
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                               "1024x768x24", "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        server.kill()
        server.wait()
        return None, None
    return server, ":" + number.decode().strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--history", required=True)
    parser.add_argument("--runner")
    args = parser.parse_args()
    runner = [args.runner] if args.runner else []
    for tool in ("xdotool", "xwininfo"):
        if not shutil.which(tool):
            print("skipped: %s is missing" % tool)
            return SKIP

    server = None
    if args.runner:
        display = subprocess.run(runner + ["--display"], capture_output=True,
                                 text=True).stdout.strip()
        if not display:
            print("skipped: no X display for Wine (run under Xvfb)")
            return SKIP
    else:
        server, display = start_display()
        if not display:
            print("skipped: Xvfb is missing or did not start")
            return SKIP

    work = tempfile.mkdtemp(prefix="linkwart-window-kill-test.")
    state = os.path.join(work, "state")
    os.makedirs(state)

    def native(path):
        # Wine reaches the Linux file system as drive Z:.
        return "Z:" + path.replace("/", "\\") if args.runner else path

    environment = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    # A sanitized build on a real display: the D-Bus library's own leak is
    # not the program's.
    suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "system_leaks.supp")
    environment["LSAN_OPTIONS"] = ":".join(
        part for part in (os.environ.get("LSAN_OPTIONS", ""), "suppressions=" + suppressions)
        if part)

    def started_with_state(program_path, folder, *arguments):
        # The program's state folder is the test's own. Wine sets
        # %LOCALAPPDATA% from its own profile for the first program it
        # starts; a child of cmd takes cmd's environment.
        if args.runner:
            return runner + ["cmd", "/c", "set LOCALAPPDATA=%s&& %s" % (native(folder), " ".join(
                [native(os.path.abspath(program_path))] + list(arguments)))]
        return ["env", "XDG_STATE_HOME=" + folder, program_path] + list(arguments)
    address = "127.0.%d.%d" % (random.randint(1, 250), random.randint(2, 250))
    ready = os.path.join(work, "ready")
    device_log = os.path.join(work, "device.log")
    device = subprocess.Popen([args.device, "--address", address, "--ready-file", ready],
                              stdout=open(device_log, "wb"), stderr=subprocess.STDOUT)
    program = None
    failures = []
    try:
        if not wait_for(lambda: os.path.exists(ready) and open(ready).read().strip(), 10):
            print("the simulator on %s did not start" % address)
            return 1
        program = subprocess.Popen(started_with_state(args.program, state), env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   process_group=0)
        owner = None if args.runner else program.pid
        form = wait_for(lambda: window_of(owner, "^Linkwarter$", display), 60, 0.2)
        if not form:
            failures.append("no main window appeared")
            return 1
        time.sleep(1)
        xdotool("windowraise", form, display=display)
        # Wine draws the frame itself where no window manager runs; Qt's
        # window is the client area alone.
        width, height = geometry_of(form, display)
        border = (width - FORM_WIDTH) // 2
        top = height - FORM_HEIGHT - border
        xdotool("mousemove", "--window", form, str(EDIT1[0] + border), str(EDIT1[1] + top),
                "click", "1", display=display)
        time.sleep(0.3)
        xdotool("type", "--delay", "30", address, display=display)
        xdotool("key", "ctrl+d", display=display)

        kept = wait_for(lambda: glob.glob(os.path.join(state, "**", "dauertest-*.csv"),
                                          recursive=True), 30)
        if not kept:
            failures.append("no kept file in %s; the simulator saw: %s" %
                            (state, open(device_log).read()[-400:]))
            return 1
        kept = kept[0]

        # Killed once some thirty cycles are in the file, whatever it writes then.
        def cycles_kept():
            try:
                return len(rows_of(kept))
            except (AssertionError, OSError):
                return 0
        seen = wait_for(lambda: cycles_kept() >= 30, 90, 0.02)
        if program.poll() is not None:
            failures.append("the program ended before it was killed")
        # The whole group: under Wine, the Windows process with its loader.
        os.killpg(program.pid, signal.SIGKILL)
        program.wait()
        if not wait_for(lambda: not window_of(owner, "^Linkwarter$", display), 10):
            failures.append("the program's window outlived the kill")
        if not seen:
            failures.append("%d cycles kept after 90 s" % cycles_kept())
        time.sleep(0.5)  # an answer on its way when the program went
        queries = len(re.findall(r"^query \d+ from ", open(device_log).read(), re.M))

        try:
            rows = rows_of(kept)
        except (AssertionError, OSError) as error:
            failures.append("killed: %s" % error)
            rows = []
        accepted = sum(1 for row in rows if row.split(";")[4] == "accepted")
        if len(rows) < 29:
            failures.append("%d cycles read back" % len(rows))
        if not queries - 1 <= accepted <= queries:
            failures.append("%d answers kept, the simulator answered %d queries" %
                            (accepted, queries))

        # The program's reading for scripts.
        read = subprocess.run(runner + [args.check, "--read", native(kept), "--json"],
                              capture_output=True, timeout=120)
        try:
            document = json.loads(read.stdout.decode("utf-8"))
            probes = document["runs"][0]["probes"]
            if probes["cycles"] != len(rows) or probes["controller"]["answered"] != accepted:
                failures.append("linkwart-check --read: %d cycles, %d answers; the file: %d, %d" %
                                (probes["cycles"], probes["controller"]["answered"], len(rows),
                                 accepted))
        except (ValueError, KeyError, IndexError) as error:
            failures.append("linkwart-check --read: %r\n%s" %
                            (error, read.stderr.decode("utf-8", "replace")))

        # The window's reading: the Verlauf reopened beside the main window.
        # It has a state folder of its own: the killed test's unfinished file
        # would be offered for continuing first.
        trace = os.path.join(work, "trace")
        history_state = os.path.join(work, "history-state")
        os.makedirs(history_state)
        history = subprocess.run(started_with_state(args.history, history_state, native(kept),
                                                    native(trace)),
                                 env=environment, capture_output=True, timeout=120)
        said = open(trace, encoding="utf-8").read().splitlines() if os.path.exists(trace) else []
        if history.returncode != 0 or "Zyklen: %d" % len(rows) not in said \
                or "nichts gesendet" not in said:
            failures.append("the reopened window (exit %d): %r, the file has %d cycles\n%s" %
                            (history.returncode, said, len(rows),
                             history.stderr.decode("utf-8", "replace")[-3000:]))
        print("%d cycles kept, %d answers, %d queries answered by the simulator" %
              (len(rows), accepted, queries))
    finally:
        if program is not None and program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
        device.terminate()
        device.wait()
        if server is not None:
            server.terminate()
            server.wait()
        for failure in failures:
            print("FAILED:", failure)
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("kept", work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

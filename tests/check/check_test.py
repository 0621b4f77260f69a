#!/usr/bin/python3
"""linkwart-check against the controller simulator in a network namespace of
the test's own: exit codes, status line, performance data, report and the
JSON document against its schema. The same table runs the Linux program and
the Windows program under Wine.

  check_test.py --program P --device D --schema S [--runner WINE-RUNNER]

Needs root (namespaces); skips with exit code 77 otherwise. Sends only to
127.0.0.0/8 inside the namespace it makes.
"""
import argparse
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from namespaces import Failures

SKIP = 77

# The Monitoring Plugins guidelines' performance data:
#   'label'=value[UOM];[warn];[crit];[min];[max]
# separated by spaces; a label with spaces is in single quotes, a quote in it
# doubled; value [-0-9.]+ or U; UOM one of s ms us % B KB MB TB c; warn and
# crit are ranges, min and max numbers; trailing semicolons may go.
NUMBER = r"-?[0-9]+(?:\.[0-9]+)?"
RANGE = r"@?(?:~|" + NUMBER + r")?(?::(?:" + NUMBER + r")?)?"
LABEL = r"(?:'(?:[^'=]|'')+'|[^' =]+)"
PERF_ITEM = re.compile(
    r"(?P<label>" + LABEL + r")=(?P<value>" + NUMBER + r"|U)(?P<uom>s|ms|us|%|B|KB|MB|TB|c)?"
    r"(?:;(?:" + RANGE + r")?(?:;(?:" + RANGE + r")?(?:;(?:" + NUMBER + r")?(?:;(?:" + NUMBER + r")?)?)?)?)?$")


def parse_performance_data(text):
    """The items as (label, value, uom); raises on anything the grammar refuses."""
    items = []
    for item in re.findall(r"(?:'(?:[^']|'')*'|[^ ])+", text.strip()):
        match = PERF_ITEM.match(item)
        if not match:
            raise AssertionError("performance data item breaks the grammar: " + item)
        label = match.group("label")
        if label.startswith("'"):
            label = label[1:-1].replace("''", "'")
        items.append((label, match.group("value"), match.group("uom")))
    return items


def performance_of(out):
    """The performance data of the status line as {label: (value, uom, rest)}."""
    line = out.split("\n")[0]
    if "|" not in line:
        raise AssertionError("no performance data in %r" % line)
    items = {}
    for item in re.findall(r"(?:'(?:[^']|'')*'|[^ ])+", line.split("|", 1)[1].strip()):
        label, value = item.rsplit("=", 1)
        if label.startswith("'"):
            label = label[1:-1].replace("''", "'")
        items[label] = value
    parse_performance_data(line.split("|", 1)[1])  # raises where the grammar is broken
    return items


def check_prometheus(text):
    """The exposition format as a scraper reads it: each family's HELP and
    TYPE once, before its samples, which stand together. Returns
    {(name, frozenset(labels)): value}; raises on anything else."""
    families, samples, family, typed = set(), {}, None, False
    sample = re.compile(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
    for line in text.splitlines():
        if line.startswith("# HELP "):
            family = line.split(" ")[2]
            if family in families:
                raise AssertionError("HELP twice: " + line)
            families.add(family)
            typed = False
        elif line.startswith("# TYPE "):
            if line != "# TYPE %s gauge" % family or typed:
                raise AssertionError("TYPE out of place: " + line)
            typed = True
        else:
            match = sample.match(line)
            if not match or match.group(1) != family or not typed:
                raise AssertionError("sample outside its family: " + line)
            labels = frozenset(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', match.group(2) or ""))
            float(match.group(3))
            samples[(match.group(1), labels)] = float(match.group(3))
    try:
        # Debian: python3-prometheus-client, the parser Prometheus' own
        # Python client reads the format with.
        from prometheus_client.parser import text_string_to_metric_families
        parsed = {(s.name, frozenset(s.labels.items())): s.value
                  for f in text_string_to_metric_families(text) for s in f.samples}
        if parsed != samples:
            raise AssertionError("prometheus_client reads otherwise: %r" % parsed)
    except ImportError:
        print("not checked with prometheus_client: python3-prometheus-client is missing")
    return samples


def sh(*command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


class Namespace:
    """Loopback and a veth pair with both ends inside, from the test range,
    so the network check passes; no default route, so the optional Internet
    check stays off."""

    def __init__(self):
        self.name = "lwchk%d" % os.getpid()
        sh("ip", "netns", "add", self.name)
        for args in (["link", "set", "lo", "up"],
                     ["link", "add", "lwc0", "type", "veth", "peer", "name", "lwc1"],
                     ["addr", "add", "198.18.0.1/15", "dev", "lwc0"],
                     ["link", "set", "lwc0", "up"], ["link", "set", "lwc1", "up"]):
            sh("ip", "-n", self.name, *args)
        for _ in range(100):
            state = subprocess.run(["ip", "-n", self.name, "link", "show", "lwc0"],
                                   capture_output=True, text=True).stdout
            if "LOWER_UP" in state and "state UP" in state:
                break
            time.sleep(0.03)

    def exec_prefix(self):
        return ["ip", "netns", "exec", self.name]

    def sysctl(self, setting):
        sh(*self.exec_prefix(), "sysctl", "-q", "-w", setting)

    def remove(self):
        subprocess.run(["ip", "netns", "del", self.name])


class Devices:
    def __init__(self, namespace, device, runner, env, work):
        self.namespace, self.work, self.env = namespace, work, env
        # The Windows build's simulator runs under Wine too.
        self.device = ([runner] if runner and device.endswith(".exe") else []) + [device]
        self.processes = []

    def start(self, address, *options):
        ready = os.path.join(self.work, address + ".port")
        log = open(os.path.join(self.work, address + ".log"), "w")
        process = subprocess.Popen(
            self.namespace.exec_prefix() +
            self.device + ["--address", address, "--ready-file", ready, *options],
            stdout=log, stderr=subprocess.STDOUT, env=self.env)
        self.processes.append(process)
        for _ in range(600):
            if os.path.exists(ready) and open(ready).read().strip():
                return
            if process.poll() is not None:
                break
            time.sleep(0.05)
        log.close()
        raise RuntimeError("the simulator on %s did not start:\n%s" %
                           (address, open(log.name).read()))

    def stop(self):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            process.wait()


class Program:
    def __init__(self, namespace, program, runner, env):
        self.command = namespace.exec_prefix() + ([runner] if runner else []) + [program]
        self.env = env

    def run(self, *arguments):
        result = subprocess.run(self.command + list(arguments), capture_output=True,
                                env=self.env, timeout=120)
        # The Windows program writes CR LF. Wine's own complaints about its
        # helper processes (lines starting "wine: ") are not the program's.
        errors = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        errors = "".join(line for line in errors.splitlines(keepends=True)
                         if not line.startswith("wine: "))
        return (result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"), errors)


CSV_HEADER = ["zeit", "echo_ms", "echo_ergebnis", "controller_ms", "controller_ergebnis",
              "antwort_laenge", "gateway_ms", "gateway_ergebnis", "ereignisse"]


def read_series_csv(path):
    """The CSV file of --csv as a German spreadsheet reads it: the header and
    the rows, each a dict by column. Raises where the form is broken."""
    with open(path, newline="", encoding="utf-8") as data:
        text = data.read()
    lines = text.split("\r\n")
    if lines[-1] != "" or "\n" in "".join(lines):
        raise AssertionError("lines not ended with CR LF: %r" % text[:200])
    rows = list(csv.reader(io.StringIO(text), delimiter=";"))
    if rows[0] != CSV_HEADER:
        raise AssertionError("header %r" % rows[0])
    return [dict(zip(CSV_HEADER, row)) for row in rows[1:] if len(row) == len(CSV_HEADER)], len(rows) - 1


def every_nth(indices, step, count):
    """Whether indices are count numbers step apart (one residue class)."""
    return len(indices) == count and all(b - a == step for a, b in zip(indices, indices[1:]))


def lamps(document):
    return [{check["key"]: check["lamp"] for check in run["checks"]} for run in document["runs"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--device", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("--runner")
    # The sanitizers' run-time needs file descriptors of its own (it checks
    # memory through a pipe), so it cannot run where they are used up.
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()

    if os.geteuid() != 0:
        print("skipped: making a network namespace needs root")
        return SKIP
    if not os.access(args.device, os.X_OK):
        print("skipped: no simulator at %s (build the linux preset first)" % args.device)
        return SKIP
    if not shutil.which("ip"):
        print("skipped: no ip command (iproute2)")
        return SKIP
    import jsonschema  # Debian: python3-jsonschema
    with open(args.schema) as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    work = tempfile.mkdtemp(prefix="linkwart-check-test.")
    namespace = Namespace()
    env = dict(os.environ)
    if args.runner:
        # Wine's sockets are made by its server: a prefix of its own, with its
        # server started inside the namespace.
        env["WINEPREFIX"] = os.path.join(work, "prefix")
        env["WINEDEBUG"] = "-all"
    devices = Devices(namespace, args.device, args.runner, env, work)
    failures = Failures()
    try:
        if args.runner:
            subprocess.run(namespace.exec_prefix() + [args.runner, "wineboot", "-i"],
                           env=env, capture_output=True)
            # One server for all runs: one that quits between two runs races
            # the start of the next.
            subprocess.run(namespace.exec_prefix() + ["/usr/lib/wine/wineserver", "-w"], env=env)
            subprocess.run(namespace.exec_prefix() + ["/usr/lib/wine/wineserver", "-p"], env=env)
            # Wine's own services start with the first program and stay with
            # the server: started here, they hold no pipe of a run below.
            subprocess.run(namespace.exec_prefix() + [args.runner, args.program, "--version"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        devices.start("127.0.0.2")
        devices.start("127.0.0.3", "--silent")
        devices.start("127.0.0.4", "--reply", "3F01020304")
        program = Program(namespace, args.program, args.runner, env)

        def native(path):
            # The Windows program reads the Linux file system as drive Z:.
            return "Z:" + path.replace("/", "\\") if args.runner else path

        # name, arguments, exit code, start of the first line, text the
        # output holds
        cases = [
            ("answering device", ["127.0.0.2"], 0, "LINKWART OK - 127.0.0.2: Controller antwortet nach ", []),
            ("silent device", ["127.0.0.3"], 2, "LINKWART CRITICAL - 127.0.0.3: Controller antwortet nicht", []),
            ("wrong answer", ["127.0.0.4"], 2, "LINKWART CRITICAL - 127.0.0.4: ", ["3F 01 02 03 04"]),
            ("several addresses, worst counts", ["127.0.0.2", "127.0.0.3", "127.0.0.4"], 2,
             "LINKWART CRITICAL - 3 Adressen", []),
        ]
        for name, arguments, code, first, holds in cases:
            status, out, err = program.run(*arguments)
            lines = out.split("\n")
            failures.check(status == code, "%s: exit code %d, not %d\n%s%s" % (name, status, code, out, err))
            failures.check(lines[0].startswith(first), "%s: status line %r" % (name, lines[0]))
            for text in holds:
                failures.check(text in out, "%s: %r not in the output\n%s" % (name, text, out))
            if "|" not in lines[0]:
                failures.check(False, "%s: no performance data in %r" % (name, lines[0]))
                continue
            try:
                items = parse_performance_data(lines[0].split("|", 1)[1])
                labels = [label for label, _, _ in items]
                failures.check(len(labels) == 2 * len(arguments) and len(set(labels)) == len(labels),
                               "%s: performance data labels %r" % (name, labels))
                for label, value, uom in items:
                    failures.check(value == "U" or uom == "ms", "%s: %s without ms" % (name, label))
            except AssertionError as error:
                failures.check(False, "%s: %s" % (name, error))
            # Each address's report stays together: its block is the one
            # whose "Eingegebene Adresse" line names it.
            blocks = out.split("\nLinkwart ")[1:]
            failures.check(len(blocks) == len(arguments), "%s: %d reports" % (name, len(blocks)))
            for address, block in zip(arguments, blocks):
                failures.check("Eingegebene Adresse: %s\n" % address in block and
                               block.count("Eingegebene Adresse:") == 1,
                               "%s: the report of %s is not in one piece" % (name, address))

        # The performance data of a single answering address, exactly as
        # the guidelines' example has it.
        _, out, _ = program.run("127.0.0.2")
        items = parse_performance_data(out.split("\n")[0].split("|", 1)[1])
        failures.check([label for label, _, _ in items] == ["echo_rtt", "query_rtt"] and
                       all(value != "U" for _, value, _ in items), "answering: %r" % items)

        # Three addresses on this PC: the window's warning is in the report,
        # but says nothing about the device, so not in the exit code.
        sh("ip", "-n", namespace.name, "addr", "add", "198.18.0.2/15", "dev", "lwc1")
        status, out, err = program.run("127.0.0.2")
        sh("ip", "-n", namespace.name, "addr", "del", "198.18.0.2/15", "dev", "lwc1")
        failures.check(status == 0 and out.startswith("LINKWART OK - ") and
                       "\nMehrfachschnittstellen: " in out and
                       "\nWarnung: Paketweiterleitung evtl. unsicher!\n" in out,
                       "several interfaces: exit code %d\n%s%s" % (status, out, err))

        # A firewall that drops the echo, with the controller answering.
        namespace.sysctl("net.ipv4.icmp_echo_ignore_all=1")
        status, out, err = program.run("127.0.0.2")
        namespace.sysctl("net.ipv4.icmp_echo_ignore_all=0")
        failures.check(status == 1, "blocked echo: exit code %d, not 1\n%s%s" % (status, out, err))
        failures.check(out.startswith("LINKWART WARNING - 127.0.0.2: Controller antwortet nach ") and
                       "fehlgeschlagen: Netzwerk Ping" in out.split("\n")[0],
                       "blocked echo: status line %r" % out.split("\n")[0])

        # As a user without privilege, with the capability the package gives
        # (Linux): every echo of several at once still gets its own raw
        # socket, opened at start before the capability is dropped.
        if not args.runner and shutil.which("setcap") and shutil.which("setpriv"):
            copy = os.path.join(work, "linkwart-check")
            shutil.copy(args.program, copy)
            os.chmod(work, 0o755)
            if subprocess.run(["setcap", "cap_net_raw=p", copy]).returncode == 0:
                namespace.sysctl("net.ipv4.ping_group_range=1 0")
                result = subprocess.run(
                    namespace.exec_prefix() + ["setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", copy, "--json", "127.0.0.2",
                                               "127.0.0.3", "127.0.0.4", "127.0.0.5"],
                    capture_output=True, text=True, timeout=60)
                try:
                    echoes = [run["checks"][3]["lamp"] for run in json.loads(result.stdout)["runs"]]
                except ValueError:
                    echoes = result.stdout + result.stderr
                failures.check(echoes == ["green"] * 4, "unprivileged echoes: %r" % (echoes,))
            else:
                print("not tested as an unprivileged user: setcap refused on", work)

        # No socket for the query (Linux: no file descriptor left after the
        # echo's raw socket, which a new namespace's ping_group_range calls
        # for): the check cannot run.
        if not args.runner and not args.sanitized and shutil.which("prlimit"):
            result = subprocess.run(namespace.exec_prefix() + ["prlimit", "--nofile=4:4", args.program,
                                                               "127.0.0.2"],
                                    capture_output=True, text=True, timeout=60)
            failures.check(result.returncode == 3 and result.stdout.startswith(
                "LINKWART UNKNOWN - 127.0.0.2: Prüfung nicht möglich – Cannot allocate socket."),
                "no socket: %d %r" % (result.returncode, result.stdout + result.stderr))

        # Errors: one line on standard error naming the problem, exit code 3,
        # nothing sent.
        for name, arguments, named in [
                ("malformed address", ["127.0.0.2", "1.2.3"], "1.2.3"),
                ("malformed address, group too large", ["127.0.0.256"], "256"),
                ("unknown option", ["--frobnicate", "127.0.0.2"], "--frobnicate"),
                ("no address", [], "Keine Adresse"),
                ("only options", ["--json"], "Keine Adresse"),
                ("threshold that does not parse", ["-w", "abc", "127.0.0.2"], "-w"),
                ("warning above critical", ["-w", "600,20%", "-c", "500,60%", "127.0.0.2"],
                 "Warnschwelle"),
                ("missing value", ["127.0.0.2", "--critical"], "--critical"),
                ("two outputs", ["--json", "--prometheus", "127.0.0.2"], "--prometheus"),
                ("CSV file for several addresses",
                 ["--csv", native(os.path.join(work, "mehrere.csv")), "127.0.0.2", "127.0.0.3"], "--csv"),
                ("CSV file in a folder that is not there",
                 ["--csv", native(os.path.join(work, "fehlt", "verlauf.csv")), "127.0.0.2"],
                 "lässt sich nicht zum Schreiben öffnen")]:
            status, out, err = program.run(*arguments)
            failures.check(status == 3, "%s: exit code %d, not 3" % (name, status))
            failures.check(out == "", "%s: standard output %r" % (name, out))
            failures.check(err.count("\n") == 1 and named in err and err.startswith("linkwart-check: "),
                           "%s: standard error %r" % (name, err))

        failures.check(not os.path.exists(os.path.join(work, "mehrere.csv")),
                       "--csv with several addresses made its file")

        status, out, _ = program.run("--help")
        failures.check(status == 0 and "--json" in out and "--version" in out and "--csv DATEI" in out,
                       "--help: %d %r" % (status, out))

        # One cycle: the run's own echo and query are the file's one row.
        single = os.path.join(work, "einer.csv")
        status, out, err = program.run("--csv", native(single), "127.0.0.2")
        try:
            rows, lines = read_series_csv(single)
            row = rows[0]
            failures.check(status == 0 and lines == 1 and row["echo_ergebnis"] == "replied" and
                           row["controller_ergebnis"] == "accepted" and row["antwort_laenge"] == "5" and
                           float(row["controller_ms"].replace(",", ".")) > 0 and
                           re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d",
                                        row["zeit"]) is not None,
                           "--csv, one cycle: exit code %d, %r\n%s%s" % (status, rows, out, err))
        except (OSError, AssertionError, IndexError, ValueError) as error:
            failures.check(False, "--csv, one cycle: %s\n%s%s" % (error, out, err))
        status, out, _ = program.run("--version")
        failures.check(status == 0 and re.fullmatch(r"linkwart-check [0-9.]+\n", out) is not None,
                       "--version: %d %r" % (status, out))

        # The run record as JSON, against its schema, with the lamps the
        # cases above gave.
        status, out, err = program.run("--json", "127.0.0.2", "127.0.0.3", "127.0.0.4")
        failures.check(status == 2, "--json: exit code %d\n%s" % (status, err))
        try:
            document = json.loads(out)
            errors = sorted(validator.iter_errors(document), key=str)
            failures.check(not errors, "--json: " + "; ".join(e.message for e in errors))
            failures.check(document["exit_code"] == 2 and
                           [run["address"] for run in document["runs"]] == ["127.0.0.2", "127.0.0.3", "127.0.0.4"],
                           "--json: %r" % out)
            expected = {"winsock": "green", "network": "green", "internet": "off", "echo": "green"}
            for run_lamps, controller in zip(lamps(document), ["green", "off", "off"]):
                failures.check(run_lamps == dict(expected, controller=controller), "--json lamps: %r" % run_lamps)
            answering, silent, wrong = document["runs"]
            failures.check(answering["query"]["reply_length"] == 5 and
                           answering["query"]["round_trip_ms"] is not None and
                           answering["echo"]["round_trip_ms"] is not None and
                           silent["query"]["reply_length"] == 0 and silent["query"]["round_trip_ms"] is None and
                           wrong["query"]["reply_length"] == 5,
                           "--json facts: %r" % [(run["echo"], run["query"]) for run in document["runs"]])
        except ValueError as error:
            failures.check(False, "--json is no JSON document: %s\n%s" % (error, out))

        # Several cycles, each an echo and a query sent together.
        status, out, err = program.run("-p", "5", "--interval", "0.2", "127.0.0.2")
        try:
            perf = performance_of(out)
            failures.check(status == 0 and out.startswith("LINKWART OK - 127.0.0.2: ") and
                           perf.get("query_pl") == "0%;20;60;0;100" and
                           perf.get("echo_pl") == "0%;20;;0;100" and
                           "\nEcho: 5 gesendet, 5 beantwortet, 0 verloren (0,0 %), RTT min/Mittel/max/mdev = " in out and
                           "\nController: 5 gesendet, 5 beantwortet, 0 verloren (0,0 %), RTT " in out,
                           "five cycles, healthy: exit code %d\n%s%s" % (status, out, err))
        except AssertionError as error:
            failures.check(False, "five cycles, healthy: %s\n%s" % (error, out))

        # Every second reply of the device dropped on the namespace's input
        # hook (the receiver's: a drop on output fails the sender's sendto).
        if shutil.which("nft"):
            nft = namespace.exec_prefix() + ["nft"]
            sh(*nft, "add", "table", "inet", "lw")
            try:
                sh(*nft, "add", "chain", "inet", "lw", "in",
                   "{ type filter hook input priority 0; }")
                sh(*nft, "add", "rule", "inet", "lw", "in", "udp", "sport", "11080",
                   "numgen", "inc", "mod", "2", "==", "0", "counter", "drop")
                for critical, code in (("500,60%", 1), ("500,40%", 2)):
                    status, out, err = program.run("-p", "10", "--interval", "0.2", "-w", "100,20%",
                                                   "-c", critical, "127.0.0.2")
                    name = "every second reply dropped, -c %s" % critical
                    try:
                        perf = performance_of(out)
                        failures.check(status == code and
                                       perf.get("query_pl") == "50%%;20;%s;0;100" % critical.split(",")[1][:-1] and
                                       "\nController: 10 gesendet, 5 beantwortet, 5 verloren (50,0 %)" in out and
                                       "Controller-Verlust 50,0 % > " in out.split("\n")[0],
                                       "%s: exit code %d\n%s%s" % (name, status, out, err))
                    except AssertionError as error:
                        failures.check(False, "%s: %s\n%s" % (name, error, out))
            finally:
                subprocess.run(nft + ["delete", "table", "inet", "lw"])
        else:
            print("not tested with lost replies: no nft (Debian: nftables)")

        # A device that loses every fifth controller reply and every fourth
        # echo reply, each counted by nftables on the namespace's input hook:
        # forty cycles report exactly the losses nftables counted, and the
        # CSV file has one row per cycle, lost in just those cycles.
        if shutil.which("nft"):
            nft = namespace.exec_prefix() + ["nft"]
            sh(*nft, "add", "table", "inet", "lwloss")
            try:
                sh(*nft, "add", "chain", "inet", "lwloss", "in",
                   "{ type filter hook input priority 0; }")
                sh(*nft, "add", "rule", "inet", "lwloss", "in", "udp", "sport", "11080",
                   "numgen", "inc", "mod", "5", "==", "0", "counter", "drop")
                sh(*nft, "add", "rule", "inet", "lwloss", "in", "icmp", "type", "echo-reply",
                   "numgen", "inc", "mod", "4", "==", "0", "counter", "drop")
                series = os.path.join(work, "verlauf.csv")
                status, out, err = program.run("--json", "--csv", native(series), "-p", "40",
                                               "--interval", "0.2", "127.0.0.2")
                ruleset = subprocess.run(nft + ["list", "table", "inet", "lwloss"],
                                         capture_output=True, text=True).stdout
                dropped = [int(n) for n in re.findall(r"counter packets (\d+)", ruleset)]
            finally:
                subprocess.run(nft + ["delete", "table", "inet", "lwloss"])
            name = "every fifth reply and every fourth echo dropped"
            failures.check(dropped == [8, 10], "%s: nftables dropped %r, not [8, 10]" % (name, dropped))
            try:
                document = json.loads(out)
                errors = sorted(validator.iter_errors(document), key=str)
                failures.check(not errors, "%s: %s" % (name, "; ".join(e.message for e in errors)))
                probes = document["runs"][0]["probes"]
                summary = {probe: (probes[probe]["sent"], probes[probe]["answered"], probes[probe]["lost"])
                           for probe in ("echo", "controller")}
                failures.check(status == 1 and summary == {"echo": (40, 30, 10), "controller": (40, 32, 8)} and
                               probes["echo"]["loss_percent"] == 25 and
                               probes["controller"]["loss_percent"] == 20,
                               "%s: exit code %d, %r\n%s" % (name, status, probes, err))
            except (ValueError, KeyError, IndexError, TypeError) as error:
                failures.check(False, "%s: %s\n%s%s" % (name, error, out, err))
            try:
                rows, lines = read_series_csv(series)
                lost_echo = [i for i, row in enumerate(rows) if row["echo_ergebnis"] != "replied"]
                lost_controller = [i for i, row in enumerate(rows) if row["controller_ergebnis"] != "accepted"]
                failures.check(lines == 40 and len(rows) == 40, "%s: %d CSV rows" % (name, lines))
                failures.check(every_nth(lost_echo, 4, 10) and
                               all(rows[i]["echo_ergebnis"] == "timed_out" and rows[i]["echo_ms"] == ""
                                   for i in lost_echo),
                               "%s: lost echoes in rows %r" % (name, lost_echo))
                failures.check(every_nth(lost_controller, 5, 8) and
                               all(rows[i]["controller_ergebnis"] == "no_reply" and rows[i]["controller_ms"] == ""
                                   and rows[i]["antwort_laenge"] == "" for i in lost_controller),
                               "%s: lost replies in rows %r" % (name, lost_controller))
                answered = [row for i, row in enumerate(rows) if i not in lost_controller]
                failures.check(all(float(row["controller_ms"].replace(",", ".")) > 0 and
                                   row["antwort_laenge"] == "5" for row in answered) and
                               all(float(row["echo_ms"].replace(",", ".")) >= 0
                                   for i, row in enumerate(rows) if i not in lost_echo),
                               "%s: answered rows %r" % (name, answered))
                times = [row["zeit"] for row in rows]
                failures.check(times == sorted(times) and len(set(times)) == 40,
                               "%s: times out of order %r" % (name, times))
            except (OSError, AssertionError, IndexError, ValueError) as error:
                failures.check(False, "%s: CSV file: %s" % (name, error))
        else:
            print("not tested with counted losses: no nft (Debian: nftables)")

        # The time limit: a silent device's ten cycles would take eleven
        # seconds; the check ends after one, with UNKNOWN, and nothing of it
        # is left running (the call returns when the process has ended).
        for output, check_output in (
                ([], lambda out: out.startswith(
                    "LINKWART UNKNOWN - 127.0.0.3: Zeitgrenze erreicht – Prüfung nach 1 s abgebrochen | ")),
                (["--json"], lambda out: not sorted(validator.iter_errors(json.loads(out)), key=str) and
                 json.loads(out)["runs"][0]["timed_out"] is True and json.loads(out)["exit_code"] == 3),
                (["--prometheus"], lambda out: check_prometheus(out)[
                    ("linkwart_state", frozenset({("address", "127.0.0.3")}))] == 3)):
            started = time.monotonic()
            status, out, err = program.run("-t", "1", "-p", "10", *output, "127.0.0.3")
            took = time.monotonic() - started
            try:
                good = check_output(out)
            except (ValueError, KeyError, AssertionError) as error:
                good = "%s" % error
            failures.check(status == 3 and good is True and took < 6,
                           "time limit %r: exit code %d after %.1f s (%s)\n%s%s" %
                           (output, status, took, good, out, err))

        # Prometheus' text format, for one address and for several.
        for arguments, code in ((["127.0.0.2"], 0),
                                (["-p", "3", "--interval", "0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4"], 2)):
            status, out, err = program.run("--prometheus", *arguments)
            addresses = [a for a in arguments if a.startswith("127.")]
            cycles = 3 if "-p" in arguments else 1
            try:
                samples = check_prometheus(out)

                def value(name, **labels):
                    return samples.get((name, frozenset(labels.items())))
                problems = []
                for address in addresses:
                    answering = address == "127.0.0.2"
                    for check, up in (("winsock", 1), ("network", 1), ("internet", 0), ("echo", 1),
                                      ("controller", 1 if answering else 0)):
                        if value("linkwart_up", address=address, check=check) != up:
                            problems.append("%s %s up" % (address, check))
                    for check in ("echo", "controller"):
                        if value("linkwart_probes_sent", address=address, check=check) != cycles:
                            problems.append("%s %s sent" % (address, check))
                    lost = value("linkwart_probes_lost", address=address, check="controller")
                    if lost != (0 if answering else cycles):
                        problems.append("%s lost %r" % (address, lost))
                    rtt = value("linkwart_round_trip_seconds", address=address, check="controller")
                    if (rtt is not None and 0 < rtt < 1) != answering:
                        problems.append("%s round trip %r" % (address, rtt))
                if abs((value("linkwart_last_run_timestamp_seconds") or 0) - time.time()) > 300:
                    problems.append("timestamp")
                failures.check(status == code and not problems,
                               "--prometheus %r: exit code %d, %r\n%s%s" % (arguments, status, problems, out, err))
            except (AssertionError, ValueError) as error:
                failures.check(False, "--prometheus %r: %s\n%s%s" % (arguments, error, out, err))

        # The figures of several cycles in the JSON document.
        status, out, err = program.run("--json", "-p", "3", "--interval", "0.2", "127.0.0.2", "127.0.0.3")
        try:
            document = json.loads(out)
            errors = sorted(validator.iter_errors(document), key=str)
            failures.check(not errors, "--json -p 3: " + "; ".join(e.message for e in errors))
            answering, silent = (run["probes"] for run in document["runs"])
            failures.check(status == 2 and document["cycles"] == 3 and
                           document["thresholds"]["controller"]["critical"] == {"round_trip_ms": 1000, "loss_percent": 60} and
                           answering["controller"]["answered"] == 3 and answering["controller"]["round_trip_ms"] is not None and
                           silent["controller"]["lost"] == 3 and silent["controller"]["loss_percent"] == 100 and
                           silent["controller"]["round_trip_ms"] is None and silent["echo"]["answered"] == 3,
                           "--json -p 3: exit code %d, %r" % (status, [answering, silent]))
        except (ValueError, KeyError, TypeError) as error:
            failures.check(False, "--json -p 3: %s\n%s%s" % (error, out, err))

        # A device behind a gateway: the way to it as data. The gateway is a
        # namespace of its own at the end of a second veth pair, so it
        # answers ARP; the device behind it answers nothing, since the
        # gateway forwards nothing.
        gateway = namespace.name + "gw"
        sh("ip", "netns", "add", gateway)
        try:
            for step in (["link", "add", "lwg0", "type", "veth", "peer", "name", "lwg1"],
                         ["link", "set", "lwg1", "netns", gateway],
                         ["addr", "add", "198.18.7.1/24", "dev", "lwg0"],
                         ["link", "set", "lwg0", "up"]):
                sh("ip", "-n", namespace.name, *step)
            for step in (["addr", "add", "198.18.7.254/24", "dev", "lwg1"],
                         ["link", "set", "lwg1", "up"]):
                sh("ip", "-n", gateway, *step)
            sh("ip", "-n", namespace.name, "route", "add", "198.19.5.0/24", "via",
               "198.18.7.254", "dev", "lwg0")
            for _ in range(100):
                state = subprocess.run(["ip", "-n", namespace.name, "link", "show", "lwg0"],
                                       capture_output=True, text=True).stdout
                if "LOWER_UP" in state:
                    break
                time.sleep(0.03)
            status, out, err = program.run("--json", "198.19.5.7")
            gateway_mac = re.search(r"link/ether ([0-9a-f:]+)", subprocess.run(
                ["ip", "-n", gateway, "link", "show", "lwg1"], capture_output=True,
                text=True).stdout).group(1).upper().replace(":", "-")
        finally:
            subprocess.run(["ip", "-n", namespace.name, "link", "del", "lwg0"])
            subprocess.run(["ip", "netns", "del", gateway])
        try:
            document = json.loads(out)
            errors = sorted(validator.iter_errors(document), key=str)
            failures.check(not errors, "gateway --json: " + "; ".join(e.message for e in errors))
            path = document["runs"][0]["path"]
            failures.check(path["examined"] and path["route"] == "found" and
                           path["gateway"] == "198.18.7.254" and path["source"] == "198.18.7.1" and
                           path["interface"] is not None and
                           path["neighbour"] is not None and
                           path["neighbour"]["address"] == "198.18.7.254" and
                           path["neighbour"]["state"] == "reachable" and
                           path["neighbour"]["mac"] == gateway_mac,
                           "gateway --json path: %r" % path)
            # Wine names an interface in its own way; Linux by its name.
            if not args.runner:
                failures.check(path["interface"]["name"] == "lwg0" and path["carrier"] is True,
                               "gateway --json interface: %r" % path)
        except (ValueError, KeyError, IndexError, TypeError) as error:
            failures.check(False, "gateway --json: %s\n%s%s" % (error, out, err))
        # A saved Verlauf read back (--read): the live run's output forms,
        # judged by -w/-c; a file that is no Verlauf is UNKNOWN with the
        # reader's sentence.
        saved = os.path.join(work, "verlauf.csv")
        with open(saved, "w", newline="", encoding="utf-8") as saved_file:
            saved_file.write(
                "# Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;rechner=WERKSTATT\r\n" +
                ";".join(CSV_HEADER) + "\r\n"
                "2026-12-11T10:41:00.000+01:00;0,100;replied;2,000;accepted;5\r\n"
                "2026-12-11T10:41:01.000+01:00;;timed_out;2,000;accepted;5\r\n"
                "2026-12-11T10:41:02.000+01:00;;timed_out;;no_reply;\r\n"
                "2026-12-11T10:41:03.000+01:00;;timed_out;4,000;accepted;5\r\n"
                "2026-12-11T10:41:04.000+01:00;0,300;replied;3,000;accepted;5\r\n")
        echo_allowed = ["--echo-warning", "1000,70%"]
        for name, arguments, code, first in [
                ("--read", [], 1, "LINKWART WARNING - 192.168.0.50: Controller antwortet auf 4 von 5 Abfragen"),
                ("--read, echo allowed", echo_allowed, 0, "LINKWART OK - 192.168.0.50: "),
                ("--read -w", echo_allowed + ["-w", "2,50%"], 1, "LINKWART WARNING - "),
                ("--read -c", echo_allowed + ["-w", "2,50%", "-c", "2.5,50%"], 2, "LINKWART CRITICAL - ")]:
            status, out, err = program.run("--read", native(saved), *arguments)
            failures.check(status == code and out.startswith(first) and
                           "Echo: Ausfall " in out and "Controller: 5 gesendet, 4 beantwortet" in out,
                           "%s: exit code %d\n%s%s" % (name, status, out, err))
            try:
                performance_of(out)
            except AssertionError as error:
                failures.check(False, "%s: %s" % (name, error))
        status, out, err = program.run("--read", native(saved), "--json")
        try:
            document = json.loads(out)
            errors = sorted(validator.iter_errors(document), key=str)
            failures.check(status == 1 and not errors and document["exit_code"] == 1 and
                           [run["address"] for run in document["runs"]] == ["192.168.0.50"],
                           "--read --json: %d %s\n%s" % (status, "; ".join(e.message for e in errors), out))
        except ValueError as error:
            failures.check(False, "--read --json is no JSON document: %s\n%s" % (error, out))
        status, out, err = program.run("--read", native(saved), "--prometheus")
        try:
            check_prometheus(out)
            failures.check(status == 1, "--read --prometheus: exit code %d" % status)
        except AssertionError as error:
            failures.check(False, "--read --prometheus: %s\n%s" % (error, out))
        broken = os.path.join(work, "kaputt.csv")
        with open(broken, "w", encoding="utf-8") as broken_file:
            broken_file.write("zeit;echo_ms\n")
        status, out, err = program.run("--read", native(broken))
        failures.check(status == 3 and "Die Spalte „echo_ergebnis“ fehlt" in err,
                       "--read of a broken file: %d %r %r" % (status, out, err))

    finally:
        devices.stop()
        if args.runner:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)
        namespace.remove()
        shutil.rmtree(work, ignore_errors=True)

    for message in failures.messages:
        print("FAILED:", message)
    print("%s: %s" % (os.path.basename(args.program), "failed" if failures.messages else "passed"))
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())

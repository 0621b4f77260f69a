"""What the namespace tests share: network namespaces by role, removed
together; processes started with a log each; the Windows program's Wine
started inside a namespace; a run's output as text.

Everything here acts only inside the namespaces a test made."""
import os
import subprocess
import time


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
        return condition


def sh(*command):
    subprocess.run(command, check=True)


class Namespaces:
    """Namespaces by role (prefix + role + process id), removed together."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.names = {}

    def add(self, role):
        name = "%s%s%d" % (self.prefix, role, os.getpid())
        sh("ip", "netns", "add", name)
        self.names[role] = name
        self.ip(role, "link", "set", "lo", "up")
        return name

    def ip(self, role, *args):
        sh("ip", "-n", self.names[role], *args)

    def exec_prefix(self, role):
        return ["ip", "netns", "exec", self.names[role]]

    def run(self, role, *command):
        sh(*self.exec_prefix(role), *command)

    def sysctl(self, role, setting):
        self.run(role, "sysctl", "-q", "-w", setting)

    def link(self, role, device, bridge_role, bridge):
        """A veth pair from role's device to the bridge in bridge_role."""
        peer = "p" + device + role
        self.ip(role, "link", "add", device, "type", "veth", "peer", "name", peer)
        self.ip(role, "link", "set", peer, "netns", self.names[bridge_role])
        self.ip(bridge_role, "link", "set", peer, "master", bridge)
        self.ip(bridge_role, "link", "set", peer, "up")
        self.ip(role, "link", "set", device, "up")

    def pair(self, role, device, other_role, other_device):
        """A veth pair between two namespaces, both ends up."""
        self.ip(role, "link", "add", device, "type", "veth", "peer", "name", other_device)
        self.ip(role, "link", "set", other_device, "netns", self.names[other_role])
        self.ip(role, "link", "set", device, "up")
        self.ip(other_role, "link", "set", other_device, "up")

    def wait_up(self, role, device):
        for _ in range(200):
            state = subprocess.run(["ip", "-n", self.names[role], "link", "show", device],
                                   capture_output=True, text=True).stdout
            if "LOWER_UP" in state:
                return
            time.sleep(0.03)

    def mac(self, role, device):
        shown = subprocess.run(["ip", "-n", self.names[role], "-o", "link", "show", device],
                               capture_output=True, text=True).stdout
        return shown.split("link/ether ")[1].split()[0].upper().replace(":", "-")

    def remove(self):
        for name in self.names.values():
            subprocess.run(["ip", "netns", "del", name])


class Processes:
    """Processes by name, each with its log in the work folder."""

    def __init__(self, work, env):
        self.work, self.env, self.running = work, env, {}

    def start(self, name, command, ready=None):
        """Starts command; with ready, waits until that file holds a line."""
        log = open(os.path.join(self.work, name + ".log"), "w")
        if ready and os.path.exists(ready):
            os.remove(ready)
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=self.env)
        self.running[name] = process
        for _ in range(600):
            if ready is None or (os.path.exists(ready) and open(ready).read().strip()):
                return process
            if process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("%s did not start:\n%s" % (name, open(log.name).read()))

    def log(self, name):
        return open(os.path.join(self.work, name + ".log")).read()

    def stop(self, name):
        process = self.running.pop(name)
        if process.poll() is None:
            process.terminate()
        process.wait()

    def stop_all(self):
        for name in list(self.running):
            self.stop(name)


def run_program(command, env, *arguments):
    """Exit status, output and errors of a run. The Windows program writes
    CR LF; Wine's complaints about its own helper processes (lines starting
    "wine: ") are not the program's."""
    result = subprocess.run(command + list(arguments), capture_output=True, env=env, timeout=300)
    errors = result.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    errors = "".join(line for line in errors.splitlines(keepends=True)
                     if not line.startswith("wine: "))
    return result.returncode, result.stdout.decode("utf-8").replace("\r\n", "\n"), errors


def start_wine(prefix, runner, program, env):
    """Wine's server and services inside the namespace of prefix, started
    before the runs, so a run's end does not race the next one's start."""
    subprocess.run(prefix + [runner, "wineboot", "-i"], env=env, capture_output=True)
    subprocess.run(prefix + ["/usr/lib/wine/wineserver", "-w"], env=env)
    # The server stays: it must not hold the test's output open (the test
    # runner would wait for it), so it gets none.
    subprocess.run(prefix + ["/usr/lib/wine/wineserver", "-p"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(prefix + [runner, program, "--version"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

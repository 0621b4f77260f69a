// One echo request to 127.0.0.1 through the program's own echo check, for the
// install test to run as an unprivileged user with the capability the package
// gives the program. Starts as the program does (PrepareEchoSockets first),
// then prints the kind of ICMP socket the echo gets (and the system's error
// when it gets none), whether the echo was answered, and the capabilities the
// process holds afterwards; exits 0 only when answered.
#include <cstdio>
#include <fstream>
#include <string>

#include "NetChecks.h"
#include "icmp_linux.h"
#include "os.h"
#include "prepare_echo.h"

namespace {

// Loopback only: this runs on machines whose network is none of our business.
constexpr const char* kLoopback = "127.0.0.1";
constexpr unsigned kEchoWaitMs = 1000;

const char* NameOf(os::IcmpSocketKind kind) {
    switch (kind) {
        case os::IcmpSocketKind::Datagram:
            return "datagram";
        case os::IcmpSocketKind::Raw:
            return "raw";
        case os::IcmpSocketKind::None:
            break;
    }
    return "none";
}

// The "CapInh:", "CapPrm:" and "CapEff:" lines of this process's status.
std::string Capabilities() {
    std::ifstream status("/proc/self/status");
    std::string lines;
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapInh:") || line.starts_with("CapPrm:") ||
            line.starts_with("CapEff:"))
            lines += line + "\n";
    return lines.empty() ? "CapEff: unknown\n" : lines;
}

}  // namespace

int main() {
    os::PrepareEchoSockets(1);
    {
        // Closed before the echo, which then has the kept raw socket to
        // itself.
        os::IcmpSocket probe;
        std::printf("socket: %s\n", NameOf(probe.Kind()));
        if (probe.Kind() == os::IcmpSocketKind::None) {
            const os::EchoResult failure = probe.Echo(0x0100007F, 0);
            std::printf("error: %s\n", failure.code ? failure.code->name.c_str() : "none");
        }
    }
    const bool answered = PingHost(kLoopback, kEchoWaitMs);
    std::printf("echo %s: %s\n%s", kLoopback, answered ? "answered" : "no answer",
                Capabilities().c_str());
    return answered ? 0 : 1;
}

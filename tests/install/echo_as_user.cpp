// One echo request to 127.0.0.1 through the program's own echo check, for the
// install test to run as an unprivileged user with the capability the package
// gives the program. Prints the kind of ICMP socket this process can open (and
// the errno when it can open none), whether the echo was answered, and
// the effective capabilities it holds afterwards; exits 0 only when answered.
#include <cstdio>
#include <fstream>
#include <string>

#include "NetChecks.h"
#include "icmp_linux.h"
#include "os.h"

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

// The "CapEff:" line of this process's status.
std::string EffectiveCapabilities() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapEff:")) return line;
    return "CapEff: unknown";
}

}  // namespace

int main() {
    {
        os::IcmpSocket probe;
        std::printf("socket: %s\n", NameOf(probe.Kind()));
        if (probe.Kind() == os::IcmpSocketKind::None) {
            const os::EchoResult failure = probe.Echo(0x0100007F, 0);
            std::printf("error: %s\n", failure.code ? failure.code->name.c_str() : "none");
        }
    }
    const bool answered = PingHost(kLoopback, kEchoWaitMs);
    std::printf("echo %s: %s\n%s\n", kLoopback, answered ? "answered" : "no answer",
                EffectiveCapabilities().c_str());
    return answered ? 0 : 1;
}

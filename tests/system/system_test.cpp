// The checks and the interface display on the real Linux services, on
// loopback and inside network namespaces each test makes for itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPHelper.h"
#include "NetChecks.h"
#include "RunReport.h"
#include "TestRun.h"
#include "Unit1.h"
#include "dotted_decimal.h"
#include "icmp_linux.h"
#include "net_raw_capability.h"
#include "netns.h"
#include "os.h"
#include "prepare_echo.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class RealSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = WhyNoNamespaces(); !why.empty()) GTEST_SKIP() << why;
    }
};

// The sets of this thread that hold CAP_NET_RAW, such as "CapPrm CapEff".
std::string SetsHoldingNetRaw() {
    std::ifstream status("/proc/thread-self/status");
    std::string key;
    std::string value;
    std::string sets;
    while (status >> key >> value) {
        if ((key == "CapInh:" || key == "CapPrm:" || key == "CapEff:") &&
            (std::stoull(value, nullptr, 16) & (1ULL << 13)) != 0)
            sets += (sets.empty() ? "" : " ") + key.substr(0, 6);
    }
    return sets;
}

// Runs `body` in a child process, which may give up what this one may not;
// returns the failures the child wrote, or why it ended abnormally.
std::string InChildProcess(const std::function<void(std::string& failures)>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string failures;
        body(failures);
        if (::write(pipeEnds[1], failures.data(), failures.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // A child that hangs is a failure to report, not a test run that waits
    // until the test driver gives up on it.
    constexpr auto kChildLimit = std::chrono::seconds(120);
    const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
    std::string failures;
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            failures += "the child process did not end within 120 s\n";
            break;
        }
        const ssize_t size = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (size <= 0) break;
        failures.append(buffer, static_cast<std::size_t>(size));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures += "the child process ended with status " + std::to_string(status);
    return failures;
}

void Expect(std::string& failures, bool condition, const std::string& what) {
    if (!condition) failures += what + "\n";
}

// Whether a socket of this kind is refused for lack of privilege.
bool Refused(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == EPERM;
}

// What every prepared process must show: no CAP_NET_RAW in any set, and no
// way to the sockets that need it.
void ExpectNoNetRaw(std::string& failures) {
    const std::string sets = SetsHoldingNetRaw();
    Expect(failures, sets.empty(), "CAP_NET_RAW still in " + sets);
    Expect(failures, Refused(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)), "a packet socket opened");
    Expect(failures, Refused(AF_INET, SOCK_RAW, IPPROTO_ICMP), "a new raw ICMP socket opened");
}

bool EchoAnswered(os::IcmpSocket& socket) {
    return socket.Echo(*os::ParseDottedDecimal("127.0.0.1"), 1000).outcome ==
           os::EchoOutcome::Replied;
}

// Three echoes at once, each holding its socket, then more runs one after
// the other; `kind` is the socket each echo must hold. Raw sockets kept at
// start are shared: the third echo waits for none of them.
void ExpectEchoesOfKind(std::string& failures, os::IcmpSocketKind kind) {
    {
        os::IcmpSocket sockets[3];
        bool answered[3] = {false, false, false};
        std::vector<std::thread> others;
        for (int i = 1; i < 3; ++i)
            others.emplace_back([&, i] { answered[i] = EchoAnswered(sockets[i]); });
        answered[0] = EchoAnswered(sockets[0]);
        for (std::thread& other : others) other.join();
        for (int i = 0; i < 3; ++i) {
            Expect(failures, sockets[i].Kind() == kind,
                   "socket " + std::to_string(i) + " of another kind");
            Expect(failures, answered[i],
                   "echo " + std::to_string(i) + " of three at once unanswered");
        }
    }
    for (int run = 0; run < 3; ++run)
        Expect(failures, PingHost("127.0.0.1", 1000), "run " + std::to_string(run) + " unanswered");
}

// The finding when the echo has no socket: both remedies.
void ExpectNoEchoWithBothRemedies(std::string& failures) {
    Finding finding;
    Expect(failures, !PingHost("127.0.0.1", 1000, finding), "an echo without any socket");
    std::string facts;
    for (const std::string& fact : finding.Facts) facts += fact + " ";
    Expect(failures,
           finding.Text == "Das Programm darf auf diesem System kein ICMP senden." &&
               facts.find("setcap cap_net_raw+p") != std::string::npos &&
               facts.find("net.ipv4.ping_group_range") != std::string::npos,
           "finding: " + finding.Text + " " + facts);
}

// One echo request straight through the ICMP service.
os::EchoResult SendEcho(const char* address, os::DWORD timeoutMs) {
    return os::Echo(*os::ParseDottedDecimal(address), timeoutMs);
}

// The echo's line in the report of a run against address, and no Windows
// code anywhere outside a "Systemmeldung:" line.
void ExpectInReport(const char* address, const std::string& line) {
    RunRecord record;
    TestRun run(record);
    ASSERT_TRUE(run.CheckAddress(address));
    run.CheckPing();
    const std::string report = BuildReport(record, {"Linkwart", "jetzt", "pc"});
    EXPECT_NE(report.find(line), std::string::npos) << report;
    for (const char* windows : {"Status 11", "Code 10", "WSAE", "Start-Code"})
        EXPECT_EQ(report.find(windows), std::string::npos) << report;
}

// One namespace with loopback up and a veth pair whose both ends are inside.
std::unique_ptr<NetworkNamespace> NamespaceWithVeth() {
    auto space = std::make_unique<NetworkNamespace>();
    space->Ip("link set lo up");
    space->Ip("link add lwa type veth peer name lwb");
    space->Ip("link set lwa up");
    space->Ip("link set lwb up");
    return space;
}

TEST_F(RealSystem, EchoToLoopbackIsAnsweredOverBothKindsOfIcmpSocket) {
    // ping_group_range decides, per namespace, whether root gets a ping
    // socket or falls back to a raw one.
    const struct {
        const char* range;
        os::IcmpSocketKind kind;
    } cases[] = {{"1 0", os::IcmpSocketKind::Raw}, {"0 2147483647", os::IcmpSocketKind::Datagram}};
    for (const auto& c : cases) {
        NetworkNamespace space;
        space.Ip("link set lo up");
        space.Sysctl(std::string("net.ipv4.ping_group_range=\"") + c.range + "\"");
        const NetworkNamespace::Inside inside(space);
        // This process never prepared: root's own privilege opens the raw
        // socket where one is needed.
        {
            os::IcmpSocket socket;
            EXPECT_EQ(socket.Kind(), c.kind) << c.range;
        }
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.000.000.001"})
            EXPECT_TRUE(PingHost(address, 1000)) << address << " with range " << c.range;

        const os::EchoResult echo = SendEcho("127.0.0.1", 1000);
        EXPECT_EQ(echo.outcome, os::EchoOutcome::Replied) << c.range;
        EXPECT_TRUE(echo.sent) << c.range;
        EXPECT_EQ(echo.from, 0x0100007Fu) << c.range;
        EXPECT_FALSE(echo.code.has_value()) << c.range;
        EXPECT_TRUE(echo.ttl.has_value()) << "the reply's TTL with range " << c.range;
    }
}

// A process that prepares as the programs do: its raw sockets opened at start
// serve every echo, any number at a time, and CAP_NET_RAW is gone from every
// set, even for root.
TEST_F(RealSystem, PreparedProcessEchoesWithoutCapability) {
    NetworkNamespace space;
    space.Ip("link set lo up");
    // Ping sockets not allowed: two raw sockets kept.
    space.Sysctl("net.ipv4.ping_group_range=\"1 0\"");
    EXPECT_EQ(InChildProcess([&space](std::string& failures) {
                  const NetworkNamespace::Inside inside(space);
                  os::PrepareEchoSockets(2);
                  ExpectNoNetRaw(failures);
                  ExpectEchoesOfKind(failures, os::IcmpSocketKind::Raw);
              }),
              "");
    // No capability from the start: no socket, and both remedies.
    EXPECT_EQ(InChildProcess([&space](std::string& failures) {
                  const NetworkNamespace::Inside inside(space);
                  os::DropNetRawCapability();
                  os::PrepareEchoSockets(1);
                  ExpectNoNetRaw(failures);
                  ExpectNoEchoWithBothRemedies(failures);
              }),
              "");
    // Ping sockets allowed: none kept, nothing raised. Should the setting
    // change later, the echo has no socket and names both remedies.
    space.Sysctl("net.ipv4.ping_group_range=\"0 2147483647\"");
    EXPECT_EQ(InChildProcess([&space](std::string& failures) {
                  const NetworkNamespace::Inside inside(space);
                  os::PrepareEchoSockets(2);
                  ExpectNoNetRaw(failures);
                  ExpectEchoesOfKind(failures, os::IcmpSocketKind::Datagram);
                  space.Sysctl("net.ipv4.ping_group_range=\"1 0\"");
                  ExpectNoEchoWithBothRemedies(failures);
              }),
              "");
}

TEST_F(RealSystem, EchoToLoopbackOfThisMachine) {
    EXPECT_TRUE(PingHost("127.0.0.1", 1000));
}

TEST_F(RealSystem, AddressWithNothingBehindItIsFalseAfterTheWait) {
    const auto space = NamespaceWithVeth();
    space->Ip("addr add 198.18.0.1/24 dev lwa");
    for (const char* range : {"1 0", "0 2147483647"}) {
        space->Sysctl(std::string("net.ipv4.ping_group_range=\"") + range + "\"");
        const NetworkNamespace::Inside inside(*space);
        const auto start = Clock::now();
        EXPECT_FALSE(PingHost("198.18.0.99", 1000)) << range;
        const long long waited = MillisecondsSince(start);
        EXPECT_GE(waited, 950) << range;
        EXPECT_LT(waited, 1500) << range;
        const os::EchoResult echo = SendEcho("198.18.0.99", 300);
        EXPECT_EQ(echo.outcome, os::EchoOutcome::TimedOut) << range;
        EXPECT_TRUE(echo.sent) << range;
    }
}

// A request the system will not send at all fails at once, and the finding
// says that nothing was sent and why, in Linux's own terms and the user's
// language.
TEST_F(RealSystem, EchoTheSystemWillNotSendSaysWhy) {
    const auto space = NamespaceWithVeth();
    space->Ip("addr add 198.18.0.1/24 dev lwa");
    space->Ip("route add unreachable 198.19.1.0/24");
    space->Ip("route add prohibit 198.19.2.0/24");
    space->Ip("route add blackhole 198.19.3.0/24");
    const struct {
        const char* address;
        os::EchoOutcome outcome;
        const char* errnoName;
        const char* text;
    } cases[] = {
        {"198.19.0.5", os::EchoOutcome::NoRoute, "ENETUNREACH",  // no route at all
         "Das Echo wurde nicht gesendet: Dieser PC hat keine Route zu dieser Adresse."},
        {"198.19.1.5", os::EchoOutcome::NoRoute, "EHOSTUNREACH",
         "Das Echo wurde nicht gesendet: Dieser PC hat keine Route zu dieser Adresse."},
        {"198.19.2.5", os::EchoOutcome::Prohibited, "EACCES",
         "Das Echo wurde nicht gesendet: Eine Route oder die Firewall dieses PCs verbietet es."},
        {"198.19.3.5", os::EchoOutcome::Discarded, "EINVAL",
         "Das Echo wurde nicht gesendet: Eine Route dieses PCs verwirft es."},
    };
    // The C library's texts in German where the locale is there (./test.sh
    // makes it); otherwise in English, still labelled as the system's.
    const bool german = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr;
    for (const char* range : {"1 0", "0 2147483647"}) {
        space->Sysctl(std::string("net.ipv4.ping_group_range=\"") + range + "\"");
        const NetworkNamespace::Inside inside(*space);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.address) + " with range " + range);
            const auto start = Clock::now();
            const os::EchoResult echo = SendEcho(c.address, 1000);
            EXPECT_LT(MillisecondsSince(start), 500);
            EXPECT_EQ(echo.outcome, c.outcome);
            EXPECT_FALSE(echo.sent);
            ASSERT_TRUE(echo.code.has_value());
            EXPECT_EQ(echo.code->name, c.errnoName);
            Finding finding;
            EXPECT_FALSE(PingHost(c.address, 1000, finding));
            EXPECT_EQ(finding.Text, c.text);
            ExpectInReport(c.address, std::string("Netzwerk Ping: fehlgeschlagen – ") + c.text +
                                          "\n    Systemmeldung: " + c.errnoName + " (");
            ASSERT_EQ(finding.Facts.size(), 1u);
            EXPECT_TRUE(finding.Facts[0].starts_with(std::string("Systemmeldung: ") + c.errnoName))
                << finding.Facts[0];
            if (german && c.outcome == os::EchoOutcome::Discarded) {
                // The C library's German text, its umlaut whole.
                EXPECT_THAT(finding.Facts[0],
                            ::testing::StartsWith("Systemmeldung: EINVAL (22): "));
                EXPECT_THAT(finding.Facts[0], ::testing::HasSubstr("ungültig"));
            }
        }
    }
    std::setlocale(LC_MESSAGES, "C");
}

// A socket the system will not give is a failed sockets check, not a ready one.
TEST(RealSockets, NoSocketToBeHadFailsTheCheck) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit none{0, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    Finding finding;
    const bool ready = IsWinsockReady(finding);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_FALSE(ready);
    EXPECT_EQ(finding.Text,
              "Die Sockets-Schicht ist nicht nutzbar: Das System hat gerade keinen Socket frei.");
    ASSERT_EQ(finding.Facts.size(), 1u);
    EXPECT_TRUE(finding.Facts[0].starts_with("Systemmeldung: EMFILE (24)")) << finding.Facts[0];
}

// The client 198.18.0.1 behind the router 198.18.0.2, which answers for
// itself and knows that 198.19.0.0/24 is unreachable; 198.18.0.99 is nobody.
void ConnectThroughRouter(const NetworkNamespace& client, const NetworkNamespace& router) {
    client.Ip("link set lo up");
    router.Ip("link set lo up");
    client.Ip("link add lwc type veth peer name lwr netns " + router.Name());
    client.Ip("addr add 198.18.0.1/24 dev lwc");
    router.Ip("addr add 198.18.0.2/24 dev lwr");
    client.Ip("link set lwc up");
    router.Ip("link set lwr up");
    client.Ip("route add default via 198.18.0.2");
    router.Ip("route add unreachable 198.19.0.0/24");
    router.Sysctl("net.ipv4.ip_forward=1");
    router.Sysctl("net.ipv4.icmp_ratelimit=0");
}

// A router that knows the target is unreachable answers at once with
// "destination host unreachable": a reply, but not the device's.
TEST_F(RealSystem, RoutersHostUnreachableIsNoAnswer) {
    NetworkNamespace client;
    NetworkNamespace router;
    ConnectThroughRouter(client, router);

    for (const char* range : {"1 0", "0 2147483647"}) {
        client.Sysctl(std::string("net.ipv4.ping_group_range=\"") + range + "\"");
        const NetworkNamespace::Inside inside(client);
        // The router itself answers: the path works.
        EXPECT_TRUE(PingHost("198.18.0.2", 1000)) << range;

        const auto start = Clock::now();
        const os::EchoResult echo = SendEcho("198.19.0.5", 1000);
        const long long waited = MillisecondsSince(start);
        EXPECT_EQ(echo.outcome, os::EchoOutcome::HostUnreachable) << range;
        EXPECT_TRUE(echo.sent) << range;
        EXPECT_EQ(echo.from, 0x020012C6u /* 198.18.0.2 */) << range;
        EXPECT_EQ(echo.icmpType, 3) << range;
        EXPECT_EQ(echo.icmpCode, 1) << range;
        EXPECT_LT(waited, 500) << range;
        // The router sends only a few errors a second: the run's echo is the last here.
        ExpectInReport("198.19.0.5",
                       "Netzwerk Ping: fehlgeschlagen – 198.18.0.2 meldet: Zielhost nicht "
                       "erreichbar.\n    Nach ");
    }
}

// ---- Many echoes at once ----------------------------------------------------

constexpr const char* kLateAddress = "198.18.0.3";
constexpr auto kLateDelay = std::chrono::milliseconds(500);

// Answers the echo requests to one address of the router's after a delay, in
// its kernel's stead (icmp_echo_ignore_all): a device that takes its time,
// which the kernel cannot be made to be.
class LateResponder {
  public:
    LateResponder(const NetworkNamespace& space, const char* address) {
        const NetworkNamespace::Inside inside(space);
        socket_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        // Bound: it hears only the requests to this address, and answers from it.
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = *os::ParseDottedDecimal(address);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)
            ADD_FAILURE() << "no responder socket";
        // A process, not a thread: the tests fork their echoing children
        // while it runs, and a child forked while another thread held a lock
        // (the sanitizer's allocator's, say) would wait for it for ever.
        responder_ = ::fork();
        if (responder_ == 0) {
            Serve();
            ::_exit(0);
        }
    }
    ~LateResponder() {
        if (responder_ > 0) {
            ::kill(responder_, SIGKILL);
            ::waitpid(responder_, nullptr, 0);
        }
        ::close(socket_);
    }
    LateResponder(const LateResponder&) = delete;
    LateResponder& operator=(const LateResponder&) = delete;

  private:
    struct Reply {
        Clock::time_point due;
        sockaddr_in to;
        std::array<unsigned char, 64> icmp;
        std::size_t size;
    };

    static void SetChecksum(unsigned char* icmp, std::size_t size) {
        icmp[2] = icmp[3] = 0;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i + 1 < size; i += 2) sum += (icmp[i] << 8) | icmp[i + 1];
        if (size % 2 != 0) sum += icmp[size - 1] << 8;
        while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
        icmp[2] = static_cast<unsigned char>(~sum >> 8);
        icmp[3] = static_cast<unsigned char>(~sum);
    }

    // Runs until the process is ended; allocates nothing.
    void Serve() {
        std::array<Reply, 256> replies{};  // all wait the same: due in the order they came
        std::size_t first = 0;
        std::size_t count = 0;
        for (;;) {
            pollfd waiting{socket_, POLLIN, 0};
            ::poll(&waiting, 1, 5);
            unsigned char packet[128];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t size = ::recvfrom(socket_, packet, sizeof packet, MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromSize);
            const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
            if (size > 0 && static_cast<std::size_t>(size) >= header + 8 &&
                packet[header] == 8 /* echo request */ && count < replies.size()) {
                Reply& reply = replies[(first + count++) % replies.size()];
                reply = Reply{Clock::now() + kLateDelay, from, {}, 0};
                reply.size = std::min(static_cast<std::size_t>(size) - header, reply.icmp.size());
                std::memcpy(reply.icmp.data(), packet + header, reply.size);
                reply.icmp[0] = 0;  // echo reply, identifier and sequence as asked
                SetChecksum(reply.icmp.data(), reply.size);
            }
            while (count > 0 && replies[first].due <= Clock::now()) {
                const Reply& due = replies[first];
                ::sendto(socket_, due.icmp.data(), due.size, 0,
                         reinterpret_cast<const sockaddr*>(&due.to), sizeof due.to);
                first = (first + 1) % replies.size();
                --count;
            }
        }
    }

    int socket_ = -1;
    pid_t responder_ = -1;
};

// The client behind the router, which answers for 198.18.0.3 after a delay.
struct EchoNetwork {
    explicit EchoNetwork(const std::string& pingGroupRange) {
        ConnectThroughRouter(client, router);
        router.Ip(std::string("addr add ") + kLateAddress + "/24 dev lwr");
        router.Sysctl("net.ipv4.icmp_echo_ignore_all=1");
        client.Sysctl("net.ipv4.ping_group_range=\"" + pingGroupRange + "\"");
        responder = std::make_unique<LateResponder>(router, kLateAddress);
    }
    NetworkNamespace client;
    NetworkNamespace router;
    std::unique_ptr<LateResponder> responder;
};

// Runs `body` for each way an echo comes to its socket, each in a process of
// its own in a network made for it: the raw sockets kept at start (one, or
// two, which receive every packet twice), with the capability gone; ping
// sockets; and a raw socket of each echo's own, in a process that never
// prepared.
void ExpectForEachKindOfSocket(
    const std::function<void(std::string& failures, os::IcmpSocketKind kind)>& body) {
    const struct {
        const char* name;
        const char* range;
        std::size_t rawSocketsKept;  // 0: the process does not prepare
        os::IcmpSocketKind kind;
    } cases[] = {
        {"one raw socket kept", "1 0", 1, os::IcmpSocketKind::Raw},
        {"two raw sockets kept", "1 0", 2, os::IcmpSocketKind::Raw},
        {"ping sockets", "0 2147483647", 1, os::IcmpSocketKind::Datagram},
        {"a raw socket for each echo", "1 0", 0, os::IcmpSocketKind::Raw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EchoNetwork network(c.range);
        EXPECT_EQ(InChildProcess([&](std::string& failures) {
                      const NetworkNamespace::Inside inside(network.client);
                      if (c.rawSocketsKept != 0) {
                          os::PrepareEchoSockets(c.rawSocketsKept);
                          ExpectNoNetRaw(failures);
                      }
                      body(failures, c.kind);
                  }),
                  "");
    }
}

// One echo on a socket of its own choosing, timed from before the socket.
struct TimedEcho {
    os::IcmpSocketKind kind;
    os::EchoExchange echo;
    long long milliseconds;
};

TimedEcho EchoTimed(const std::string& address, os::DWORD waitMs) {
    const auto start = Clock::now();
    os::IcmpSocket socket;
    TimedEcho timed{socket.Kind(), socket.Exchange(*os::ParseDottedDecimal(address), waitMs), 0};
    timed.milliseconds = MillisecondsSince(start);
    return timed;
}

// The outcome and sender, for a failure's message.
std::string Described(const TimedEcho& timed) {
    const os::EchoResult& result = timed.echo.result;
    return "outcome " + std::to_string(static_cast<int>(result.outcome)) + " from " +
           std::to_string(result.from.value_or(0)) + " type " +
           std::to_string(result.icmpType.value_or(-1)) + " code " +
           std::to_string(result.icmpCode.value_or(-1)) + " after " +
           std::to_string(timed.milliseconds) + " ms";
}

// What every echo that was sent must show: the socket kind, and an answer to
// its own request where there is one.
void ExpectOwnAnswer(std::string& failures, const std::string& what, const TimedEcho& timed,
                     os::IcmpSocketKind kind) {
    Expect(failures, timed.kind == kind, what + ": socket of another kind");
    Expect(failures, timed.echo.result.sent, what + ": not sent");
    Expect(failures,
           !timed.echo.answeredSequence || *timed.echo.answeredSequence == timed.echo.sequence,
           what + ": request " + std::to_string(timed.echo.sequence) +
               " credited with the answer to " +
               std::to_string(timed.echo.answeredSequence.value_or(0)));
}

// A reply from the address asked, to this request, within the wait.
void ExpectReplied(std::string& failures, const std::string& address, const TimedEcho& timed,
                   os::IcmpSocketKind kind, os::DWORD waitMs) {
    ExpectOwnAnswer(failures, address, timed, kind);
    const os::EchoResult& result = timed.echo.result;
    Expect(failures,
           result.outcome == os::EchoOutcome::Replied &&
               result.from == os::ParseDottedDecimal(address) &&
               timed.echo.answeredSequence.has_value() && timed.milliseconds < waitMs,
           address + ": not its own reply within the wait: " + Described(timed));
}

// An echo that was sent and timed out after its own wait, not before.
void ExpectTimedOut(std::string& failures, const std::string& address, const TimedEcho& timed,
                    os::IcmpSocketKind kind, os::DWORD waitMs) {
    ExpectOwnAnswer(failures, address, timed, kind);
    Expect(failures,
           timed.echo.result.outcome == os::EchoOutcome::TimedOut && timed.milliseconds >= waitMs &&
               timed.milliseconds < waitMs + 400,
           address + " waiting " + std::to_string(waitMs) +
               " ms: did not time out after its wait: " + Described(timed));
}

// Echoes to loopback addresses of its own, one after the other with pauses,
// so that they overlap the others' waits; among them one that gives up at
// once (its reply comes when nobody waits for it any more) and, in every
// third thread, one that a router answers with "host unreachable".
void LoopbackEchoes(std::string& failures, os::IcmpSocketKind kind, int thread) {
    const std::string prefix = "127.0." + std::to_string(thread) + ".";
    for (int round = 0; round < 6; ++round) {
        const std::string address = prefix + std::to_string(round + 1);
        const TimedEcho answered = EchoTimed(address, 1000);
        ExpectReplied(failures, address, answered, kind, 1000);
        Expect(failures, answered.echo.result.ttl == 64, address + ": not a loopback reply's TTL");
        if (round == 1) {
            const std::string late = prefix + "200";
            ExpectTimedOut(failures, late, EchoTimed(late, 0), kind, 0);
        }
        // The router sends five errors at once, then one a second.
        if (round == 3 && thread % 3 == 0) {
            const std::string unreachable = "198.19.0." + std::to_string(thread + 1);
            const TimedEcho refused = EchoTimed(unreachable, 1000);
            ExpectOwnAnswer(failures, unreachable, refused, kind);
            const os::EchoResult& error = refused.echo.result;
            Expect(failures,
                   error.outcome == os::EchoOutcome::HostUnreachable &&
                       error.from == 0x020012C6u /* 198.18.0.2 */ && error.icmpType == 3 &&
                       error.icmpCode == 1 && refused.echo.answeredSequence.has_value(),
                   unreachable + ": not the router's host unreachable: " + Described(refused));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

// Sixteen threads start at once: ten echo to loopback and through the
// router, two to the late device, four to nobody, each waiting as long as it
// was told.
void ExpectManyEchoesAtOnce(std::string& failures, os::IcmpSocketKind kind) {
    constexpr int kThreads = 16;
    std::vector<std::string> threadFailures(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            std::string& mine = threadFailures[thread];
            start.arrive_and_wait();
            if (thread < 10) {
                LoopbackEchoes(mine, kind, thread);
            } else if (thread < 12) {
                const TimedEcho late = EchoTimed(kLateAddress, 1000);
                ExpectReplied(mine, kLateAddress, late, kind, 1000);
                Expect(mine, late.milliseconds >= kLateDelay.count(),
                       std::string(kLateAddress) + ": answered before the device did");
            } else {
                const auto wait = static_cast<os::DWORD>(200 * (thread - 11));
                ExpectTimedOut(mine, "198.18.0.99", EchoTimed("198.18.0.99", wait), kind, wait);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& each : threadFailures) failures += each;
    // And one alone afterwards.
    ExpectReplied(failures, "127.0.0.1", EchoTimed("127.0.0.1", 1000), kind, 1000);
}

// Many echoes at once, from many threads: each gets the answer to its own
// request (a reply from its own address, a router's error that quotes it) or
// times out after its own wait.
TEST_F(RealSystem, ManyEchoesAtOnceEachGetTheirOwnAnswer) {
    ExpectForEachKindOfSocket(ExpectManyEchoesAtOnce);
}

// Three echoes start one after the other. The first waits for nobody and
// reads for the others until its wait is over; the second gives up before
// its late reply comes; the third's reply comes after both have left, and
// after the second's: it gets its own, within its wait, though no other
// echo is left to read for it.
void ExpectLateAnswers(std::string& failures, os::IcmpSocketKind kind) {
    TimedEcho first{};
    TimedEcho second{};
    TimedEcho third{};
    std::thread one([&] { first = EchoTimed("198.18.0.99", 300); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::thread two([&] { second = EchoTimed(kLateAddress, 100); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    third = EchoTimed(kLateAddress, 1500);
    one.join();
    two.join();
    ExpectTimedOut(failures, "198.18.0.99", first, kind, 300);
    ExpectTimedOut(failures, kLateAddress, second, kind, 100);
    ExpectReplied(failures, kLateAddress, third, kind, 1500);
    Expect(failures, third.milliseconds >= kLateDelay.count(),
           std::string(kLateAddress) + ": answered before the device did");
}

TEST_F(RealSystem, LateReplyReachesItsEchoAfterTheOthersLeft) {
    ExpectForEachKindOfSocket(ExpectLateAnswers);
}

TEST_F(RealSystem, NetworkAndInternetFollowInterfacesAndDefaultRoute) {
    NetworkNamespace space;
    {
        // Only a loopback, and that one down.
        const NetworkNamespace::Inside inside(space);
        EXPECT_FALSE(IsNetworkPresent());
        EXPECT_FALSE(IsInternetConnected());
        EXPECT_TRUE(IsWinsockReady());
    }
    space.Ip("link set lo up");
    {
        const NetworkNamespace::Inside inside(space);
        EXPECT_FALSE(IsNetworkPresent()) << "loopback is no network";
    }
    space.Ip("link add lwa type veth peer name lwb");
    space.Ip("addr add 198.18.0.1/24 dev lwa");
    space.Ip("link set lwa up");
    space.Ip("link set lwb up");
    space.WaitUntilRunning("lwa");
    {
        const NetworkNamespace::Inside inside(space);
        Finding network;
        EXPECT_TRUE(IsNetworkPresent(network));
        EXPECT_EQ(network.Facts, std::vector<std::string>{"Aktive Schnittstellen: lwa, lwb"});
        Finding internet;
        EXPECT_FALSE(IsInternetConnected(internet)) << "no default route yet";
        EXPECT_EQ(internet.Text, "Keine Internetverbindung gemeldet (keine Standardroute).");
    }
    space.Ip("route add default via 198.18.0.254");
    {
        const NetworkNamespace::Inside inside(space);
        Finding internet;
        EXPECT_TRUE(IsInternetConnected(internet));
        EXPECT_EQ(internet.Text, "Standard-Gateway 198.18.0.254 über lwa.");
    }
}

// ---- Several runs at once ---------------------------------------------------------

// A device on loopback that answers every datagram with "!" and four bytes.
class Answerer {
  public:
    Answerer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "no answering socket";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Answerer() {
        ::shutdown(fd_, SHUT_RDWR);  // ends the receive
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }

  private:
    void Serve() {
        for (;;) {
            unsigned char query[16];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t length =
                ::recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (length <= 0) return;
            const unsigned char reply[] = {'!', 1, 2, 3, 4};
            ::sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), size);
        }
    }
    int fd_;
    int port_ = 0;
    std::thread thread_;
};

// Runs in several threads at once share nothing: each gets its own verdicts
// and its own device's answer.
TEST(RealRuns, SeveralThreadsEachRunTheirOwn) {
    Answerer device;
    constexpr int kRuns = 4;
    std::vector<RunRecord> records(kRuns);
    std::vector<std::thread> threads;
    for (RunRecord& record : records) {
        threads.emplace_back([&record, &device] {
            TIdUDPClient client;
            client.SetPort(device.Port());
            RunChecks(record, client, "127.0.0.1");
        });
    }
    for (std::thread& thread : threads) thread.join();
    const bool echoPossible = PingHost("127.0.0.1", 1000);
    for (const RunRecord& record : records) {
        EXPECT_EQ(record[RunCheck::Winsock].verdict, Verdict::Passed);
        EXPECT_EQ(record[RunCheck::Ping].verdict, echoPossible ? Verdict::Passed : Verdict::Failed);
        EXPECT_EQ(record[RunCheck::Controller].verdict, Verdict::Passed)
            << record[RunCheck::Controller].finding.Describe();
        ASSERT_TRUE(record.query.replyFrom.has_value());
        EXPECT_EQ(record.query.replyFrom->port, device.Port());
        EXPECT_TRUE(record.query.dropped.empty());
        EXPECT_TRUE(record.interfaces.scanned);
    }
}

// ---- The interface display on the real address table -----------------------

class RealInterfaces : public RealSystem {
  protected:
    void SetUp() override {
        RealSystem::SetUp();
        if (IsSkipped()) return;
        space = NamespaceWithVeth();
    }
    // A window made and scanned inside the namespace.
    std::unique_ptr<TForm1> ScanInside() {
        const NetworkNamespace::Inside inside(*space);
        auto form = std::make_unique<TForm1>();
        form->Timer1Timer();
        return form;
    }
    std::unique_ptr<NetworkNamespace> space;
};

TEST_F(RealInterfaces, DisplayFollowsTheNamespacesAddresses) {
    const struct {
        int extraAddresses;
        const char* caption;
        bool warning;
        const char* addresses;
    } cases[] = {
        {0, "Schnittstelle", false, "127.0.0.1"},
        {1, "Schnittstelle", false, "127.0.0.1+198.18.0.1"},
        {2, "Mehrfachschnittstellen", true, "127.0.0.1+198.18.0.1+198.18.0.2"},
    };
    int added = 0;
    for (const auto& c : cases) {
        while (added < c.extraAddresses) {
            ++added;
            space->Ip("addr add 198.18.0." + std::to_string(added) + "/24 dev " +
                      (added == 1 ? "lwa" : "lwb"));
        }
        const auto form = ScanInside();
        EXPECT_EQ(form->Label10.Caption(), c.caption);
        EXPECT_EQ(form->Label11.Visible(), c.warning);
        EXPECT_EQ(form->Label12.Caption(), c.addresses);
        EXPECT_TRUE(form->ALed6.Value());
        EXPECT_EQ(form->ALed6.Blink(), c.warning);
        EXPECT_EQ(form->ALed6.Blinking(), c.warning);
        EXPECT_EQ(form->ALed6.TrueColor(), c.warning ? clRed : clLime);
        EXPECT_EQ(form->ALed6.Interval(), 400u);
    }
}

TEST_F(RealInterfaces, TableLinesCarryTheSystemsIndexAndMask) {
    space->Ip("addr add 198.18.0.1/24 dev lwa");
    const NetworkNamespace::Inside inside(*space);
    TStringList lines;
    ListIpAddrTable(&lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "00000001|127.0.0.1|255.0.0.0|1.0.0.0|00065535");
    // Inside a fresh namespace loopback is 1 and the pair takes the next two.
    EXPECT_TRUE(lines[1] == "00000002|198.18.0.1|255.255.255.0|1.0.0.0|00065535" ||
                lines[1] == "00000003|198.18.0.1|255.255.255.0|1.0.0.0|00065535")
        << lines[1];
}

TEST_F(RealInterfaces, ThousandAddressesGiveThousandLinesInAddressOrder) {
    // Added out of order, in one batch.
    const std::string batch = "/tmp/" + space->Name() + ".batch";
    {
        std::ofstream commands(batch);
        for (int i = 999; i >= 1; --i)
            commands << "addr add 198.18." << i / 250 << '.' << 1 + i % 250 << "/16 dev lwa\n";
    }
    ASSERT_EQ(::Run("ip -n " + space->Name() + " -batch " + batch), 0);
    std::remove(batch.c_str());

    const NetworkNamespace::Inside inside(*space);
    TStringList lines;
    ListIpAddrTable(&lines);
    ASSERT_EQ(lines.Count(), 1000);  // 999 and loopback
    unsigned previous = 0;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string address = lines[i].substr(9, lines[i].find('|', 9) - 9);
        unsigned a, b, c, d;
        ASSERT_EQ(std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << lines[i];
        const unsigned value = (a << 24) | (b << 16) | (c << 8) | d;
        EXPECT_GT(value, previous) << "line " << i << ": " << lines[i];
        previous = value;
    }
    auto form = std::make_unique<TForm1>();
    form->Timer1Timer();
    EXPECT_EQ(form->Label10.Caption(), "Mehrfachschnittstellen");
    const std::string addresses = form->Label12.Caption();
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), '+'), 999);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless, also when CTest lists the tests.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);  // the window classes need one
    return RUN_ALL_TESTS();
}

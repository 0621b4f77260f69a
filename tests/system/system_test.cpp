// The checks and the interface display on the real Linux services, on
// loopback and inside network namespaces each test makes for itself.
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IPHelper.h"
#include "NetChecks.h"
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
    std::string failures;
    char buffer[512];
    for (ssize_t size; (size = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        failures.append(buffer, static_cast<std::size_t>(size));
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

bool EchoAnswered(os::HANDLE handle) {
    unsigned char reply[128] = {};
    if (os::IcmpSendEcho(handle, *os::ParseDottedDecimal("127.0.0.1"), nullptr, 0, nullptr, reply,
                         sizeof reply, 1000) != 1)
        return false;
    os::ICMP_ECHO_REPLY first;
    std::memcpy(&first, reply, sizeof first);
    return first.Status == os::IP_SUCCESS;
}

// Two echoes at once, each on a handle of its own, then more runs one after
// the other; `kind` is the socket each handle must hold.
void ExpectEchoesOfKind(std::string& failures, os::IcmpSocketKind kind) {
    {
        const os::HANDLE first = os::IcmpCreateFile();
        const os::HANDLE second = os::IcmpCreateFile();
        Expect(failures, os::KindOfIcmpHandle(first) == kind, "first handle of another kind");
        Expect(failures, os::KindOfIcmpHandle(second) == kind, "second handle of another kind");
        bool answered[2] = {false, false};
        std::thread other([&] { answered[1] = EchoAnswered(second); });
        answered[0] = EchoAnswered(first);
        other.join();
        Expect(failures, answered[0] && answered[1], "an echo of the two at once unanswered");
        if (kind == os::IcmpSocketKind::Raw) {
            // Both kept sockets are lent: a third echo has to wait its turn.
            os::SetLastError(0);
            Expect(failures, os::IcmpCreateFile() == os::InvalidHandleValue(),
                   "a third raw socket appeared");
            Expect(failures, os::GetLastError() == os::ERROR_TOO_MANY_OPEN_FILES,
                   "a third handle left error " + std::to_string(os::GetLastError()));
        }
        os::IcmpCloseHandle(first);
        os::IcmpCloseHandle(second);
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

struct Echo {
    os::DWORD replies = 0;
    os::ICMP_ECHO_REPLY first;
    os::DWORD lastError = 0;
};

// One echo request straight through the ICMP service.
Echo SendEcho(const char* address, os::DWORD timeoutMs) {
    Echo echo;
    const os::HANDLE handle = os::IcmpCreateFile();
    EXPECT_NE(handle, os::InvalidHandleValue());
    if (handle == os::InvalidHandleValue()) return echo;
    unsigned char reply[128] = {};
    os::SetLastError(0);
    echo.replies = os::IcmpSendEcho(handle, *os::ParseDottedDecimal(address), nullptr, 0, nullptr,
                                    reply, sizeof reply, timeoutMs);
    echo.lastError = os::GetLastError();
    os::IcmpCloseHandle(handle);
    std::memcpy(&echo.first, reply, sizeof echo.first);
    return echo;
}

// The system's text for a code, empty when it has none.
std::string TextOf(os::DWORD code) {
    char text[512] = {};
    const os::DWORD size = os::FormatMessageA(os::FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                                              text, sizeof text, nullptr);
    return std::string(text, size);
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
        const os::HANDLE handle = os::IcmpCreateFile();
        ASSERT_NE(handle, os::InvalidHandleValue());
        EXPECT_EQ(os::KindOfIcmpHandle(handle), c.kind) << c.range;
        os::IcmpCloseHandle(handle);
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.000.000.001"})
            EXPECT_TRUE(PingHost(address, 1000)) << address << " with range " << c.range;

        const Echo echo = SendEcho("127.0.0.1", 1000);
        ASSERT_EQ(echo.replies, 1u) << c.range;
        EXPECT_EQ(echo.first.Status, os::IP_SUCCESS) << c.range;
        EXPECT_EQ(echo.first.Address, 0x0100007Fu) << c.range;
        EXPECT_NE(echo.first.Ttl, 0) << "the reply's TTL with range " << c.range;
    }
}

// A process that prepares as the programs do: its raw sockets opened at start
// serve every echo, up to one per prepared echo at a time, and CAP_NET_RAW is
// gone from every set, even for root.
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
        const Echo echo = SendEcho("198.18.0.99", 300);
        EXPECT_EQ(echo.replies, 0u) << range;
        EXPECT_EQ(echo.lastError, os::IP_REQ_TIMED_OUT) << range;
    }
}

// A request the system will not send at all fails at once, with the reason
// Windows gives for the same route.
TEST_F(RealSystem, EchoTheSystemWillNotSendLeavesTheReason) {
    const auto space = NamespaceWithVeth();
    space->Ip("addr add 198.18.0.1/24 dev lwa");
    space->Ip("route add unreachable 198.19.1.0/24");
    space->Ip("route add prohibit 198.19.2.0/24");
    const struct {
        const char* address;
        os::DWORD reason;
    } cases[] = {
        {"198.19.0.5", os::IP_DEST_NET_UNREACHABLE},  // no route at all
        {"198.19.1.5", os::IP_DEST_HOST_UNREACHABLE},
        {"198.19.2.5", os::ERROR_ACCESS_DENIED},
    };
    for (const char* range : {"1 0", "0 2147483647"}) {
        space->Sysctl(std::string("net.ipv4.ping_group_range=\"") + range + "\"");
        const NetworkNamespace::Inside inside(*space);
        for (const auto& c : cases) {
            const auto start = Clock::now();
            const Echo echo = SendEcho(c.address, 1000);
            EXPECT_LT(MillisecondsSince(start), 500) << c.address << " with range " << range;
            EXPECT_EQ(echo.replies, 0u) << c.address << " with range " << range;
            EXPECT_EQ(echo.lastError, c.reason) << c.address << " with range " << range;
        }
    }
}

// Every reason the echo leaves has a text, as the system's own texts end.
TEST(EchoReasons, HaveTexts) {
    for (const os::DWORD code :
         {os::ERROR_TOO_MANY_OPEN_FILES, os::ERROR_ACCESS_DENIED, os::ERROR_NOT_ENOUGH_MEMORY,
          os::ERROR_NOT_SUPPORTED, os::ERROR_INVALID_PARAMETER, os::ERROR_INSUFFICIENT_BUFFER,
          static_cast<os::DWORD>(os::WSAENOBUFS), os::IP_DEST_NET_UNREACHABLE,
          os::IP_DEST_HOST_UNREACHABLE, os::IP_DEST_PROT_UNREACHABLE, os::IP_DEST_PORT_UNREACHABLE,
          os::IP_REQ_TIMED_OUT, os::IP_TTL_EXPIRED_TRANSIT, os::IP_GENERAL_FAILURE}) {
        const std::string text = TextOf(code);
        EXPECT_GT(text.size(), 3u) << code;
        EXPECT_TRUE(text.ends_with(".\r\n")) << code << ": " << text;
    }
    EXPECT_EQ(TextOf(os::IP_REQ_TIMED_OUT), "Request timed out.\r\n");
}

// A router that knows the target is unreachable answers at once with
// "destination host unreachable": a reply, but not the device's.
TEST_F(RealSystem, RoutersHostUnreachableIsNoAnswer) {
    NetworkNamespace client;
    NetworkNamespace router;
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

    for (const char* range : {"1 0", "0 2147483647"}) {
        client.Sysctl(std::string("net.ipv4.ping_group_range=\"") + range + "\"");
        const NetworkNamespace::Inside inside(client);
        // The router itself answers: the path works.
        EXPECT_TRUE(PingHost("198.18.0.2", 1000)) << range;

        const os::HANDLE handle = os::IcmpCreateFile();
        ASSERT_NE(handle, os::InvalidHandleValue());
        unsigned char reply[128] = {};
        const auto start = Clock::now();
        const os::DWORD replies = os::IcmpSendEcho(handle, 0x050013C6 /* 198.19.0.5 */, nullptr, 0,
                                                   nullptr, reply, sizeof reply, 1000);
        const long long waited = MillisecondsSince(start);
        os::IcmpCloseHandle(handle);
        ASSERT_EQ(replies, 1u) << range;
        os::ICMP_ECHO_REPLY first;
        std::memcpy(&first, reply, sizeof first);
        EXPECT_EQ(first.Status, os::IP_DEST_HOST_UNREACHABLE) << range;
        EXPECT_EQ(first.Address, 0x020012C6u /* 198.18.0.2 */) << range;
        EXPECT_EQ(os::GetLastError(), os::IP_DEST_HOST_UNREACHABLE) << range;
        EXPECT_NE(first.Ttl, 0) << "the TTL of the router's error with range " << range;
        EXPECT_LT(waited, 500) << range;
        Finding finding;
        EXPECT_FALSE(PingHost("198.19.0.5", 1000, finding)) << range;
        EXPECT_EQ(finding.Text, "198.18.0.2 meldet: Zielhost nicht erreichbar.") << range;
    }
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

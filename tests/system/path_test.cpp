// The way to the device on the real Linux tables: a PC namespace wired by
// veth pairs to device and router namespaces the test makes, on the test
// range 198.18.0.0/15 only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces.h"
#include "NetChecks.h"
#include "PathToDevice.h"
#include "Unit1.h"
#include "dotted_decimal.h"
#include "netns.h"
#include "route.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The same MAC in two notations: as ip sets it, and as the findings print it, in upper case with
// hyphens.
constexpr const char* kDeviceMac = "02:00:5e:10:00:01";
constexpr const char* kDeviceMacText = "02-00-5E-10-00-01";

// Only called with literal, valid addresses, since the parse result is dereferenced unchecked.
std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// One echo as the window sends it, then the tables as the window reads them.
struct Probe {
    bool answered = false;
    // What PingHost reports about the echo.
    Finding echo;
    // Route, link and neighbour read from the kernel after the echo.
    PathFacts facts;
    // The diagnosis built from facts, addresses and the echo's outcome.
    Finding path;
};

// The whole probe runs inside pc. It sends one echo with a 1000 ms timeout and records its
// verdict. It then scans the interfaces and reads the tables with the time since the echo was
// sent, and diagnoses from those facts and the echo's state.
Probe EchoAndRead(const NetworkNamespace& pc, const char* address) {
    const NetworkNamespace::Inside inside(pc);
    Probe probe;
    const auto sent = Clock::now();
    RunRecord record;
    probe.answered = PingHost(address, 1000, probe.echo, &record.echo);
    // Only the ping runs here, so its verdict is set by hand. EchoForPathOf reads it from this
    // record.
    record[RunCheck::Ping].verdict = probe.answered ? Verdict::Passed : Verdict::Failed;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    // Scanned after the echo, so the addresses are the ones in place when the tables are read.
    const std::vector<LocalAddress> addresses = ScanInterfaces().addresses;
    probe.facts = ReadPathToDevice(Address(address), addresses, since);
    const EchoForPath echo = EchoForPathOf(record);
    probe.path = DiagnosePath(probe.facts, addresses, echo);
    return probe;
}

std::string Describe(const Probe& probe) {
    return "echo: " + probe.echo.Describe() + "\npath: " + probe.path.Describe();
}

class PathToDevice : public ::testing::Test {
  protected:
    // Each test gets a fresh PC namespace. A test is skipped when namespaces cannot be made.
    void SetUp() override {
        if (const std::string why = WhyNoNamespaces(); !why.empty()) GTEST_SKIP() << why;
        pc = std::make_unique<NetworkNamespace>();
        pc->Ip("link set lo up");
        // Either kind of ICMP socket will do; the datagram one needs no
        // capability.
        pc->Sysctl("net.ipv4.ping_group_range=\"0 2147483647\"");
        // No IPv6 chatter (router solicitations, address checks) on the
        // links: a capture then holds only what IPv4 traffic causes.
        pc->Sysctl("net.ipv6.conf.default.disable_ipv6=1");
    }

    // A device namespace on a veth pair with the PC: the PC's end is
    // pcEnd with pcAddress, the device's has the fixed MAC and deviceAddress.
    std::unique_ptr<NetworkNamespace> Device(const std::string& pcEnd, const std::string& pcAddress,
                                             const std::string& deviceAddress, bool answersEcho) {
        // The veth pair is made in pc, and its peer lwd moves to the new device namespace. The MAC
        // is set before the link comes up. An empty address leaves that end without one. The echo
        // sysctl decides whether the device answers ping; the kernel answers ARP either way.
        auto device = std::make_unique<NetworkNamespace>();
        device->Ip("link set lo up");
        device->Sysctl("net.ipv6.conf.default.disable_ipv6=1");
        pc->Ip("link add " + pcEnd + " type veth peer name lwd netns " + device->Name());
        device->Ip("link set lwd address " + std::string(kDeviceMac));
        if (!pcAddress.empty()) pc->Ip("addr add " + pcAddress + " dev " + pcEnd);
        if (!deviceAddress.empty()) device->Ip("addr add " + deviceAddress + " dev lwd");
        pc->Ip("link set " + pcEnd + " up");
        device->Ip("link set lwd up");
        device->Sysctl(std::string("net.ipv4.icmp_echo_ignore_all=") + (answersEcho ? "0" : "1"));
        // Returns only once pc's end is running, so the first echo does not meet a link still
        // coming up.
        pc->WaitUntilRunning(pcEnd);
        return device;
    }

    std::unique_ptr<NetworkNamespace> pc;
};

TEST_F(PathToDevice, DeviceThatAnswersArpButNotPingIsNamedByItsMac) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", false);
    const Probe probe = EchoAndRead(*pc, "198.18.0.77");
    EXPECT_FALSE(probe.answered);
    EXPECT_EQ(probe.path.Text,
              std::string("Das Gerät ist im Netz (MAC ") + kDeviceMacText +
                  "), beantwortet aber kein Ping: Vermutlich blockiert eine Firewall ICMP.")
        << Describe(probe);
    ASSERT_TRUE(probe.facts.neighbour);
    EXPECT_EQ(probe.facts.neighbour->state, os::NeighbourState::Reachable);
    EXPECT_EQ(probe.facts.route.gateway, 0u);
    EXPECT_EQ(probe.facts.route.source, Address("198.18.0.1"));
    EXPECT_EQ(probe.facts.link.name, "lwa");
    EXPECT_TRUE(probe.facts.link.carrier);
    EXPECT_EQ(probe.facts.route.prefixLength, 24);
    EXPECT_THAT(probe.path.Facts, Contains(HasSubstr("Nächster Hop: das Gerät selbst, Route "
                                                     "198.18.0.0/24")));
}

TEST_F(PathToDevice, AddressInTheSubnetWhereNothingIsGetsNoArpAnswer) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    // Nothing holds .99, so ARP goes unanswered. The neighbour entry stays INCOMPLETE and has no
    // MAC.
    const Probe probe = EchoAndRead(*pc, "198.18.0.99");
    EXPECT_FALSE(probe.answered);
    EXPECT_EQ(probe.path.Text,
              "Unter 198.18.0.99 antwortet im Netz von lwa kein Gerät (keine ARP-Antwort): Kabel, "
              "Stromversorgung und Adresse des Geräts prüfen.")
        << Describe(probe);
    ASSERT_TRUE(probe.facts.neighbour);
    // One second after the echo the kernel still waits for an answer.
    EXPECT_EQ(probe.facts.neighbour->state, os::NeighbourState::Unresolved);
    EXPECT_EQ(probe.facts.neighbour->systemName, "INCOMPLETE");
    EXPECT_FALSE(probe.facts.neighbour->mac);
}

// PC -- router -- device, the device outside every network of the PC.
TEST_F(PathToDevice, DeviceBehindARouterNamesTheGatewayAndTheInterface) {
    // The router and the device live on the stack, so their namespaces end with the test.
    NetworkNamespace router;
    NetworkNamespace device;
    router.Ip("link set lo up");
    device.Ip("link set lo up");
    pc->Ip("link add lwc type veth peer name lwr netns " + router.Name());
    router.Ip("link add lws type veth peer name lwd netns " + device.Name());
    pc->Ip("addr add 198.18.0.1/24 dev lwc");
    router.Ip("addr add 198.18.0.2/24 dev lwr");
    router.Ip("addr add 198.19.0.1/24 dev lws");
    device.Ip("addr add 198.19.0.5/24 dev lwd");
    pc->Ip("link set lwc up");
    router.Ip("link set lwr up");
    router.Ip("link set lws up");
    device.Ip("link set lwd up");
    pc->Ip("route add default via 198.18.0.2");
    device.Ip("route add default via 198.19.0.1");
    // Without forwarding, the router would not pass packets between lwr and lws, and even an
    // answering device could not be reached.
    router.Sysctl("net.ipv4.ip_forward=1");
    // The router's MAC towards the PC is fixed, so the expected sentence can name it as
    // 02-00-5E-10-00-02.
    router.Ip("link set lwr address 02:00:5e:10:00:02");
    pc->WaitUntilRunning("lwc");
    // Both of the router's links are running before the first echo.
    router.WaitUntilRunning("lws");

    // First the device drops the echo: the gateway answered ARP, the break
    // lies beyond it.
    device.Sysctl("net.ipv4.icmp_echo_ignore_all=1");
    const Probe silent = EchoAndRead(*pc, "198.19.0.5");
    EXPECT_FALSE(silent.answered);
    EXPECT_EQ(silent.path.Text,
              "Das Gateway 198.18.0.2 an lwc antwortet (MAC 02-00-5E-10-00-02), das Echo kam aber "
              "nicht zurück: Die Unterbrechung liegt hinter dem Gateway.")
        << Describe(silent);
    EXPECT_THAT(silent.path.Facts,
                Contains("198.19.0.5 liegt in keinem Netz dieses PCs; die Pakete gehen über das "
                         "Gateway 198.18.0.2 an lwc: Steckt das Gerät am selben Kabel, braucht der "
                         "PC eine Adresse in dessen Netz."))
        << Describe(silent);

    // Then it answers: nothing to explain, the way is named.
    device.Sysctl("net.ipv4.icmp_echo_ignore_all=0");
    // Same path with echo allowed: the empty Text means nothing needs explaining, while Facts
    // still name interface, gateway and default route.
    const Probe answered = EchoAndRead(*pc, "198.19.0.5");
    EXPECT_TRUE(answered.answered) << Describe(answered);
    EXPECT_EQ(answered.path.Text, "") << Describe(answered);
    EXPECT_THAT(answered.path.Facts, Contains(HasSubstr("Schnittstelle: lwc (Index ")));
    EXPECT_THAT(answered.path.Facts, Contains("Nächster Hop: Gateway 198.18.0.2, Route 0.0.0.0/0"));
    EXPECT_EQ(answered.facts.route.gateway, Address("198.18.0.2"));
}

TEST_F(PathToDevice, AddressOutsideEverySubnetWithoutDefaultRouteHasNoRoute) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    const Probe probe = EchoAndRead(*pc, "198.19.0.5");
    EXPECT_FALSE(probe.answered);
    EXPECT_EQ(probe.facts.route.outcome, os::RouteOutcome::NoRoute);
    EXPECT_EQ(probe.path.Text,
              "Der PC hat keine Route zu 198.19.0.5: Die Adresse liegt in keinem seiner Netze, und "
              "es gibt kein Standard-Gateway.")
        << Describe(probe);
    EXPECT_THAT(probe.path.Facts, Contains("Route: keine – Systemmeldung: ENETUNREACH (101)"));
    EXPECT_FALSE(probe.facts.neighbour) << "no next hop, no neighbour";
}

// Three reject routes cover one /24 each. Each case reads the tables with a zero duration and
// diagnoses as though no echo had been sent.
TEST_F(PathToDevice, RoutesThatRefuseAreNamedByTheirType) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    pc->Ip("route add unreachable 198.19.1.0/24");
    pc->Ip("route add prohibit 198.19.2.0/24");
    pc->Ip("route add blackhole 198.19.3.0/24");
    const NetworkNamespace::Inside inside(*pc);
    const struct {
        const char* address;
        os::RouteOutcome outcome;
        const char* type;
    } cases[] = {{"198.19.1.5", os::RouteOutcome::Unreachable, "unreachable"},
                 {"198.19.2.5", os::RouteOutcome::Prohibited, "prohibit"},
                 {"198.19.3.5", os::RouteOutcome::Blackhole, "blackhole"}};
    for (const auto& c : cases) {
        const std::vector<LocalAddress> addresses = ScanInterfaces().addresses;
        const PathFacts facts = ReadPathToDevice(Address(c.address), addresses, {});
        EXPECT_EQ(facts.route.outcome, c.outcome) << c.address;
        EXPECT_EQ(DiagnosePath(facts, addresses, EchoForPath::NotSent).Text,
                  std::string("Der PC sendet nichts an ") + c.address + ": Eine Route vom Typ " +
                      c.type + " sperrt die Adresse.");
    }
}

TEST_F(PathToDevice, TwoInterfacesNameTheOneThePacketLeavesThrough) {
    // lwa gets a device namespace but no device address, so only lwb's network has a device.
    const auto first = Device("lwa", "198.18.0.1/24", "", true);
    const auto second = Device("lwb", "198.18.1.1/24", "198.18.1.77/24", true);
    const Probe probe = EchoAndRead(*pc, "198.18.1.77");
    EXPECT_TRUE(probe.answered) << Describe(probe);
    EXPECT_EQ(probe.path.Text, "") << Describe(probe);
    EXPECT_EQ(probe.facts.link.name, "lwb");
    EXPECT_THAT(probe.path.Facts, Contains(HasSubstr("Schnittstelle: lwb (Index ")));
    EXPECT_THAT(probe.path.Facts, Contains(HasSubstr(", Absender 198.18.1.1")));
    EXPECT_THAT(probe.path.Facts,
                Contains(HasSubstr("198.18.0.1/24 an lwa, 198.18.1.1/24 an lwb")));

    // The device's network also on the first interface: the packets may
    // leave through the wrong one (here they do, the device stays silent).
    pc->Ip("addr add 198.18.1.2/24 dev lwa");
    pc->Ip("route del 198.18.1.0/24 dev lwb");
    const Probe doubled = EchoAndRead(*pc, "198.18.1.77");
    EXPECT_FALSE(doubled.answered) << Describe(doubled);
    EXPECT_EQ(doubled.path.Text,
              "Das Netz von 198.18.1.77 ist an lwb und lwa eingerichtet: Die Pakete können über "
              "die falsche Schnittstelle gehen; sie gehen über lwa.")
        << Describe(doubled);
}

// Each address names no device: an own address, the subnet's broadcast, the subnet's network
// address, loopback, multicast, the limited broadcast and the unspecified address. None of them
// may lead to a neighbour being read.
TEST_F(PathToDevice, AddressesThatNameNoDeviceSayWhatTheyAre) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    const NetworkNamespace::Inside inside(*pc);
    const struct {
        const char* address;
        const char* sentence;
    } cases[] = {
        {"198.18.0.1",
         "198.18.0.1 ist eine Adresse dieses PCs (lwa): Die Adresse des Geräts "
         "eingeben."},
        {"198.18.0.255",
         "198.18.0.255 ist die Broadcast-Adresse von 198.18.0.0/24 an lwa, keine "
         "Geräteadresse."},
        {"198.18.0.0",
         "198.18.0.0 ist die Netzadresse von 198.18.0.0/24 an lwa, keine "
         "Geräteadresse."},
        {"127.0.0.1",
         "127.0.0.1 ist eine Loopback-Adresse: Sie erreicht nur diesen PC, kein "
         "Gerät."},
        {"224.0.0.1", "224.0.0.1 ist eine Multicast-Adresse, keine Geräteadresse."},
        {"255.255.255.255",
         "255.255.255.255 ist die Broadcast-Adresse des lokalen Netzes, keine "
         "Geräteadresse."},
        {"0.0.0.0", "0.0.0.0 steht für keine bestimmte Adresse: Die Adresse des Geräts eingeben."},
    };
    for (const auto& c : cases) {
        const std::vector<LocalAddress> addresses = ScanInterfaces().addresses;
        const PathFacts facts = ReadPathToDevice(Address(c.address), addresses, {});
        EXPECT_EQ(DiagnosePath(facts, addresses, EchoForPath::TimedOut).Text, c.sentence)
            << c.address;
        EXPECT_FALSE(facts.neighbour) << c.address << ": no device, no neighbour to read";
    }
}

// Setting the device's end down takes the carrier from pc's end lwa. The route is then flagged
// linkdown, and the link state is not UP.
TEST_F(PathToDevice, InterfaceWithoutCarrierHasNoLink) {
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    device->Ip("link set lwd down");
    const Probe probe = EchoAndRead(*pc, "198.18.0.77");
    EXPECT_FALSE(probe.answered);
    EXPECT_TRUE(probe.facts.route.linkDown);
    EXPECT_FALSE(probe.facts.link.carrier);
    EXPECT_NE(probe.facts.link.systemState, "UP");
    EXPECT_EQ(probe.path.Text,
              "Die Schnittstelle lwa, über die die Pakete gehen, hat keine Verbindung: Kabel und "
              "Gegenstelle prüfen.")
        << Describe(probe);
}

// The whole window in the PC namespace: the echo lamp leads with the
// diagnosis, and the report has the way.
TEST_F(PathToDevice, WindowLeadsTheEchoLampWithTheDiagnosisAndReportsTheWay) {
    // The device ignores echo, so the window's echo lamp must turn red and lead its hint with the
    // ARP-based sentence.
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", false);
    const NetworkNamespace::Inside inside(*pc);
    TForm1 form;
    form.Edit1.SetText("198.18.0.77");
    form.Button1Click();
    const std::string sentence =
        std::string("Das Gerät ist im Netz (MAC ") + kDeviceMacText +
        "), beantwortet aber kein Ping: Vermutlich blockiert eine Firewall ICMP.";
    EXPECT_EQ(form.ALed4.TrueColor(), clRed);
    // The hint is the path sentence, a newline, then the ping finding's own description.
    EXPECT_EQ(form.ALed4.Hint(), sentence + "\n" + form.FindingOf(RunCheck::Ping).Describe());
    const std::string report = form.Report();
    EXPECT_THAT(report,
                HasSubstr("\nWeg zum Gerät: " + sentence + "\n    Schnittstelle: lwa (Index "))
        << report;
    EXPECT_THAT(report, HasSubstr("\n    ARP: 198.18.0.77 hat in diesem Lauf geantwortet, MAC " +
                                  std::string(kDeviceMacText) + " (Zustand REACHABLE)\n"))
        << report;
    EXPECT_THAT(report, HasSubstr("198.18.0.1/24 an Schnittstelle ")) << report;
}

// tcpdump on one interface of a namespace, from construction to Stop().
class Capture {
  public:
    // The child sends its stdout and stderr to the log and execs tcpdump inside the namespace,
    // writing each packet to the pcap file as it comes. If exec fails, the child exits with 127.
    // The parent then polls the log up to 200 × 20 ms = 4 s for "listening on".
    Capture(const NetworkNamespace& space, const std::string& device)
        : file_("/tmp/" + space.Name() + "-" + device + ".pcap"), log_(file_ + ".log") {
        pid_ = ::fork();
        if (pid_ == 0) {
            // O_CLOEXEC closes only this descriptor on exec. The copies dup2 makes on 1 and 2 do
            // not carry the flag, so tcpdump keeps them.
            const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("ip", "ip", "netns", "exec", space.Name().c_str(), "tcpdump",
                     "--immediate-mode", "-i", device.c_str(), "-nn", "-U", "-w", file_.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it says it listens.
        for (int attempt = 0; attempt < 200 && !Listening(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stops the capture only if Stop has not run yet, then removes the pcap file and the log.
    ~Capture() {
        if (pid_ > 0) Stop();
        std::remove(file_.c_str());
        std::remove(log_.c_str());
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Rereads the whole log on every call.
    bool Listening() const {
        std::ifstream log(log_);
        const std::string text((std::istreambuf_iterator<char>(log)), {});
        return text.find("listening on") != std::string::npos;
    }

    // The frames captured, one line each as tcpdump -e prints them.
    std::vector<std::string> Stop() {
        ::kill(pid_, SIGINT);
        ::waitpid(pid_, nullptr, 0);
        // Cleared so that the destructor does not signal and wait a second time.
        pid_ = -1;
        std::vector<std::string> lines;
        // Reads the pcap file back with -e, which prints the link-level header of each frame. If
        // popen fails, the list is empty.
        FILE* read = ::popen(("tcpdump -r " + file_ + " -nn -e 2>/dev/null").c_str(), "r");
        if (read == nullptr) return lines;
        char line[1024];
        while (std::fgets(line, sizeof line, read) != nullptr) lines.emplace_back(line);
        ::pclose(read);
        return lines;
    }

  private:
    std::string file_;
    std::string log_;
    pid_t pid_ = -1;
};

// A whole run of the window, and the tables read after it, send one echo
// request and one datagram; the only ARP is the kernel's own for the echo.
TEST_F(PathToDevice, ARunSendsOneEchoOneDatagramAndNoArpOfItsOwn) {
    if (::Run("command -v tcpdump") != 0) GTEST_SKIP() << "needs tcpdump";
    const auto device = Device("lwa", "198.18.0.1/24", "198.18.0.77/24", true);
    // Captures on the device's end, so it sees everything that crosses the link from the PC.
    Capture capture(*device, "lwd");
    ASSERT_TRUE(capture.Listening());
    {
        const NetworkNamespace::Inside inside(*pc);
        TForm1 form;
        form.Edit1.SetText("198.18.0.77");
        form.Button1Click();
        EXPECT_TRUE(form.ALed4.Value());
        EXPECT_EQ(form.ALed4.TrueColor(), clLime) << form.FindingOf(RunCheck::Ping).Describe();
        // The tables once more, as the run reads them.
        ReadPathToDevice(Address("198.18.0.77"), ScanInterfaces().addresses,
                         std::chrono::milliseconds(0));
    }
    // The device's answers come back in well under this.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // By now the window and the extra table read are finished, and 200 ms have passed for the
    // answers.
    const std::vector<std::string> frames = capture.Stop();
    int echoes = 0;
    int datagrams = 0;
    std::vector<std::string> others;
    for (const std::string& frame : frames) {
        if (frame.find(" 198.18.0.1 > 198.18.0.77: ICMP echo request") != std::string::npos)
            ++echoes;
        else if (frame.find(" 198.18.0.1.") != std::string::npos &&
                 frame.find(" > 198.18.0.77.11080: UDP, length 1") != std::string::npos)
            ++datagrams;
        else if (frame.find("Request who-has 198.18.0.77 tell 198.18.0.1") != std::string::npos ||
                 frame.find("Reply 198.18.0.1 is-at") != std::string::npos)
            continue;  // the kernel resolving the echo's target, answering the device's ARP
        else if (frame.find("198.18.0.1 >") != std::string::npos ||
                 frame.find("tell 198.18.0.1,") != std::string::npos)
            others.push_back(frame);
    }
    std::string all;
    for (const std::string& frame : frames) all += frame;
    // On failure, prints every frame and then the frame count.
    EXPECT_EQ(echoes, 1) << all << frames.size();
    EXPECT_EQ(datagrams, 1) << all;
    EXPECT_TRUE(others.empty()) << "frames from the PC besides the run's own:\n" << all;
}

}  // namespace

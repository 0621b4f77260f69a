// The controller query with the real datagram client, against the simulator
// on loopback: through the window's own run, with its other checks from the
// fake system, so that the lamp follows the window's order of steps; and
// the exchange alone where a test must act between its send and its wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ControllerQuery.h"
#include "IdUDPClient.h"
#include "Unit1.h"
#include "device.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "harness.h"

namespace controller_test {
namespace {

using std::chrono::milliseconds;

struct Outcome {
    Lamp lamp = Lamp::OtherColour;
    milliseconds took{0};
    Finding finding;
};

// One press of "Starten" in the window, with the device on its own port.
Outcome Query(const std::string& address, int port) {
    os::fake::Reset();
    TForm1 form;
    form.IdUDPClient80.SetPort(port);
    form.Edit1.SetText(address);
    const auto start = std::chrono::steady_clock::now();
    form.Button1.Click();
    Outcome outcome;
    outcome.took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    outcome.lamp = StateOf(form.ALed5);
    outcome.finding = form.FindingOf(RunCheck::Controller);
    return outcome;
}

// The lamp a verdict of the exchange alone would show.
Lamp LampOfVerdict(Verdict verdict) {
    switch (::LampOf(verdict)) {
        case ::Lamp::Green:
            return Lamp::Green;
        case ::Lamp::Red:
            return Lamp::Red;
        case ::Lamp::Off:
            break;
    }
    return Lamp::Off;
}

// Bounds for "waited its full second" that a busy machine still meets.
constexpr milliseconds kFullWaitAtLeast{900};
constexpr milliseconds kNothingHangs{3000};

struct ReplyCase {
    const char* name;
    std::vector<std::string> device;
    Lamp lamp;
    bool waitsFullTime;                      // no accepted or failing datagram ends the wait early
    std::vector<std::string> mentions = {};  // what the finding names
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerReply : public ::testing::TestWithParam<ReplyCase> {
  protected:
    void SetUp() override { SKIP_WITHOUT_WINDOWS(); }
};

TEST_P(ControllerReply, GivesTheVerdictOfTheFirstDatagram) {
    const ReplyCase& c = GetParam();
    Device device(c.device);
    const Outcome outcome = Query("127.0.0.1", device.Port());

    EXPECT_EQ(outcome.lamp, c.lamp);
    EXPECT_LT(outcome.took, kNothingHangs);
    const std::string finding = outcome.finding.Describe();
    for (const std::string& words : c.mentions)
        EXPECT_NE(finding.find(words), std::string::npos) << "\"" << words << "\" in:\n" << finding;
    if (c.waitsFullTime) {
        EXPECT_GE(outcome.took, kFullWaitAtLeast);
    }
    // The device counts only the one-byte query F5 as a query.
    const auto queries = device.QueryLines();
    ASSERT_EQ(queries.size(), 1u) << device.Output();
    EXPECT_NE(queries[0].find(" from 127.0.0.1:"), std::string::npos) << queries[0];
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ControllerReply,
    ::testing::Values(
        ReplyCase{"MarkerAndFourBytes",
                  {},
                  Lamp::Green,
                  false,
                  {"Antwort von 127.0.0.1:", " mit 5 Bytes nach ", " ms.", "Bytes: 21 "}},
        ReplyCase{"MarkerAndMore", {"--size", "64"}, Lamp::Green, false, {" mit 64 Bytes"}},
        ReplyCase{"FillsTheBuffer", {"--size", "2048"}, Lamp::Green, false, {" mit 2048 Bytes"}},
        ReplyCase{"MarkerAndThreeBytes",
                  {"--reply", "21010203"},
                  Lamp::Off,
                  false,
                  {" zu kurz: 4 Bytes", "mindestens 5 nötig"}},
        ReplyCase{
            "FiveBytesWithAnotherFirstByte",
            {"--reply", "4162636465"},
            Lamp::Off,
            false,
            {"Keine Controller-Antwort von 127.0.0.1:", "erstes Byte 41", "Bytes: 41 62 63 64 65"}},
        // A datagram that is "!" only in its second byte.
        ReplyCase{
            "MarkerNotFirst", {"--reply", "0021212121"}, Lamp::Off, false, {"erstes Byte 00"}},
        ReplyCase{"EmptyDatagram", {"--empty"}, Lamp::Off, false, {"Leere Antwort von 127.0.0.1:"}},
        ReplyCase{
            "Silent", {"--silent"}, Lamp::Off, true, {"Keine Antwort innerhalb von 1000 ms."}},
        ReplyCase{"LateBy1500ms", {"--delay", "1500"}, Lamp::Off, true, {"1000 ms"}},
        // Longer than the 2048-byte buffer: a failure of the receive.
        ReplyCase{"OneByteOverTheBuffer",
                  {"--size", "2049"},
                  Lamp::Red,
                  false,
                  {"Empfang fehlgeschlagen.", "Die Antwort ist größer als 2048 Bytes.",
                   "Systemmeldung: "}},
        ReplyCase{"FourThousandBytes", {"--size", "4000"}, Lamp::Red, false, {"größer als 2048"}},
        ReplyCase{"LargestDatagram", {"--size", "65507"}, Lamp::Red, false, {"größer als 2048"}},
        // The followers of a flood are all replies, so reading past the
        // first datagram would turn the second case green.
        ReplyCase{"FloodStartingWithAReply", {"--flood", "1000"}, Lamp::Green, false},
        ReplyCase{"FloodStartingWithAnotherDatagram",
                  {"--flood", "1000", "--reply", "3f01020304"},
                  Lamp::Off,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

class ControllerQuery : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_WINDOWS(); }
};

TEST_F(ControllerQuery, NoListenerOnThePort) {
    const int port = UnusedPort();
    const Outcome outcome = Query("127.0.0.1", port);
    if (harness::RunningUnderWine()) {
        // Windows fails the receive after the port unreachable that answers
        // the query; Wine reports nothing on an unconnected socket, so the
        // wait simply runs out.
        EXPECT_EQ(outcome.lamp, Lamp::Off);
        EXPECT_GE(outcome.took, kFullWaitAtLeast);
    } else {
        EXPECT_EQ(outcome.lamp, Lamp::Red);
        const std::string finding = outcome.finding.Describe();
        EXPECT_EQ(outcome.finding.Text, "Empfang fehlgeschlagen.") << finding;
        EXPECT_NE(finding.find("Port 11080 nicht erreichbar: Dort antwortet kein Dienst."),
                  std::string::npos)
            << finding;
        EXPECT_NE(finding.find("Systemmeldung: ECONNREFUSED (111)"), std::string::npos) << finding;
    }
    EXPECT_LT(outcome.took, kNothingHangs);
}

// The continuous test keeps listening on a query's socket after the port
// unreachable that answered it was reported: a later wait there must sleep
// until its time is up and end, not wake at once for ever.
TEST(DatagramClient, AWaitAfterAReportedPortUnreachableEndsWithNothing) {
    const int port = UnusedPort();
    const os::Endpoint device{*os::ParseDottedDecimal("127.0.0.1"),
                              static_cast<std::uint16_t>(port)};
    TIdUDPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    client.SetActive(true);
    const std::uint8_t query[] = {0xF5};
    client.SendBuffer(device, query, 1);
    std::uint8_t buffer[64];
    try {
        EXPECT_FALSE(client.ReceiveFrom(device, buffer, sizeof buffer, 1000).received);
        EXPECT_TRUE(harness::RunningUnderWine()) << "the port unreachable was not reported";
    } catch (const EIdSocketError& error) {
        EXPECT_EQ(error.Failure(), os::SocketFailure::PortUnreachable) << error.what();
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.ReceiveFrom(device, buffer, sizeof buffer, 200).received);
    EXPECT_FALSE(client.ReceiveFrom(device, buffer, sizeof buffer, 0).received);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kNothingHangs);
}

struct AddressCase {
    const char* name;
    std::string listen;  // where the device listens
    std::string typed;   // what the user typed
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerAddress : public ::testing::TestWithParam<AddressCase> {
  protected:
    void SetUp() override { SKIP_WITHOUT_WINDOWS(); }
};

// Every group is read as a decimal number, so the query reaches the device
// only if 010 is taken as ten and not as eight.
TEST_P(ControllerAddress, GroupsAreDecimal) {
    Device device({"--address", GetParam().listen});
    const Lamp lamp = Query(GetParam().typed, device.Port()).lamp;
    EXPECT_EQ(device.QueryLines().size(), 1u) << device.Output();
    // Wine binds the simulator's socket to all addresses when asked for a
    // loopback address other than 127.0.0.1, so its answer comes from
    // 127.0.0.1: not from the typed address, and rightly dropped.
    const bool answersFromTheTypedAddress =
        !harness::RunningUnderWine() || std::string(GetParam().listen) == "127.0.0.1";
    EXPECT_EQ(lamp, answersFromTheTypedAddress ? Lamp::Green : Lamp::Off) << device.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ControllerAddress,
    ::testing::Values(AddressCase{"LeadingZeros", "127.0.0.1", "127.000.000.001"},
                      AddressCase{"NotOctal", "127.0.0.10", "127.0.0.010"},
                      AddressCase{"EveryGroup", "127.1.2.3", "127.001.002.003"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client leaves the broadcast option off, so the system refuses the
// send; the run still waits its second for a reply.
TEST_F(ControllerQuery, BroadcastAddressIsRefusedAndTheReceiveStillWaits) {
    // Should the client ever send it, a broadcast must not reach a real network.
    if (!harness::OnlyTestNetworks())
        GTEST_SKIP() << "this machine has network addresses outside loopback and 198.18.0.0/15, "
                        "where a broadcast could be sent; the test runs in a namespace of its own";
    const Outcome outcome = Query("255.255.255.255", kControllerPort);
    EXPECT_EQ(outcome.lamp, Lamp::Red);
    EXPECT_GE(outcome.took, kFullWaitAtLeast);
    EXPECT_LT(outcome.took, kNothingHangs);
}

// ---- Only the device answers for the device ----------------------------------

struct StrangerCase {
    const char* name;
    std::vector<std::string> device;
    Lamp lamp;
    std::size_t datagrams;  // the stranger's, each a valid reply
};

void PrintTo(const StrangerCase& c, std::ostream* out) {
    *out << c.name;
}

class StrangerReply : public ::testing::TestWithParam<StrangerCase> {
  protected:
    void SetUp() override { SKIP_WITHOUT_WINDOWS(); }
};

// The client's port, from the device's "query 1 from 127.0.0.1:PORT: ..." line.
int PortOfQuery(const std::string& line) {
    const std::size_t from = line.find(" from 127.0.0.1:");
    if (from == std::string::npos) return 0;
    return std::stoi(line.substr(from + std::string(" from 127.0.0.1:").size()));
}

// A second socket on loopback sends valid replies to the client's port
// before the device answers: the lamp follows the device alone, the wait
// goes on to the same deadline, and the finding names the stranger; a
// flood is named up to a bound and counted beyond it.
TEST_P(StrangerReply, IsDroppedAndNamed) {
    Device device(GetParam().device);
    TIdUDPClient client;
    client.SetPort(device.Port());
    client.SetActive(true);
    ::ControllerQuery query(client, "127.0.0.1", *os::ParseDottedDecimal("127.0.0.1"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(query.Send());
    ASSERT_TRUE(device.WaitForOutput("query 1 from 127.0.0.1:", 2000)) << device.Output();
    const int clientPort = PortOfQuery(device.QueryLines().at(0));
    ASSERT_GT(clientPort, 0) << device.Output();

    TIdUDPClient stranger;
    stranger.SetActive(true);
    const std::uint8_t reply[] = {'!', 1, 2, 3, 4};
    for (std::size_t i = 0; i < GetParam().datagrams; ++i)
        stranger.SendBuffer("127.0.0.1", clientPort, reply, sizeof reply);

    const Lamp lamp = LampOfVerdict(query.Receive());
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);

    EXPECT_EQ(lamp, GetParam().lamp);
    const std::size_t sent = GetParam().datagrams;
    const std::size_t named = std::min(sent, TIdReceived::kNamedDropped);
    EXPECT_EQ(query.facts().droppedCount, sent);
    ASSERT_EQ(query.facts().dropped.size(), named);
    const Endpoint dropped = query.facts().dropped[0];
    EXPECT_NE(dropped.port, device.Port());
    const std::string line =
        "Datagramm von 127.0.0.1:" + std::to_string(dropped.port) + " verworfen: nicht vom Gerät.";
    const std::vector<std::string>& facts = query.finding().Facts;
    EXPECT_EQ(static_cast<std::size_t>(std::count(facts.begin(), facts.end(), line)), named);
    const std::string finding = query.finding().Describe();
    const std::string more =
        "Weitere " + std::to_string(sent - named) + " Datagramme von anderen Absendern verworfen.";
    EXPECT_EQ(finding.find(more) != std::string::npos, sent > named) << finding;
    if (GetParam().lamp == Lamp::Green) {
        EXPECT_EQ(query.finding().Text.rfind(
                      "Antwort von 127.0.0.1:" + std::to_string(device.Port()) + " mit 5 Bytes", 0),
                  0u)
            << finding;
        ASSERT_TRUE(query.facts().replyFrom.has_value());
        EXPECT_EQ(query.facts().replyFrom->port, device.Port());
    } else {
        EXPECT_EQ(query.finding().Text, "Keine Antwort innerhalb von 1000 ms.");
        EXPECT_GE(took, kFullWaitAtLeast);
    }
    EXPECT_LT(took, kNothingHangs);
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, StrangerReply,
    ::testing::Values(StrangerCase{"BeforeTheDeviceAnswers", {"--delay", "500"}, Lamp::Green, 1},
                      StrangerCase{"WhileTheDeviceIsSilent", {"--silent"}, Lamp::Off, 1},
                      StrangerCase{
                          "FloodBeforeTheDeviceAnswers", {"--delay", "500"}, Lamp::Green, 50}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace controller_test

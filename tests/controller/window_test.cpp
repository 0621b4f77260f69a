// Whole runs of the window against the simulator: the other checks come
// from the fake system, the controller exchange is real.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CheckTable.h"
#include "RunReport.h"
#include "TestRun.h"
#include "Unit1.h"
#include "device.h"
#include "fake_os.h"
#include "window_run.h"

namespace controller_test {
namespace {

TEST_F(WindowRun, DeviceAnsweringGivesGreenControllerLamp) {
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    EXPECT_TRUE(messages.empty()) << messages.front();
    for (TALed* led : {&form().ALed1, &form().ALed2, &form().ALed3, &form().ALed4, &form().ALed5})
        EXPECT_EQ(StateOf(*led), Lamp::Green) << led->Name();
    EXPECT_EQ(device.QueryLines().size(), 1u) << device.Output();
}

// Each check's verdict shows on the lamp, and its finding beside the label,
// that the check table names: a mix-up of the window's lamps and the table
// shows here. The fake system fails the sockets check and finds no
// Internet; the device on loopback stays silent, and the echo's answer
// comes from a router.
TEST_F(WindowRun, EachCheckShowsOnTheLampAndLabelTheTableNames) {
    os::fake::Current().sockets = {os::SocketsOutcome::LayerMissing, os::SystemCode{}};
    os::fake::Current().internet.connected = false;
    os::fake::Current().echo = {os::EchoOutcome::HostUnreachable, true, 0x010012C6u, 64, 3, 1, {}};
    Device device({"--silent"});
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    const std::map<std::string, const TALed*> lamps{{"ALed1", &form().ALed1},
                                                    {"ALed2", &form().ALed2},
                                                    {"ALed3", &form().ALed3},
                                                    {"ALed4", &form().ALed4},
                                                    {"ALed5", &form().ALed5}};
    const std::map<std::string, const TLabel*> labels{{"Label2", &form().Label2},
                                                      {"Label3", &form().Label3},
                                                      {"Label4", &form().Label4},
                                                      {"Label5", &form().Label5},
                                                      {"Label8", &form().Label8}};
    const std::map<RunCheck, Lamp> shown{{RunCheck::Winsock, Lamp::Red},
                                         {RunCheck::Network, Lamp::Green},
                                         {RunCheck::Internet, Lamp::Off},
                                         {RunCheck::Ping, Lamp::Red},
                                         {RunCheck::Controller, Lamp::Off}};
    for (const CheckEntry& entry : kCheckTable) {
        SCOPED_TRACE(entry.key);
        const TALed& lamp = *lamps.at(entry.lampName);
        const TLabel& label = *labels.at(entry.labelName);
        EXPECT_EQ(StateOf(lamp), shown.at(entry.check));
        EXPECT_EQ(label.Caption(), entry.label);
        const std::string& finding = form().FindingOf(entry.check).Text;
        EXPECT_NE(lamp.Hint().find(finding), std::string::npos) << lamp.Hint();
        EXPECT_NE(label.Hint().find(finding), std::string::npos) << label.Hint();
        EXPECT_EQ(lamp.AccessibleName(), entry.label);
    }
}

// The first run's reply arrives while the second run waits. Only a socket
// kept from the first run could receive it.
TEST_F(WindowRun, LateReplyDoesNotReachTheNextRun) {
    Device device({"--delay", "1500"});
    form().IdUDPClient80.SetPort(device.Port());

    Run("127.0.0.1");
    EXPECT_EQ(StateOf(form().ALed5), Lamp::Off);
    Run("127.0.0.1");
    EXPECT_EQ(StateOf(form().ALed5), Lamp::Off);

    EXPECT_TRUE(device.WaitForOutput("query 1: answer of 5 bytes sent", 0))
        << "the first reply should have gone out during the second run:\n"
        << device.Output();
    EXPECT_EQ(device.QueryLines().size(), 2u) << device.Output();
    EXPECT_TRUE(messages.empty());
}

// The same run without a window gives the same verdicts, the same findings
// and the same report, and names each check as soon as it is done.
TEST_F(WindowRun, RunWithoutTheWindowGivesTheWindowsRecordAndReport) {
    Device device({"--reply", "2161626364"});
    os::fake::Current().echo.outcome = os::EchoOutcome::HostUnreachable;  // one red lamp among them
    os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    RunRecord record;
    TIdUDPClient client;
    client.SetPort(device.Port());
    std::vector<RunCheck> finished;
    ASSERT_TRUE(RunChecks(record, client, "127.0.0.1", [&](RunCheck check) {
        finished.push_back(check);
        EXPECT_NE(record[check].verdict, Verdict::NotChecked);
    }));
    EXPECT_EQ(finished,
              (std::vector<RunCheck>{RunCheck::Winsock, RunCheck::Network, RunCheck::Internet,
                                     RunCheck::Ping, RunCheck::Controller}));
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(record[RunCheck::Ping].verdict, Verdict::Failed);
    EXPECT_EQ(record[RunCheck::Controller].verdict, Verdict::Passed);
    EXPECT_EQ(record.query.replyLength, 5);
    ASSERT_TRUE(record.query.roundTripMs.has_value());

    // Times differ from run to run; everything else is the same.
    const auto withoutTimes = [](const std::string& report) {
        return std::regex_replace(std::regex_replace(report, std::regex(R"(\d+,\d ms)"), "X ms"),
                                  std::regex("Zeit: [^\n]*"), "Zeit:");
    };
    const ReportHeader header{"Linkwart " + std::string(PROGRAM_VERSION), "", os::ComputerName()};
    EXPECT_EQ(withoutTimes(BuildReport(record, header)), withoutTimes(form().Report()));
    for (std::size_t i = 0; i < kRunCheckCount; ++i)
        EXPECT_EQ(record.checks[i].verdict, form().Record().checks[i].verdict) << i;

    // A refused address ends the run before any check.
    RunRecord refused;
    EXPECT_FALSE(RunChecks(refused, client, "192.168.0.256"));
    EXPECT_EQ(refused.addressProblem, "Gruppe 4: 256 ist größer als 255.");
    EXPECT_EQ(refused[RunCheck::Winsock].verdict, Verdict::NotChecked);
    EXPECT_TRUE(refused.interfaces.scanned);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace controller_test

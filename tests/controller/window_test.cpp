// Whole runs of the window against the simulator: the other checks come
// from the fake system, the controller exchange is real.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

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

// The way to the device in the window: the echo lamp leads with it, the
// report has its section, and the pointer shows the run is busy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Unit1.h"
#include "device.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "fake_route.h"
#include "harness.h"
#include "window_run.h"

namespace controller_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(WindowRun, PointerIsBusyWhileTheRunBlocksTheWindow) {
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    std::vector<bool> busyDuringEcho;
    os::fake::Current().onEcho = [&] {
        busyDuringEcho.push_back(harness::SystemShowsBusyPointer());
    };
    EXPECT_FALSE(harness::SystemShowsBusyPointer());
    Run("127.0.0.1");
    EXPECT_EQ(busyDuringEcho, std::vector<bool>{true});
    EXPECT_FALSE(harness::SystemShowsBusyPointer()) << "the pointer after the run";
    EXPECT_EQ(Screen().Cursor(), TCursor::crDefault);

    // Also when the run ends early, at a refused address.
    Run("1.2.3");
    EXPECT_FALSE(harness::SystemShowsBusyPointer());
}

TEST_F(WindowRun, EchoLampLeadsWithTheWayToTheDevice) {
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    os::fake::Current().interfaceNames = {{1, "lo"}};
    os::fake::CurrentPath().route.source = *os::ParseDottedDecimal("127.0.0.1");
    Run("127.0.0.1");

    const std::string sentence =
        "127.0.0.1 ist eine Loopback-Adresse: Sie erreicht nur diesen PC, kein Gerät.";
    const std::string echo = form().FindingOf(RunCheck::Ping).Describe();
    EXPECT_EQ(form().ALed4.Hint(), sentence + "\n" + echo);
    EXPECT_EQ(form().Label5.Hint(), sentence + "\n" + echo);
    EXPECT_EQ(harness::ToolTipTextOf(form().ALed4), sentence + "\n" + echo);
    EXPECT_EQ(harness::AccessibleTextOf(form().ALed4),
              "Netzwerk Ping: grün, bestanden. " + sentence + "\n" + echo);
    // The other lamps say only their own findings.
    EXPECT_THAT(form().ALed5.Hint(), Not(HasSubstr("Loopback")));
    EXPECT_EQ(os::fake::CurrentPath().routeLookups.size(), 1u);

    EXPECT_THAT(form().Report(), HasSubstr("\n\nWeg zum Gerät: " + sentence +
                                           "\n    Schnittstelle: lo (Index 1), Absender "
                                           "127.0.0.1\n    Nächster Hop: das Gerät selbst\n"
                                           "    Netze dieses PCs: 127.0.0.1/8 an lo\n"));

    // An edit clears it with the lamps.
    form().Edit1.SetText("127.0.0.2");
    EXPECT_EQ(form().ALed4.Hint(), "Noch nicht geprüft.");
    EXPECT_THAT(form().Report(), Not(HasSubstr("Weg zum Gerät")));
}

}  // namespace
}  // namespace controller_test

// What the window tells beside its lamps, read from the system's own
// tooltip, context menu, clipboard and accessible texts: after whole runs
// against the simulator, with the other checks taken from the fake system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Unit1.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "window_run.h"

namespace controller_test {
namespace {

bool Holds(const std::vector<std::string>& captions, const std::string& caption) {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
}

// Each text must appear in the finding.
void ExpectMentions(const std::string& finding, const std::vector<std::string>& texts,
                    const std::string& where) {
    for (const std::string& text : texts)
        EXPECT_TRUE(finding.find(text) != std::string::npos)
            << where << " should mention \"" << text << "\":\n"
            << finding;
}

// The report states the moment it was made, so two reports of one run differ
// in that line when a second passes between them.
std::string WithoutClock(const std::string& report) {
    return std::regex_replace(report, std::regex("\nZeit: [^\n]+\n"), "\nZeit: …\n");
}

// ---- The controller lamp after a real exchange ---------------------------------
// Every device mode's verdict and wording is controller_test's matter; here
// the finding goes to the lamp's and the label's tooltip.

TEST_F(WindowRun, ControllerFindingShowsOnTheLampAndItsLabel) {
    Device device({"--reply", "4162636465"});
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    EXPECT_EQ(StateOf(form().ALed5), Lamp::Off);
    const std::vector<std::string> mentions{
        "Keine Controller-Antwort von 127.0.0.1:", "erstes Byte 41", "41 62 63 64 65"};
    for (const TControl* control : {static_cast<const TControl*>(&form().ALed5),
                                    static_cast<const TControl*>(&form().Label8)})
        ExpectMentions(harness::ToolTipTextOf(*control), mentions, control->Name());
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowRun, ClosedPortGivesTheReceiveError) {
    form().IdUDPClient80.SetPort(UnusedPort());
    Run("127.0.0.1");

    const std::string hint = harness::ToolTipTextOf(form().ALed5);
    if (harness::RunningUnderWine()) {
        // Wine reports no port unreachable on an unconnected UDP socket:
        // the query simply gets no answer.
        EXPECT_EQ(StateOf(form().ALed5), Lamp::Off);
        ExpectMentions(hint, {"1000 ms"}, "ALed5");
        return;
    }
    EXPECT_EQ(StateOf(form().ALed5), Lamp::Red);
    ExpectMentions(hint, {"Empfang fehlgeschlagen", "Port 11080 nicht erreichbar"}, "ALed5");
}

// ---- The plumbing from a check's finding to the window ------------------------
// The wording of every outcome is the unit tests' matter; here one finding
// goes to the lamp's and the label's tooltip and to a screen reader.

TEST_F(WindowRun, EchoFindingShowsOnTheLampItsLabelAndToAScreenReader) {
    auto& system = os::fake::Current();
    system.echo.outcome = os::EchoOutcome::HostUnreachable;
    system.echo.from = os::fake::Row(0, "198.18.0.254").dwAddr;
    system.echo.icmpType = 3;
    system.echo.icmpCode = 1;
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    const std::vector<std::string> mentions{"198.18.0.254 meldet: Zielhost nicht erreichbar.",
                                            "(ICMP Typ 3, Code 1)"};
    EXPECT_EQ(StateOf(form().ALed4), Lamp::Red);
    ExpectMentions(harness::ToolTipTextOf(form().ALed4), mentions, "ALed4");
    ExpectMentions(harness::ToolTipTextOf(form().Label5), mentions, "Label5");
    const std::string accessible = harness::AccessibleTextOf(form().ALed4);
    ExpectMentions(accessible, {"Netzwerk Ping", "rot, fehlgeschlagen"}, "ALed4's accessible text");
    ExpectMentions(accessible, mentions, "ALed4's accessible text");
    EXPECT_EQ(form().Record()[RunCheck::Ping].verdict, Verdict::Failed);
}

TEST_F(WindowRun, FailedSocketsStartUpNamesItsCode) {
    os::fake::Current().sockets = {os::SocketsOutcome::LayerMissing,
                                   os::SystemCode{10091, "WSASYSNOTREADY", ""}};
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    EXPECT_EQ(StateOf(form().ALed1), Lamp::Red);
    ExpectMentions(harness::ToolTipTextOf(form().ALed1), {"Systemmeldung: WSASYSNOTREADY (10091)"},
                   "ALed1");
    ExpectMentions(harness::AccessibleTextOf(form().ALed1), {"Windows Treiber", "rot"}, "ALed1");
}

// ---- The address and the time before a run --------------------------------------

struct AddressCase {
    const char* typed;
    const char* reason;
};

class InvalidAddress : public WindowRun, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(InvalidAddress, WarningSaysWhichRuleTheTextBroke) {
    Run(GetParam().typed);

    ASSERT_TRUE(form().Label7.Visible());
    ExpectMentions(harness::ToolTipTextOf(form().Label7), {GetParam().reason}, "Label7");
    ExpectMentions(form().Report(), {std::string("IP Eingabe ungültig: ") + GetParam().reason},
                   "the report");
    EXPECT_TRUE(os::fake::Current().echoDestinations.empty()) << "nothing may be sent";

    // An edit hides the warning, and the report no longer gives it.
    form().Edit1.SetText("127.0.0.1");
    EXPECT_FALSE(form().Label7.Visible());
    EXPECT_EQ(form().Report().find("IP Eingabe ungültig"), std::string::npos) << form().Report();
    ExpectMentions(form().Report(), {"Eingegebene Adresse: 127.0.0.1", "Noch keine Prüfung"},
                   "the report after an edit");
}

INSTANTIATE_TEST_SUITE_P(Typed, InvalidAddress,
                         ::testing::Values(AddressCase{"1.2.3.256",
                                                       "Gruppe 4: 256 ist größer als 255"},
                                           AddressCase{"1.2.3", "3 statt 4 Gruppen"},
                                           AddressCase{"1.2.a.4", "Zeichen 'a' an Stelle 5"}));

TEST_F(WindowRun, LampsSayNotCheckedBeforeARunAndAfterAnEdit) {
    const auto expectNotChecked = [this](const char* when) {
        for (const TControl* control : {static_cast<const TControl*>(&form().ALed1),
                                        static_cast<const TControl*>(&form().ALed4),
                                        static_cast<const TControl*>(&form().ALed5),
                                        static_cast<const TControl*>(&form().Label2),
                                        static_cast<const TControl*>(&form().Label8)})
            ExpectMentions(harness::ToolTipTextOf(*control), {"Noch nicht geprüft"},
                           control->Name() + " " + when);
        ExpectMentions(harness::AccessibleTextOf(form().ALed4), {"Netzwerk Ping: aus"},
                       std::string("ALed4 ") + when);
    };
    expectNotChecked("before a run");

    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");
    ASSERT_EQ(harness::ToolTipTextOf(form().ALed5).find("Noch nicht"), std::string::npos);

    form().Edit1.SetText("127.0.0.2");
    expectNotChecked("after an edit");
}

// Tests with the system's mouse, menus and clipboard, which are one for the
// whole desktop: the build runs them one at a time (see CMakeLists.txt).
using RealInput = WindowRun;

// The tooltip pops up where the mouse rests: on a lamp and on a label.
TEST_F(RealInput, TooltipPopsUpOverLampAndLabel) {
    Device device({"--reply", "4162636465"});
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    for (const TControl* control : {static_cast<const TControl*>(&form().ALed5),
                                    static_cast<const TControl*>(&form().Label8)})
        ExpectMentions(harness::HoverToolTipOf(*control), {"41 62 63 64 65"}, control->Name());
}

// ---- The context menu and the report --------------------------------------------

struct MenuCase {
    const char* control;
    bool keyboard;
};

void PrintTo(const MenuCase& c, std::ostream* out) {
    *out << c.control << (c.keyboard ? " by keyboard" : " by mouse");
}

class RealInputContextMenu : public WindowRun, public ::testing::WithParamInterface<MenuCase> {
  protected:
    const TControl& Named(const std::string& name) {
        for (const TControl* control : {static_cast<const TControl*>(&form().Label5),
                                        static_cast<const TControl*>(&form().Label6),
                                        static_cast<const TControl*>(&form().ALed4),
                                        static_cast<const TControl*>(&form().ALed6),
                                        static_cast<const TControl*>(&form().Button1)})
            if (control->Name() == name) return *control;
        throw std::runtime_error("no control " + name);
    }
};

TEST_P(RealInputContextMenu, OpensWithTheReportItem) {
    const std::vector<std::string> captions =
        harness::OpenContextMenuAt(Named(GetParam().control), GetParam().keyboard);
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "Bericht kopieren", "Dauertest…\tStrg+D", "Geräte suchen…\tStrg+F",
                            "Verlauf öffnen…\tStrg+O", "Übersicht…\tStrg+U"}));
}

INSTANTIATE_TEST_SUITE_P(Controls, RealInputContextMenu,
                         ::testing::Values(MenuCase{"Label5", false}, MenuCase{"Label6", false},
                                           MenuCase{"ALed4", false}, MenuCase{"ALed6", false},
                                           MenuCase{"Button1", false}, MenuCase{"ALed4", true},
                                           MenuCase{"Button1", true}),
                         [](const auto& info) {
                             return std::string(info.param.control) +
                                    (info.param.keyboard ? "_Keyboard" : "_Mouse");
                         });

TEST_F(RealInput, AddressBoxKeepsItsOwnMenu) {
    for (const bool keyboard : {false, true}) {
        const std::vector<std::string> captions =
            harness::OpenContextMenuAt(form().Edit1, keyboard);
        EXPECT_FALSE(captions.empty()) << "the address box's standard menu, keyboard " << keyboard;
        EXPECT_FALSE(Holds(captions, "Bericht kopieren")) << "keyboard " << keyboard;
    }
}

TEST_F(RealInput, CopyReportPutsTheReportOnTheClipboard) {
    auto& fake = os::fake::Current();
    fake.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"), os::fake::Row(2, "198.18.0.5")};
    fake.interfaceNames = {{1, "lo"}, {2, "eth0"}};
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    Run("127.0.0.1");

    const std::vector<std::string> captions =
        harness::OpenContextMenuAt(form().Label5, false, "Bericht kopieren");
    ASSERT_TRUE(Holds(captions, "Bericht kopieren"));

    const std::string raw = harness::SystemClipboardText();
    // Every line ends as the system's texts do.
    std::string text;
    const std::string lineEnd = harness::SystemLineEnd();
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t end = raw.find(lineEnd, at);
        const std::string line = raw.substr(at, end == std::string::npos ? end : end - at);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos)
            << "a line end other than the system's";
        text += line + "\n";
        at = end == std::string::npos ? raw.size() : end + lineEnd.size();
    }
    EXPECT_EQ(WithoutClock(text), WithoutClock(form().Report()));
    EXPECT_EQ(Clipboard().AsText(), text) << "read back as it was set";
    EXPECT_NE(WithoutClock(text), text) << "the report names its time";
    ExpectMentions(text,
                   {"Eingegebene Adresse: 127.0.0.1", "Windows Treiber: bestanden",
                    "Netzwerk angeschlossen: bestanden", "Internet verbunden (optional): bestanden",
                    "Netzwerk Ping: bestanden", "Corvanta Controller: bestanden",
                    "127.0.0.1+198.18.0.5", "198.18.0.5/24 an Schnittstelle 2 (eth0)"},
                   "the report");
}

TEST_F(RealInput, ReportBeforeAnyRunSaysSo) {
    harness::OpenContextMenuAt(form().ALed4, true, "Bericht kopieren");
    ExpectMentions(Clipboard().AsText(), {"Noch keine Prüfung", "Netzwerk Ping: nicht geprüft"},
                   "the report");
}

}  // namespace
}  // namespace controller_test

// The main window as both systems show it, read through the window classes:
// where each control sits, how it starts, what editing and runs do to the
// lamps, the interface display and the text of the error box. The other
// checks answer from the fake system; the controller query goes to a
// loopback port nobody listens on.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "device.h"
#include "expected_layout.h"
#include "fake_os.h"
#include "form_controls.h"
#include "harness.h"
#include "window_run.h"

namespace controller_test {
namespace {

const std::vector<os::MIB_IPADDRROW> kLoopbackOnly = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};

// The window on screen, as the user first meets it.
class ShownWindow : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped()) return;
        os::fake::Current().table.rows = kLoopbackOnly;
        form().IdUDPClient80.SetPort(UnusedPort());
        form().Show();
        harness::PumpMessagesFor(50);
    }

    std::vector<TALed*> CheckLamps() {
        return {&form().ALed1, &form().ALed2, &form().ALed3, &form().ALed4, &form().ALed5};
    }
    std::vector<TColor> ShownColors() {
        std::vector<TColor> colors;
        for (const TALed* lamp : CheckLamps()) colors.push_back(lamp->ShownColor());
        return colors;
    }
};

// ---- Layout -------------------------------------------------------------------

using expected_layout::Control;
using expected_layout::ControlOf;
using expected_layout::Kind;

class LayoutPlace : public ShownWindow, public ::testing::WithParamInterface<Control> {};

TEST_P(LayoutPlace, ControlSitsWhereTheLayoutPutsIt) {
    const Control& expected = GetParam();
    const TControl& control = ControlOf(form(), expected.name);
    EXPECT_EQ(control.Name(), expected.name);
    const TRect shown = control.BoundsRect();
    EXPECT_EQ(shown.Left, expected.left);
    EXPECT_EQ(shown.Top, expected.top);
    EXPECT_EQ(shown.Height, expected.height);
    // A label is at least as wide as its text in the font at hand (the
    // systems differ in whether it shrinks to it); every other control has
    // its width from the layout.
    if (const auto* label = dynamic_cast<const TLabel*>(&control)) {
        EXPECT_EQ(expected.kind, Kind::Label);
        EXPECT_EQ(label->Caption(), expected.text);
        EXPECT_GT(label->TextWidth(), 0);
        EXPECT_GE(shown.Width, label->TextWidth()) << "the text is cut off";
        // Only the address list may run past the window's edge.
        if (control.Name() != "Label12") {
            EXPECT_LE(shown.Left + shown.Width, expected_layout::kClientWidth);
        }
    } else {
        EXPECT_EQ(shown.Width, expected.width);
    }
    if (const auto* button = dynamic_cast<const TButton*>(&control)) {
        EXPECT_EQ(expected.kind, Kind::Button);
        EXPECT_EQ(button->Caption(), expected.text);
    }
    if (const auto* edit = dynamic_cast<const TEdit*>(&control)) {
        EXPECT_EQ(expected.kind, Kind::Edit);
        EXPECT_EQ(edit->Text(), expected.text);
    }
    if (dynamic_cast<const TALed*>(&control) != nullptr) {
        EXPECT_EQ(expected.kind, Kind::Lamp);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryControl, LayoutPlace, ::testing::ValuesIn(expected_layout::kControls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShownWindow, IsAFixedWindowOf241By321) {
    EXPECT_EQ(form().Caption(), expected_layout::kCaption);
    EXPECT_EQ(form().ClientWidth(), expected_layout::kClientWidth);
    EXPECT_EQ(form().ClientHeight(), expected_layout::kClientHeight);
    EXPECT_FALSE(form().Resizable());
    EXPECT_FALSE(form().HasMaximizeButton());
    EXPECT_TRUE(form().HasMinimizeButton());
}

// ---- Start state -----------------------------------------------------------------

TEST_F(ShownWindow, StartsEmptyFocusedWithEveryLampOffAndTheNoticesHidden) {
    for (TALed* lamp : CheckLamps()) {
        SCOPED_TRACE(lamp->Name());
        EXPECT_FALSE(lamp->Value());
        EXPECT_EQ(lamp->ShownColor(), clSilver);
        EXPECT_FALSE(lamp->Blink());
        EXPECT_EQ(lamp->Interval(), 1000u);
    }
    EXPECT_FALSE(form().ALed6.Value());
    EXPECT_EQ(form().ALed6.ShownColor(), clSilver);
    EXPECT_EQ(form().ALed6.Interval(), 400u);

    EXPECT_FALSE(form().Label7.Visible());
    EXPECT_FALSE(form().Label11.Visible());
    EXPECT_FALSE(form().Label12.Visible());
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1");
    EXPECT_EQ(form().Label7.Caption(), "IP Eingabe ungültig");
    EXPECT_EQ(form().Label7.FontStyle(), TFontStyle::Bold);
    EXPECT_EQ(form().Label6.FontStyle(), TFontStyle::Regular);
    EXPECT_EQ(form().Label9.FontColor(), clGray);
    EXPECT_EQ(form().Label11.FontColor(), clGray);
    EXPECT_EQ(form().Label1.FontColor(), clWindowText);

    EXPECT_EQ(form().Edit1.Text(), "");
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return form().Edit1.Focused(); }, 2000))
        << "the address box never got the focus";
    EXPECT_EQ(form().Button1.Caption(), "Starten");
    EXPECT_FALSE(form().Button1.IsDefault());
    EXPECT_FALSE(form().IdUDPClient80.Active());
}

// ---- Editing the address ---------------------------------------------------------

struct EditCase {
    const char* name;
    const char* text;  // the address box after the edit
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class Editing : public ShownWindow, public ::testing::WithParamInterface<EditCase> {};

// Every change of the address puts the check lamps back to silver and hides
// the notice; the interface display stays as it is.
TEST_P(Editing, ResetsTheCheckLampsAndHidesTheNotice) {
    os::fake::Current().echo.outcome = os::EchoOutcome::TimedOut;  // a red lamp to clear
    Run("127.0.0.1");
    ASSERT_EQ(form().ALed4.ShownColor(), clRed);
    Run("1.2.3");  // malformed: shows the notice
    ASSERT_TRUE(form().Label7.Visible());
    const std::string addresses = form().Label12.Caption();
    const bool interfaceLamp = form().ALed6.Value();
    for (TALed* lamp : CheckLamps()) lamp->SetValue(true);
    form().ALed4.SetTrueColor(clRed);

    form().Edit1.SetText(GetParam().text);

    EXPECT_EQ(form().Edit1.Text(), GetParam().text);
    for (TALed* lamp : CheckLamps()) {
        SCOPED_TRACE(lamp->Name());
        EXPECT_FALSE(lamp->Value());
        EXPECT_EQ(lamp->ShownColor(), clSilver);
    }
    EXPECT_EQ(form().ALed4.TrueColor(), clLime);
    EXPECT_FALSE(form().Label7.Visible());
    EXPECT_EQ(form().Label12.Caption(), addresses);
    EXPECT_EQ(form().ALed6.Value(), interfaceLamp);
}

INSTANTIATE_TEST_SUITE_P(EveryEdit, Editing,
                         ::testing::Values(EditCase{"OneMoreCharacter", "1.2.34"},
                                           EditCase{"WholeAddressDeleted", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Runs ------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    std::string text;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class MalformedAddress : public ShownWindow, public ::testing::WithParamInterface<AddressCase> {};

// A text that is no address ends the run at the address check: the notice
// shows, nothing is sent, no check lamp changes.
TEST_P(MalformedAddress, EndsTheRunAtTheAddressCheck) {
    auto& system = os::fake::Current();
    Run(GetParam().text);
    EXPECT_TRUE(form().Label7.Visible());
    EXPECT_EQ(system.socketsStarts, 0);
    EXPECT_TRUE(system.echoDestinations.empty());
    EXPECT_FALSE(form().IdUDPClient80.Active());
    for (TALed* lamp : CheckLamps()) {
        SCOPED_TRACE(lamp->Name());
        EXPECT_FALSE(lamp->Value());
        EXPECT_EQ(lamp->ShownColor(), clSilver);
    }
    // The interface display still refreshed: it comes before the check.
    EXPECT_TRUE(form().Label12.Visible());
    EXPECT_TRUE(form().ALed6.Value());
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryMalformedText, MalformedAddress,
    ::testing::Values(AddressCase{"Empty", ""}, AddressCase{"GroupAbove255", "192.168.0.256"},
                      AddressCase{"ThreeGroups", "1.2.3"},
                      AddressCase{"TrailingBlank", "127.0.0.1 "},
                      AddressCase{"Blanks", " 127.0.0.1 "}, AddressCase{"Umlaut", "127.0.0.ä"},
                      AddressCase{"ControlCharacters", "127.0.0.1\t\x01"},
                      AddressCase{"TenThousandCharacters", std::string(10000, '7')},
                      AddressCase{"Letters", "localhost"}),
    [](const auto& info) { return std::string(info.param.name); });

class StageOrder : public ShownWindow, public ::testing::WithParamInterface<bool> {};

// Each lamp shows as soon as its check returns: while the echo is out the
// first three already do. A failed check turns its lamp red, but the
// Internet lamp never does.
TEST_P(StageOrder, LampsShowAsTheirChecksReturn) {
    const bool pass = GetParam();
    auto& system = os::fake::Current();
    system.sockets.outcome = pass ? os::SocketsOutcome::Ready : os::SocketsOutcome::LayerMissing;
    system.network.present = pass;
    system.internet.connected = pass;
    system.echo.outcome = pass ? os::EchoOutcome::Replied : os::EchoOutcome::TimedOut;
    std::vector<TColor> duringEcho;
    system.onEcho = [&] {
        duringEcho = {form().ALed1.ShownColor(), form().ALed2.ShownColor(),
                      form().ALed3.ShownColor(), form().ALed4.ShownColor()};
    };
    Run("127.0.0.1");

    if (pass) {
        EXPECT_EQ(duringEcho, (std::vector<TColor>{clLime, clLime, clLime, clSilver}));
        for (TALed* lamp : {&form().ALed1, &form().ALed2, &form().ALed3, &form().ALed4})
            EXPECT_EQ(lamp->ShownColor(), clLime) << lamp->Name();
    } else {
        EXPECT_EQ(duringEcho, (std::vector<TColor>{clSilver, clSilver, clSilver, clSilver}));
        for (TALed* lamp : {&form().ALed1, &form().ALed2, &form().ALed4})
            EXPECT_EQ(lamp->ShownColor(), clRed) << lamp->Name();
        EXPECT_EQ(form().ALed3.ShownColor(), clSilver);
    }
    // Nobody listens at the controller's port.
    EXPECT_NE(StateOf(form().ALed5), Lamp::Green);
    EXPECT_TRUE(form().ALed6.Value());
    EXPECT_FALSE(form().Label7.Visible());
    EXPECT_FALSE(form().IdUDPClient80.Active());
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(PassOrFail, StageOrder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AllPass" : "AllFail"; });

TEST_F(ShownWindow, SecondRunGivesTheSameLamps) {
    Run("127.0.0.1");
    const std::vector<TColor> first = ShownColors();
    form().Button1.Click();
    EXPECT_EQ(ShownColors(), first);
}

// ---- Interface display -------------------------------------------------------------

struct InterfaceCase {
    const char* name;
    int rows;
    std::string caption;
    bool warning;
    std::string addresses;
};

void PrintTo(const InterfaceCase& c, std::ostream* out) {
    *out << c.name;
}

class InterfaceDisplay : public ShownWindow, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(InterfaceDisplay, FollowsTheNumberOfLines) {
    const InterfaceCase& c = GetParam();
    auto& table = os::fake::Current().table.rows;
    for (int i = 1; i < c.rows; ++i)
        table.push_back(os::fake::Row(i + 1, ("198.18.0." + std::to_string(i)).c_str()));
    form().Timer1Timer();

    EXPECT_EQ(form().Label10.Caption(), c.caption);
    // The label grows with its text.
    EXPECT_GE(form().Label10.BoundsRect().Width, form().Label10.TextWidth());
    if (c.warning) {
        EXPECT_GT(form().Label10.BoundsRect().Width, 57);
    }
    EXPECT_EQ(form().Label11.Visible(), c.warning);
    EXPECT_EQ(form().Label12.Caption(), c.addresses);
    EXPECT_TRUE(form().Label12.Visible());
    EXPECT_TRUE(form().ALed6.Value());
    EXPECT_EQ(form().ALed6.Blink(), c.warning);
    EXPECT_EQ(form().ALed6.TrueColor(), c.warning ? clRed : clLime);
    EXPECT_EQ(form().ALed6.Blinking(), c.warning);
    if (c.warning) {
        // It alternates, driven by the message loop.
        EXPECT_TRUE(harness::PumpMessagesUntil(
            [&] { return form().ALed6.ShownColor() == clSilver; }, 1500));
        EXPECT_TRUE(
            harness::PumpMessagesUntil([&] { return form().ALed6.ShownColor() == clRed; }, 1500));
    }

    // Back to one line: the notice goes, the lamp turns steady green.
    table = kLoopbackOnly;
    form().Timer1Timer();
    EXPECT_EQ(form().Label10.Caption(), "Schnittstelle");
    EXPECT_FALSE(form().Label11.Visible());
    EXPECT_FALSE(form().ALed6.Blinking());
    EXPECT_EQ(form().ALed6.ShownColor(), clLime);
}

INSTANTIATE_TEST_SUITE_P(
    ByLines, InterfaceDisplay,
    ::testing::Values(InterfaceCase{"LoopbackOnly", 1, "Schnittstelle", false, "127.0.0.1"},
                      InterfaceCase{"Two", 2, "Schnittstelle", false, "127.0.0.1+198.18.0.1"},
                      InterfaceCase{"Three", 3, "Mehrfachschnittstellen", true,
                                    "127.0.0.1+198.18.0.1+198.18.0.2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShownWindow, TableWithoutAddressesStillShowsTheDisplay) {
    os::fake::Current().table.rows.clear();  // "no entries."
    form().Timer1Timer();
    EXPECT_EQ(form().Label12.Caption(), "");
    EXPECT_TRUE(form().Label12.Visible());
    EXPECT_EQ(form().Label10.Caption(), "Schnittstelle");
}

// No lines at all (the size query fails): the label keeps its text.
TEST_F(ShownWindow, FailedTableQueryKeepsTheAddressText) {
    os::fake::Current().table.firstResult = os::ERROR_NOT_SUPPORTED;
    form().Timer1Timer();
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1");
    EXPECT_TRUE(form().Label12.Visible());
    EXPECT_TRUE(form().ALed6.Value());
}

TEST_F(ShownWindow, ManyAddressesRunPastTheWindowEdgeUnwrapped) {
    auto& table = os::fake::Current().table.rows;
    for (int i = 1; i <= 40; ++i)
        table.push_back(os::fake::Row(i + 1, ("198.18.1." + std::to_string(i)).c_str()));
    form().Timer1Timer();
    EXPECT_EQ(form().Label12.BoundsRect().Height, 13);
    EXPECT_GT(form().Label12.BoundsRect().Width, form().ClientWidth());
    EXPECT_EQ(form().ClientWidth(), expected_layout::kClientWidth);
}

// The timer scans once, a second after start-up (one scan is two table
// queries); a change of the addresses shows only at the next run.
TEST_F(ShownWindow, TimerScansOnceAfterOneSecond) {
    auto& system = os::fake::Current();
    system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                         os::fake::Row(11, "198.18.0.10"), os::fake::Row(12, "198.18.0.1")};
    // Not at once: the window is up and nothing scanned yet.
    EXPECT_TRUE(form().Timer1.Enabled());
    EXPECT_EQ(system.tableQueries, 0);
    EXPECT_FALSE(form().Label12.Visible());
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return form().Label12.Visible(); }, 3000))
        << "the timer never fired";
    EXPECT_FALSE(form().Timer1.Enabled());
    EXPECT_EQ(system.tableQueries, 2);
    EXPECT_EQ(form().Label10.Caption(), "Mehrfachschnittstellen");
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1+198.18.0.1+198.18.0.10");

    system.table.rows = kLoopbackOnly;
    harness::PumpMessagesFor(1500);
    EXPECT_EQ(system.tableQueries, 2);
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1+198.18.0.1+198.18.0.10");
    Run("x");
    EXPECT_EQ(form().Label12.Caption(), "127.0.0.1");
}

TEST_F(ShownWindow, RunInTheFirstSecondDoesTheFirstScan) {
    auto& system = os::fake::Current();
    form().Button1.Click();  // empty address: stops at the address check
    EXPECT_EQ(system.tableQueries, 2);
    EXPECT_FALSE(form().Timer1.Enabled());
    harness::PumpMessagesFor(1500);
    EXPECT_EQ(system.tableQueries, 2);
}

// ---- The error box -------------------------------------------------------------------

struct MessageCase {
    const char* name;
    std::string message;
    std::string shown;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorBox : public ShownWindow, public ::testing::WithParamInterface<MessageCase> {};

// An error escaping a handler goes to the box titled with the program's
// name; a full stop is added unless the text ends in a character at or
// before '.' in the code table.
TEST_P(ErrorBox, ShowsTheMessageEndingInAFullStopUnlessPunctuated) {
    TApplication::Instance().SetTitle("Linkwart");
    std::vector<std::string> titles;
    TApplication::Instance().OnShowMessage = [&](const std::string& title,
                                                 const std::string& text) {
        titles.push_back(title);
        messages.push_back(text);
    };
    const std::string message = GetParam().message;
    form().Button1.OnClick = [message] { throw std::runtime_error(message); };
    form().Button1.Click();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), GetParam().shown);
    EXPECT_EQ(titles.front(), "Linkwart");
    EXPECT_EQ(ExceptionMessageText(message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    EveryEnding, ErrorBox,
    ::testing::Values(MessageCase{"Plain", "Cannot allocate socket", "Cannot allocate socket."},
                      MessageCase{"FullStop", "Cannot allocate socket.", "Cannot allocate socket."},
                      MessageCase{"Exclamation", "Achtung!", "Achtung!"},
                      MessageCase{"Parenthesis", "(WS2_32.DLL)", "(WS2_32.DLL)"},
                      MessageCase{"Blank", "Ende ", "Ende "}, MessageCase{"Comma", "a,", "a,"},
                      MessageCase{"Minus", "a-", "a-"}, MessageCase{"Slash", "a/", "a/."},
                      MessageCase{"Colon", "Adresse:", "Adresse:."},
                      MessageCase{"Digit", "Socket Error # 10013", "Socket Error # 10013."},
                      MessageCase{"Umlaut", "ungültig", "ungültig."},
                      MessageCase{"LineBreak", "Socket Error # 10054\r\nConnection reset by peer",
                                  "Socket Error # 10054\r\nConnection reset by peer."},
                      MessageCase{"Empty", "", "."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One lamp ------------------------------------------------------------------------

class LoneLamp : public ::testing::Test {
  protected:
    void SetUp() override {
        SKIP_WITHOUT_WINDOWS();
        form_.emplace();
        form_->Show();
    }
    TALed& lamp() { return form_->ALed5; }
    bool ShowsWithin(TColor color, int limitMs) {
        return harness::PumpMessagesUntil([&] { return lamp().ShownColor() == color; }, limitMs);
    }

  private:
    std::optional<LampForm> form_;
};

TEST_F(LoneLamp, StartsOffInSilverWithTheDefaults) {
    EXPECT_FALSE(lamp().Value());
    EXPECT_EQ(lamp().TrueColor(), clLime);
    EXPECT_EQ(lamp().FalseColor(), clSilver);
    EXPECT_FALSE(lamp().Blink());
    EXPECT_EQ(lamp().Interval(), 1000u);
    EXPECT_EQ(lamp().ShownColor(), clSilver);
    EXPECT_EQ(lamp().BoundsRect().Width, 22);
    EXPECT_EQ(lamp().BoundsRect().Height, 14);
}

TEST_F(LoneLamp, BlinksEveryIntervalAndStopsWhenSwitchedOff) {
    lamp().SetInterval(400);
    lamp().SetBlink(true);
    lamp().SetTrueColor(clRed);
    lamp().SetValue(true);
    EXPECT_EQ(lamp().ShownColor(), clRed);
    EXPECT_TRUE(lamp().Blinking());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ShowsWithin(clSilver, 1500));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
        << "it switched before the interval was over";
    ASSERT_TRUE(ShowsWithin(clRed, 1500));
    lamp().SetValue(false);
    EXPECT_EQ(lamp().ShownColor(), clSilver);
    EXPECT_FALSE(lamp().Blinking());
    harness::PumpMessagesFor(500);
    EXPECT_EQ(lamp().ShownColor(), clSilver);
}

TEST_F(LoneLamp, BlinkAndColourChangesRestartTheAlternationInTheirState) {
    lamp().SetInterval(200);
    lamp().SetValue(true);
    EXPECT_FALSE(lamp().Blinking());
    lamp().SetBlink(true);  // turning blink on while on starts the alternation
    EXPECT_TRUE(lamp().Blinking());
    ASSERT_TRUE(ShowsWithin(clSilver, 1500));
    lamp().SetTrueColor(clRed);  // restarts with the on-colour, at once
    EXPECT_EQ(lamp().ShownColor(), clRed);
    ASSERT_TRUE(ShowsWithin(clSilver, 1500));
    lamp().SetBlink(false);  // turning it off stops it, steady on
    EXPECT_EQ(lamp().ShownColor(), clRed);
    EXPECT_FALSE(lamp().Blinking());
    harness::PumpMessagesFor(450);
    EXPECT_EQ(lamp().ShownColor(), clRed);
}

TEST_F(LoneLamp, BlinkSetWhileOffWaitsForTheLampToGoOn) {
    lamp().SetBlink(true);
    EXPECT_FALSE(lamp().Blinking());
    EXPECT_EQ(lamp().ShownColor(), clSilver);
    lamp().SetValue(true);
    EXPECT_TRUE(lamp().Blinking());
}

}  // namespace
}  // namespace controller_test

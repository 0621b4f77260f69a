// The Dauertest window beside the main window, on both systems: how it
// opens (menu, Ctrl+D, the same address again, a malformed one), its
// cycles against the simulator on loopback (the echo from the fake system),
// pause and resume, a run of the main window while it runs, its chart's
// scrolling and hints, what it saves and copies, and its closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ContinuousTestForm.h"
#include "SeriesCsv.h"
#include "Unit1.h"
#include "continuous_run.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "held_echo.h"
#include "window_run.h"

namespace controller_test {
namespace {

std::vector<TContinuousTestForm*> ContinuousWindows() {
    std::vector<TContinuousTestForm*> windows;
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* window = dynamic_cast<TContinuousTestForm*>(form)) windows.push_back(window);
    return windows;
}

std::vector<std::string> LinesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The main window on screen with the simulator as its controller.
class ContinuousWindow : public ContinuousRun {
  protected:
    void SetUp() override {
        ContinuousRun::SetUp();
        if (IsSkipped()) return;
        form().IdUDPClient80.SetPort(device().Port());
        form().Edit1.SetText("127.0.0.1");
        form().Show();
        harness::PumpMessagesFor(50);
    }
    void TearDown() override {
        TSaveDialog::OnExecute = nullptr;
        ContinuousRun::TearDown();
    }

    // Opens it as the user does with Ctrl+D; the window for address that
    // opened or came to the front.
    TContinuousTestForm& OpenByKeys(const std::string& address = "127.0.0.1") {
        harness::PressKey(form(), 'D', ssCtrl);
        TContinuousTestForm* window = nullptr;
        harness::PumpMessagesUntil(
            [&] {
                for (TContinuousTestForm* open : ContinuousWindows())
                    if (open->Address() == address) window = open;
                return window != nullptr;
            },
            5000);
        if (!window) throw std::runtime_error("Ctrl+D opened no Dauertest window for " + address);
        return *window;
    }
};

// ---- Opening --------------------------------------------------------------------

TEST_F(ContinuousWindow, MenuItemAndCtrlDOpenAWindowThatStartsAtOnce) {
    const std::vector<std::string> captions =
        harness::OpenContextMenuAt(form().Label5, false, "Dauertest…\tStrg+D");
    ASSERT_NE(std::find_if(
                  captions.begin(), captions.end(),
                  [](const std::string& caption) { return caption.rfind("Dauertest…", 0) == 0; }),
              captions.end())
        << "the main window's context menu offers it";
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return ContinuousWindows().size() == 1; }, 5000))
        << "the menu item opened no window";
    TContinuousTestForm& byMenu = *ContinuousWindows().front();
    EXPECT_EQ(byMenu.Caption(), "Linkwart – Dauertest 127.0.0.1");
    EXPECT_TRUE(byMenu.Resizable());
    ASSERT_TRUE(WaitForCycles(byMenu, 2)) << "no cycles came";
    EXPECT_EQ(byMenu.State(), RunState::Running);
    EXPECT_NE(byMenu.StatsMemo.Text().find("Controller: "), std::string::npos)
        << byMenu.StatsMemo.Text();
    EXPECT_TRUE(device().WaitForOutput("query", 5000)) << "the simulator was asked";

    // Ctrl+D with another address, in its leading-zero form: a second window,
    // titled with the address as the checks read it.
    form().Edit1.SetText("127.000.000.001");
    form().IdUDPClient80.SetPort(device().Port());
    byMenu.Close();
    harness::PumpMessagesUntil([] { return ContinuousWindows().empty(); }, 5000);
    TContinuousTestForm& byKeys = OpenByKeys();
    EXPECT_EQ(byKeys.Caption(), "Linkwart – Dauertest 127.0.0.1");
    EXPECT_EQ(byKeys.Address(), "127.0.0.1");
    EXPECT_TRUE(WaitForCycles(byKeys, 1));
}

TEST_F(ContinuousWindow, SameAddressComesToTheFrontAndOthersOpenBeside) {
    TContinuousTestForm& first = OpenByKeys();
    form().Edit1.SetText("127.0.0.2");
    TContinuousTestForm& second = OpenByKeys("127.0.0.2");
    EXPECT_NE(&first, &second);
    EXPECT_EQ(ContinuousWindows().size(), 2u);

    // The first address again, typed differently: its window, in front.
    form().Edit1.SetText("127.0.00.1");
    form().BringToFront();
    harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(form()); }, 5000);
    TContinuousTestForm* again = form().OpenContinuousTest();
    EXPECT_EQ(again, &first);
    EXPECT_EQ(ContinuousWindows().size(), 2u);
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return harness::IsActiveWindow(first); }, 5000))
        << "the open window came to the front";
}

struct MalformedCase {
    const char* name;
    const char* typed;
};

class ContinuousMalformedAddress : public ContinuousWindow,
                                   public ::testing::WithParamInterface<MalformedCase> {};

// Nothing opens; the label and the finding are those "Starten" shows.
TEST_P(ContinuousMalformedAddress, OpensNothingAndIsShownAsStartenShowsIt) {
    form().Edit1.SetText(GetParam().typed);
    form().Button1.Click();
    const Finding byStarten = form().AddressFinding();
    // Typing again hides the label, as it does before any run.
    form().Edit1.SetText("1");
    form().Edit1.SetText(GetParam().typed);
    EXPECT_FALSE(form().Label7.Visible());

    harness::PressKey(form(), 'D', ssCtrl);
    harness::PumpMessagesFor(200);
    EXPECT_TRUE(ContinuousWindows().empty());
    EXPECT_TRUE(form().Label7.Visible());
    EXPECT_EQ(form().AddressFinding().Describe(), byStarten.Describe());
    EXPECT_EQ(form().Label7.Hint(), byStarten.Describe());
}

INSTANTIATE_TEST_SUITE_P(Addresses, ContinuousMalformedAddress,
                         ::testing::Values(MalformedCase{"Empty", ""},
                                           MalformedCase{"GroupTooLarge", "192.168.1.300"},
                                           MalformedCase{"ThreeGroups", "10.0.1"},
                                           MalformedCase{"Name", "steuerung.local"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Running --------------------------------------------------------------------

TEST_F(ContinuousWindow, PauseStopsTheCyclesAndResumeGoesOnInTheSameSeries) {
    TContinuousTestForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForCycles(window, 2));
    EXPECT_EQ(window.PauseButton.Caption(), "Anhalten");

    window.PauseButton.Click();
    EXPECT_EQ(window.PauseButton.Caption(), "Fortsetzen");
    EXPECT_EQ(window.State(), RunState::Paused);
    harness::PumpMessagesFor(300);  // a cycle that was just ending may still come
    const std::uint64_t paused = CyclesOf(window);
    harness::PumpMessagesFor(2500);
    EXPECT_EQ(CyclesOf(window), paused) << "cycles ran while paused";

    window.PauseButton.Click();
    EXPECT_EQ(window.PauseButton.Caption(), "Anhalten");
    EXPECT_EQ(window.State(), RunState::Running);
    ASSERT_TRUE(WaitForCycles(window, paused + 1));
    window.ReadSeries([](const Series& series) {
        EXPECT_EQ(series.GapCount(), 1u) << "the pause is a gap, not an outage";
        EXPECT_EQ(series.Stats(Probe::Controller).outages, 0u);
    });
}

// The main window's run blocks the window's thread for a second (its query
// waits on a silent device); the cycles go on beside it, and each one is in
// the series and in the CSV file.
TEST_F(ContinuousWindow, MainWindowsRunDelaysOnlyTheDrawingNoSampleIsLost) {
    harness::TempDir dir;
    const std::string csv = dir.File("verlauf.csv");
    TSaveDialog::OnExecute = [&](const TSaveDialog&) { return harness::NativePath(csv); };
    TContinuousTestForm& window = OpenByKeys();
    window.IntervalBox.SetItemIndex(0);  // 0,5 s
    window.IntervalBoxChange();
    window.SaveHistoryButton.Click();
    ASSERT_TRUE(WaitForCycles(window, 2));

    Device silent({"--silent"});
    form().IdUDPClient80.SetPort(silent.Port());
    const std::uint64_t before = CyclesOf(window);
    const auto started = std::chrono::steady_clock::now();
    form().Button1.Click();
    const auto blocked = std::chrono::steady_clock::now() - started;
    const std::uint64_t during = CyclesOf(window) - before;
    ASSERT_GE(blocked, std::chrono::milliseconds(900)) << "the run did not wait for the device";
    EXPECT_GE(during, 1u) << "no cycle ended while the window's thread was busy";

    ASSERT_TRUE(WaitForCycles(window, CyclesOf(window) + 2));
    window.PauseButton.Click();
    harness::PumpMessagesFor(300);
    std::uint64_t cycles = 0;
    window.ReadSeries([&](const Series& series) {
        cycles = series.Cycles();
        EXPECT_EQ(series.GapCount(), 0u) << "a cycle was late or missing";
        EXPECT_EQ(series.Stats(Probe::Controller).lost, 0u);
    });
    const std::vector<std::string> lines = LinesOf(csv);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kCsvHeader);
    EXPECT_EQ(lines.size() - 1, cycles) << "one line per cycle";
    harness::PumpMessagesFor(100);
    EXPECT_NE(window.StatsMemo.Text().find("Controller: " + std::to_string(cycles) + " gesendet"),
              std::string::npos)
        << window.StatsMemo.Text();
}

TEST_F(ContinuousWindow, ClosingStopsTheCyclesAndTheMainWindowGoesOn) {
    TContinuousTestForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForCycles(window, 1));
    harness::PressCloseButton(window);
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return ContinuousWindows().empty(); }, 5000));
    harness::PumpMessagesFor(300);
    const std::size_t asked = device().QueryLines().size();
    harness::PumpMessagesFor(2500);
    EXPECT_EQ(device().QueryLines().size(), asked) << "queries went on after the window closed";

    form().Button1.Click();
    EXPECT_EQ(StateOf(form().ALed5), Lamp::Green) << "the main window's run still works";
}

// The system's echo call cannot be interrupted: closing the window while the
// echo waits on a silent device leaves the echo to end on its own, and the
// window goes without waiting for it.
TEST_F(ContinuousWindow, ClosingWhileTheEchoWaitsDoesNotWaitForIt) {
    const std::shared_ptr<HeldEcho> echo = HeldEcho::Install();
    TContinuousTestForm& window = OpenByKeys();
    ASSERT_TRUE(echo->WaitUntilEntered());
    harness::PressCloseButton(window);
    EXPECT_TRUE(harness::PumpMessagesUntil([] { return ContinuousWindows().empty(); }, 3000));
    harness::PumpMessagesFor(300);  // a closed window is destroyed from the message loop
    EXPECT_FALSE(echo->Ended()) << "the window waited for the echo before it went";
    echo->Release();
    ContinuousTest::WaitForEchoesOnTheirWay();
    EXPECT_TRUE(echo->Ended());
}

// ---- The chart and what is kept ----------------------------------------------------

TEST_F(ContinuousWindow, ChartScrollsWithWheelDragAndKeysAndShowsThePointsValues) {
    TContinuousTestForm& window = OpenByKeys();
    window.ViewBox.SetItemIndex(0);  // 1 min
    window.ViewBoxChange();
    window.IntervalBox.SetItemIndex(0);
    window.IntervalBoxChange();
    ASSERT_TRUE(WaitForCycles(window, 4));
    window.PauseButton.Click();
    harness::PumpMessagesFor(300);
    EXPECT_FALSE(window.View().endMs) << "follows the newest cycle at first";

    const TRect chart = window.Chart.BoundsRect();
    const int middleY = chart.Height / 2;
    // Hovering over the cycles' columns shows their time and values.
    std::string hint;
    for (int x = chart.Width / 4; x >= 0 && hint.empty(); --x) {
        harness::SendMouseInput(window.Chart, harness::MouseInput::Move, x, middleY);
        harness::PumpMessagesFor(5);
        hint = harness::ShownHintOf(window.Chart);
    }
    EXPECT_NE(hint.find("Echo: "), std::string::npos) << hint;
    EXPECT_NE(hint.find("Controller: "), std::string::npos) << hint;

    // A minute's view of a few seconds: nothing to scroll to.
    harness::SendMouseInput(window.Chart, harness::MouseInput::WheelAway, chart.Width / 2, middleY);
    harness::PumpMessagesFor(50);
    EXPECT_FALSE(window.View().endMs);

    window.Chart.SetFocus();
    // The whole series in view, then keys and the wheel move nothing past its ends.
    harness::PressKey(window, vkHome);
    harness::PressKey(window, vkLeft);
    harness::PumpMessagesFor(50);
    EXPECT_FALSE(window.View().endMs);
    harness::PressKey(window, vkEnd);
    harness::PumpMessagesFor(50);
    EXPECT_FALSE(window.View().endMs);
}

TEST_F(ContinuousWindow, SavesThePictureAndCopiesTheReport) {
    harness::TempDir dir;
    const std::string png = dir.File("bild.png");
    TSaveDialog::OnExecute = [&](const TSaveDialog& dialog) -> std::optional<std::string> {
        if (dialog.FileName() != "Dauertest 127.0.0.1.png") return std::nullopt;
        return harness::NativePath(png);
    };
    TContinuousTestForm& window = OpenByKeys();
    ASSERT_TRUE(WaitForCycles(window, 3));
    window.PauseButton.Click();
    harness::PumpMessagesFor(300);

    window.SavePictureButton.Click();
    const harness::Image image = harness::ReadImageFile(png);
    EXPECT_GE(image.width, 1000);
    EXPECT_GE(image.height, 500);

    window.CopyReportButton.Click();
    const std::string report = Clipboard().AsText();
    std::uint64_t cycles = CyclesOf(window);
    EXPECT_EQ(report, window.Report());
    EXPECT_NE(report.find("Echo: " + std::to_string(cycles) + " gesendet, " +
                          std::to_string(cycles) + " beantwortet, 0 verloren (0,0 %)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Ausfälle: 0"), std::string::npos) << report;
}

// ---- The main window's closing -------------------------------------------------------

// A real message loop in a program of its own (continuous_program.cpp): the
// main window's close button ends it, the Dauertest window closed first,
// its cycles stopped (the program ends; a worker left running would hold it).
TEST(ContinuousProgram, ClosingTheMainWindowEndsTheProgramWithTheDauertest) {
    SKIP_WITHOUT_WINDOWS();
    Device device;
    harness::TempDir dir;
    harness::ChildProcess program(
        LINKWART_CONTINUOUS_PROGRAM,
        {std::to_string(device.Port()), harness::NativePath(dir.File("trace"))},
        dir.File("output"));
    const std::optional<int> exitCode = program.WaitFor(60000);
    const auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string trace = read(dir.File("trace"));
    ASSERT_TRUE(exitCode.has_value()) << "still running a minute after it started:\n"
                                      << trace << read(dir.File("output"));
    EXPECT_EQ(*exitCode, 0) << trace << read(dir.File("output"));
    EXPECT_EQ(trace, "Dauertest offen\nFenster offen: 1\nRun: 0, Fenster offen: 0\n");
    EXPECT_FALSE(device.QueryLines().empty()) << "the Dauertest asked the device";
}

}  // namespace
}  // namespace controller_test

// The Dauertest window keeps its test from the first cycle on, says where,
// and at the program's start offers to continue a test whose process was
// killed: the window that continues has the file's cycles, a gap, then new
// ones appended to the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ContinuousTestForm.h"
#include "KeptTests.h"
#include "SeriesFileReader.h"
#include "continuous_run.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "os.h"
#include "user_files.h"
#include "window_run.h"

namespace controller_test {
namespace {

std::string TextOf(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class KeptWindow : public ContinuousRun {
  protected:
    void TearDown() override {
        TApplication::Instance().OnConfirm = nullptr;
        ContinuousRun::TearDown();
    }
};

TEST_F(KeptWindow, KeptFromTheFirstCycleAndContinuedAfterItsProcessWasKilled) {
    os::UserFiles& files = os::SystemUserFiles();
    auto* window = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>("127.0.0.1", device().Port())));
    const std::string path = window->KeptFile();
    ASSERT_FALSE(path.empty()) << window->KeepingLabel.Caption();
    EXPECT_EQ(window->KeepingLabel.Caption(), "Wird gespeichert in " + path);
    EXPECT_TRUE(window->OpenFolderButton.Visible());
    EXPECT_EQ(path.rfind(files.StateFolder(), 0), 0u) << path;
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return CyclesOf(*window) >= 3; }, 10000));
    EXPECT_TRUE(files.ReadText(path + ".laufend").has_value());
    window->Close();
    harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
    harness::PumpMessagesFor(100);  // closed windows are destroyed from the loop

    // A clean end: nothing to continue.
    EXPECT_FALSE(files.ReadText(path + ".laufend").has_value());
    const SeriesFile kept = ReadSeriesFileAt(path);
    ASSERT_FALSE(kept.error) << *kept.error;
    const std::uint64_t before = kept.rows.size();
    EXPECT_GE(before, 3u);
    EXPECT_EQ(kept.info.address, "127.0.0.1");

    // As a killed process leaves it: its marker, naming a process that is gone.
    files.OpenAppend(path + ".laufend")->Append("4000000000\n127.0.0.1\n");
    std::string asked;
    TApplication::Instance().OnConfirm = [&](const std::string& text) {
        asked = text;
        return true;
    };
    OfferUnfinishedTests(device().Port());
    EXPECT_EQ(asked, "Dauertest für 127.0.0.1 fortsetzen?");
    ASSERT_EQ(TApplication::Instance().Forms().size(), 1u);
    auto* continued = dynamic_cast<TContinuousTestForm*>(TApplication::Instance().Forms().front());
    ASSERT_NE(continued, nullptr);
    EXPECT_EQ(continued->KeptFile(), path);
    ASSERT_TRUE(
        harness::PumpMessagesUntil([&] { return CyclesOf(*continued) >= before + 2; }, 10000));
    continued->ReadSeries([&](const Series& series) {
        EXPECT_EQ(series.GapCount(), 1u) << "no measurement between the two runs";
    });
    continued->Close();
    harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
    harness::PumpMessagesFor(100);

    const SeriesFile both = ReadSeriesFileAt(path);
    ASSERT_FALSE(both.error) << *both.error;
    EXPECT_GE(both.rows.size(), before + 2);
    EXPECT_EQ(both.rows[before - 1].wallMs, kept.rows[before - 1].wallMs);
    EXPECT_FALSE(files.ReadText(path + ".laufend").has_value());

    // Nein: the file stays, its marker goes, nobody asks again.
    files.OpenAppend(path + ".laufend")->Append("4000000000\n127.0.0.1\n");
    TApplication::Instance().OnConfirm = [](const std::string&) { return false; };
    OfferUnfinishedTests(device().Port());
    EXPECT_TRUE(TApplication::Instance().Forms().empty());
    EXPECT_FALSE(files.ReadText(path + ".laufend").has_value());
    EXPECT_TRUE(files.ReadText(path).has_value());
}

// Reopened on this PC, "Fortsetzen" goes on with the same file in a live
// window: the old lines as they were, a gap, then new ones; the gap is no
// measurement in the chart's columns and the statistics, neither loss nor
// outage. The same lines from another PC cannot go on here.
TEST_F(KeptWindow, FortsetzenInAReopenedVerlaufGoesOnInTheSameFileOnlyOnItsOwnPc) {
    auto* first = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>("127.0.0.1", device().Port())));
    const std::string path = first->KeptFile();
    ASSERT_FALSE(path.empty()) << first->KeepingLabel.Caption();
    ASSERT_TRUE(WaitForCycles(*first, 4));
    first->Close();
    harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
    // The time nothing runs: longer than the three intervals a file's reader
    // takes for a gap.
    harness::PumpMessagesFor(3500);
    const std::string keptText = TextOf(path);
    const SeriesFile kept = ReadSeriesFileAt(path);
    ASSERT_FALSE(kept.error) << *kept.error;
    const std::size_t before = kept.rows.size();
    EXPECT_EQ(kept.info.computer, os::ComputerName());

    auto* reopened = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>(kept, path, device().Port())));
    ASSERT_TRUE(reopened->Reopened());
    ASSERT_TRUE(reopened->PauseButton.Enabled()) << "measured on this PC";
    reopened->PauseButton.Click();
    TContinuousTestForm* continued = nullptr;
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [&] {
            const std::vector<TForm*> forms = TApplication::Instance().Forms();
            continued =
                forms.size() == 1 ? dynamic_cast<TContinuousTestForm*>(forms.front()) : nullptr;
            return continued != nullptr && !continued->Reopened();
        },
        5000))
        << "the reopened window gives way to a live one";
    EXPECT_EQ(continued->KeptFile(), path);
    continued->ViewBox.SetItemIndex(0);  // 1 min
    continued->ViewBoxChange();
    ASSERT_TRUE(WaitForCycles(*continued, before + 4));
    continued->PauseButton.Click();
    harness::PumpMessagesFor(300);

    std::uint64_t cycles = 0;
    continued->ReadSeries([&](const Series& series) {
        cycles = series.Cycles();
        EXPECT_EQ(series.GapCount(), 1u);
    });
    const std::string counted = std::to_string(cycles);
    EXPECT_NE(continued->StatsMemo.Text().find("Controller: " + counted + " gesendet, " + counted +
                                               " beantwortet, 0 verloren"),
              std::string::npos)
        << "the gap is no loss:\n"
        << continued->StatsMemo.Text();
    EXPECT_NE(continued->StatsMemo.Text().find("Ausfälle: 0"), std::string::npos)
        << continued->StatsMemo.Text();
    EXPECT_NE(continued->Report().find("Keine Messung: 1"), std::string::npos)
        << continued->Report();
    // Somewhere in the chart's columns, the pointer finds the gap.
    const TRect chart = continued->Chart.BoundsRect();
    std::string hint;
    for (int x = chart.Width - 1; x >= 0 && hint.find("keine Messung") == std::string::npos;
         x -= 2) {
        harness::SendMouseInput(continued->Chart, harness::MouseInput::Move, x, chart.Height / 2);
        harness::PumpMessagesFor(5);
        hint = harness::ShownHintOf(continued->Chart);
    }
    EXPECT_NE(hint.find("keine Messung"), std::string::npos) << hint;
    continued->Close();
    harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
    harness::PumpMessagesFor(100);

    const std::string bothText = TextOf(path);
    EXPECT_EQ(bothText.substr(0, keptText.size()), keptText) << "the old lines stay as they were";
    const SeriesFile both = ReadSeriesFileAt(path);
    ASSERT_FALSE(both.error) << *both.error;
    ASSERT_GE(both.rows.size(), before + 4);
    EXPECT_EQ(both.rows[before - 1].sample.gapBefore, Gap::None);
    EXPECT_NE(both.rows[before].sample.gapBefore, Gap::None) << "a gap before the new lines";

    // The same lines, measured on another PC.
    std::string otherText = keptText;
    const std::string ours = "rechner=" + kept.info.computer;
    ASSERT_NE(otherText.find(ours), std::string::npos) << otherText.substr(0, 200);
    otherText.replace(otherText.find(ours), ours.size(), "rechner=ANDERER-PC");
    const std::string other = path + ".anderer.csv";
    std::ofstream(std::filesystem::u8path(other), std::ios::binary) << otherText;
    const SeriesFile foreign = ReadSeriesFileAt(other);
    ASSERT_EQ(foreign.info.computer, "ANDERER-PC");
    auto* elsewhere = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>(foreign, other, device().Port())));
    EXPECT_EQ(elsewhere->PauseButton.Caption(), "Fortsetzen");
    EXPECT_FALSE(elsewhere->PauseButton.Enabled()) << "measured on another PC";
    std::filesystem::remove(std::filesystem::u8path(other));
}

// A Verlauf reopened while its test still runs: "Fortsetzen" says why it
// cannot, the reopened window stays, and the running test's file gets no
// second writer.
TEST_F(KeptWindow, FortsetzenOfAVerlaufStillWrittenSaysWhyAndLeavesItAlone) {
    auto* running = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>("127.0.0.1", device().Port())));
    const std::string path = running->KeptFile();
    ASSERT_FALSE(path.empty()) << running->KeepingLabel.Caption();
    ASSERT_TRUE(WaitForCycles(*running, 2));
    const SeriesFile sofar = ReadSeriesFileAt(path);
    ASSERT_FALSE(sofar.error) << *sofar.error;

    auto* reopened = static_cast<TContinuousTestForm*>(&TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>(sofar, path, device().Port())));
    ASSERT_TRUE(reopened->PauseButton.Enabled()) << "measured on this PC";
    reopened->PauseButton.Click();
    harness::PumpMessagesFor(200);
    EXPECT_EQ(messages, std::vector<std::string>{"Die Datei „" + path +
                                                 "“ wird gerade geschrieben und wird daher "
                                                 "nicht fortgesetzt."});
    const std::vector<TForm*> forms = TApplication::Instance().Forms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_TRUE(reopened->Reopened()) << "the reopened window stays as it was";

    ASSERT_TRUE(WaitForCycles(*running, 4));
    running->Close();
    harness::PumpMessagesUntil([&] { return TApplication::Instance().Forms().size() == 1; }, 5000);
    harness::PumpMessagesFor(100);
    const SeriesFile whole = ReadSeriesFileAt(path);
    ASSERT_FALSE(whole.error) << *whole.error;
    EXPECT_GE(whole.rows.size(), 4u);
    for (std::size_t row = 1; row < whole.rows.size(); ++row)
        EXPECT_EQ(whole.rows[row].sample.gapBefore, Gap::None) << "one writer, no gap: row " << row;
}

}  // namespace
}  // namespace controller_test

// The Dauertest window keeps its test from the first cycle on, says where,
// and at the program's start offers to continue a test whose process was
// killed: the window that continues has the file's cycles, a gap, then new
// ones appended to the same file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ContinuousTestForm.h"
#include "KeptTests.h"
#include "SeriesFileReader.h"
#include "continuous_run.h"
#include "device.h"
#include "fake_os.h"
#include "harness.h"
#include "user_files.h"
#include "window_run.h"

namespace controller_test {
namespace {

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

}  // namespace
}  // namespace controller_test

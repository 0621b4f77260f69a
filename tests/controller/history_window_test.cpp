// A saved Verlauf reopened, on both systems: the list of kept files that
// Ctrl+O and the main window's menu open, the Verlauf's window from it
// (its title, nothing running, the reader's note), a file that cannot be
// read, and the file on the program's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContinuousTestForm.h"
#include "HistoryOpenForm.h"
#include "SeriesCsv.h"
#include "SeriesReport.h"
#include "Unit1.h"
#include "fake_os.h"
#include "harness.h"
#include "test_environment.h"
#include "user_files.h"
#include "window_run.h"

namespace controller_test {
namespace {

// 08:28:11 on 13 December 2026, UTC; the lines carry their own offset.
const std::string kInfo =
    "# Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;version=1.4.0;rechner=WERKSTATT\n";
// A header and four rows: two replied and two timed out, so the statistics read 4 sent, 2
// answered, 2 lost. They run from 13.12.2026 08:28:11 to 14.12.2026 07:10:40, which is 22 h 42 min
// 29 s, shown in the list as "22 h 42 min" and in the title as 08:28 to 07:10.
const std::string kLines = std::string(kCsvHeader) +
                           "\n"
                           "2026-12-13T08:28:11.000+00:00;0,174;replied;0,714;accepted;5\n"
                           "2026-12-13T08:28:12.000+00:00;;timed_out;0,552;accepted;5\n"
                           "2026-12-13T08:28:13.000+00:00;;timed_out;;no_reply;\n"
                           "2026-12-14T07:10:40.000+00:00;0,060;replied;0,5;accepted;5\n";

// Adds to WindowRun a state folder inside a fresh temporary directory, plus a helper that writes
// kept files into it.
class HistoryWindow : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        // A skipped run returns before the environment or the file system is touched.
        if (IsSkipped()) return;
        // The times in UTC, so the title's are known.
        SetEnvironment("TZ", "UTC");
        // Both variables name the same directory, one for each system; the folder is then read
        // back from SystemUserFiles rather than assumed.
        SetEnvironment("XDG_STATE_HOME", harness::NativePath(dir_.File("state")));
        SetEnvironment("LOCALAPPDATA", harness::NativePath(dir_.File("state")));
        folder_ = os::SystemUserFiles().StateFolder();
        // The folder may not exist yet, and Keep and the list both need it.
        std::filesystem::create_directories(std::filesystem::u8path(folder_));
        form().Show();
        // Lets the shown form settle before a test sends it keys or clicks.
        harness::PumpMessagesFor(50);
    }
    void TearDown() override {
        // The hook's lambda captures locals of the test that set it, so it must not outlive that
        // test.
        TOpenDialog::OnExecute = nullptr;
        for (TForm* open : TApplication::Instance().Forms()) open->Close();
        // Forms are closed from the loop, so the loop runs for up to 5 s until none is left before
        // WindowRun tears down.
        harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
        WindowRun::TearDown();
    }

    std::string Keep(const std::string& name, const std::string& text) const {
        const std::string path = (std::filesystem::u8path(folder_) / name).string();
        // Binary mode keeps the "\n" line ends exactly as given on both systems.
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
        return path;
    }

    harness::TempDir dir_;
    std::string folder_;
};

TEST_F(HistoryWindow, CtrlOListsTheKeptFilesAndOpensOneWithoutRunning) {
    // The file name also carries the address and the start time.
    Keep("dauertest-192.168.0.50-20261213-082811.csv", kInfo + kLines);
    // No first line of its own: the address from the name.
    Keep("dauertest-10.0.0.7-20261201-120000.csv",
         std::string(kCsvHeader) + "\n2026-12-01T12:00:00.000+00:00;0,1;replied;0,2;accepted;5\n");

    harness::PressKey(form(), 'O', ssCtrl);
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return OpenForm<THistoryOpenForm>(); }, 5000))
        << "Ctrl+O opened no list";
    THistoryOpenForm& list = *OpenForm<THistoryOpenForm>();
    EXPECT_EQ(list.FileList.Rows(), (std::vector<std::vector<std::string>>{
                                        {"192.168.0.50", "13.12.2026 08:28", "22 h 42 min"},
                                        {"10.0.0.7", "01.12.2026 12:00", "0 s"}}));
    EXPECT_EQ(list.FileList.ItemIndex(), 0);

    list.OpenButton.Click();
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return OpenForm<TContinuousTestForm>(); }, 5000));
    TContinuousTestForm& window = *OpenForm<TContinuousTestForm>();
    EXPECT_EQ(window.Caption(),
              "Linkwart – Verlauf 192.168.0.50 (13.12.2026 08:28 – 14.12.2026 07:10)");
    EXPECT_TRUE(window.Reopened());
    EXPECT_EQ(window.State(), RunState::Stopped);
    EXPECT_EQ(window.PauseButton.Caption(), "Fortsetzen");
    // The file's rechner=WERKSTATT is not this machine, so the test cannot be continued here.
    EXPECT_FALSE(window.PauseButton.Enabled()) << "measured on another PC";
    EXPECT_FALSE(window.IntervalBox.Enabled());
    EXPECT_TRUE(window.SavePictureButton.Enabled());
    // The counts come from the four rows of kLines.
    EXPECT_NE(window.StatsMemo.Text().find("Echo: 4 gesendet, 2 beantwortet, 2 verloren"),
              std::string::npos)
        << window.StatsMemo.Text();
    window.CopyReportButton.Click();
    EXPECT_EQ(Clipboard().AsText(), window.Report());
    EXPECT_NE(window.Report().find("Adresse: 192.168.0.50"), std::string::npos) << window.Report();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(OpenForm<THistoryOpenForm>(), nullptr) << "the list closes once a file is chosen";
}

TEST_F(HistoryWindow, MenuOpensTheListAndAnotherFileWithItsNote) {
    const std::vector<std::string> captions =
        harness::OpenContextMenuAt(form().Label5, false, "Verlauf öffnen…\tStrg+O");
    ASSERT_NE(std::find_if(captions.begin(), captions.end(),
                           [](const std::string& caption) {
                               // A prefix test, so a caption that carries its shortcut still
                               // matches.
                               return caption.rfind("Verlauf öffnen…", 0) == 0;
                           }),
              captions.end());
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return OpenForm<THistoryOpenForm>(); }, 5000));
    THistoryOpenForm& list = *OpenForm<THistoryOpenForm>();
    // Each test gets a fresh directory, so the state folder is empty here.
    EXPECT_TRUE(list.FileList.Rows().empty());
    EXPECT_FALSE(list.OpenButton.Enabled());

    // Elsewhere, with its last line cut off by a crash while writing.
    const std::string other = harness::NativePath(dir_.File("anderer Verlauf.csv"));
    std::ofstream(std::filesystem::u8path(other), std::ios::binary)
        << kInfo + kLines + "2026-12-14T07:10:41.000+00:00;0,0";
    TOpenDialog::OnExecute = [&](const TOpenDialog& dialog) -> std::optional<std::string> {
        // The file is chosen only when the dialog opens in the state folder; otherwise it is
        // answered as cancelled.
        if (dialog.InitialDir() != folder_) return std::nullopt;
        return other;
    };
    list.OtherButton.Click();
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return OpenForm<TContinuousTestForm>(); }, 5000));
    TContinuousTestForm& window = *OpenForm<TContinuousTestForm>();
    EXPECT_EQ(window.StatusLabel.Caption(), "Zeile 7 ist unvollständig und wurde ausgelassen.");
    EXPECT_EQ(window.Caption(),
              "Linkwart – Verlauf 192.168.0.50 (13.12.2026 08:28 – 14.12.2026 07:10)");
}

TEST_F(HistoryWindow, AFileThatCannotBeReadGivesItsSentenceAndNoWindow) {
    const std::string bad = Keep("kaputt.csv", "zeit;echo_ms\n");
    EXPECT_EQ(OpenSavedSeries(bad), nullptr);
    harness::PumpMessagesFor(50);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            ExceptionMessageText("Zeile 1: Die Spalte „echo_ergebnis“ fehlt.")}));
    EXPECT_EQ(OpenForm<TContinuousTestForm>(), nullptr);
}

// A file past the size read beside the window: a window with the reading's
// progress, whose "Abbrechen" leaves no window behind and the file as it was.
TEST_F(HistoryWindow, ALargeFileReadsWithProgressAndCancellingLeavesItAsItWas) {
    // Ten times the size: the reading takes longer than the click.
    const std::string line = "2026-12-13T08:28:11.000+00:00;0,174;replied;0,714;accepted;5\n";
    std::string block;
    while (block.size() < 1024 * 1024) block += line;
    const std::string path = (std::filesystem::u8path(folder_) / "gross.csv").string();
    {
        std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
        out << kInfo << kCsvHeader << "\n";
        // Only the blocks are counted, so the file holds at least ten times kReadInBackgroundBytes
        // besides its two leading lines.
        for (std::uint64_t written = 0; written < 10 * kReadInBackgroundBytes;
             written += block.size())
            out << block;
    }
    const auto size = std::filesystem::file_size(std::filesystem::u8path(path));
    // Size and modification time are kept to show that cancelling writes nothing.
    const auto changed = std::filesystem::last_write_time(std::filesystem::u8path(path));

    // The file is read in the background, so no window can exist yet.
    EXPECT_EQ(OpenSavedSeries(path), nullptr) << "no window before the file is read";
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return OpenForm<TReadProgressForm>(); }, 5000));
    TReadProgressForm& progress = *OpenForm<TReadProgressForm>();
    EXPECT_EQ(progress.FileLabel.Caption(), "„gross.csv“ wird gelesen …");
    // Waits until the bar moves, so the cancel lands in the middle of the reading.
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return progress.Progress.Position() > 0; }, 10000))
        << "the bar does not move";
    ASSERT_EQ(OpenForm<TContinuousTestForm>(), nullptr) << "read before the click";
    progress.CancelButton.Click();
    ASSERT_TRUE(harness::PumpMessagesUntil([] { return !OpenForm<TReadProgressForm>(); }, 5000));
    harness::PumpMessagesFor(300);  // nothing the reading queued comes after
    EXPECT_EQ(OpenForm<TContinuousTestForm>(), nullptr);
    // The message is built only when the check fails, and then the list has an element.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::u8path(path)), size);
    EXPECT_EQ(std::filesystem::last_write_time(std::filesystem::u8path(path)), changed);
    // Removed here because of its size, before the directory itself goes.
    std::filesystem::remove(std::filesystem::u8path(path));
}

// The program as the file manager starts it (history_program.cpp): the
// file's window beside the main window.
TEST(HistoryProgram, TheCommandLinesFileOpensItsWindow) {
    SKIP_WITHOUT_WINDOWS();
    harness::TempDir dir;
    const std::string file = harness::NativePath(dir.File("verlauf.csv"));
    std::ofstream(std::filesystem::u8path(file), std::ios::binary) << kInfo + kLines;
    // The file comes first and the trace path second, as history_program expects; its output goes
    // to a file in the same directory.
    harness::ChildProcess program(LINKWART_HISTORY_PROGRAM,
                                  {file, harness::NativePath(dir.File("trace"))},
                                  dir.File("output"));
    // The program gives up on its own after 20 s without a window, so 60 s leaves room for it to
    // close and exit.
    const std::optional<int> exitCode = program.WaitFor(60000);
    std::ifstream in(dir.File("trace"), std::ios::binary);
    // The trace is read before the checks so that each failure can show it.
    const std::string trace(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(exitCode.has_value()) << trace;
    EXPECT_EQ(*exitCode, 0) << trace;
    // Four cycles, from the four rows of kLines.
    EXPECT_EQ(trace,
              "Linkwart – Verlauf 192.168.0.50 (13.12.2026 08:28 – 14.12.2026 07:10)\n"
              "Zyklen: 4\n"
              "nichts gesendet\n");
}

}  // namespace
}  // namespace controller_test

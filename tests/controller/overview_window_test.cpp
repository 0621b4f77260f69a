// The window "Übersicht" beside the main window, on both systems, against a
// watcher the test feeds cycle by cycle: how it opens, the list (adding,
// removing, renaming, pasting, kept in the settings across a restart), the
// rows' figures and their order, the alarm, the Dauertest that shows a
// row's own series, and each device's history and the event list kept in
// the state folder and continued after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ContinuousTestForm.h"
#include "KeptTests.h"
#include "LampColors.h"
#include "OverviewForm.h"
#include "SeriesFileReader.h"
#include "Unit1.h"
#include "WatchEngine.h"
#include "device.h"
#include "fake_os.h"
#include "fed_watcher.h"
#include "harness.h"
#include "test_environment.h"
#include "test_time_zone.h"
#include "user_files.h"
#include "window_run.h"

namespace controller_test {
namespace {

std::string Cell(const TOverviewForm& window, int row, OverviewColumn column) {
    return window.DeviceList.Rows()
        .at(static_cast<std::size_t>(row))
        .at(static_cast<std::size_t>(column));
}

// A row's figures that its history alone makes (the lamps need a cycle).
std::vector<std::string> Figures(const TOverviewForm& window, int row) {
    std::vector<std::string> figures;
    for (const OverviewColumn column :
         {OverviewColumn::EchoLoss, OverviewColumn::ControllerLoss, OverviewColumn::ControllerMean,
          OverviewColumn::Outages, OverviewColumn::LastOutage, OverviewColumn::History})
        figures.push_back(Cell(window, row, column));
    return figures;
}

// The kept Verläufe in the state folder by the address in their names.
std::map<std::string, std::string> KeptFiles() {
    os::UserFiles& files = os::SystemUserFiles();
    const std::string folder = files.StateFolder();
    std::map<std::string, std::string> kept;
    for (const std::string& name : files.FilesIn(folder)) {
        const std::string start = "dauertest-";
        if (name.rfind(start, 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".csv") != 0)
            continue;
        // dauertest-<address>-YYYYMMDD-hhmmss.csv
        const std::string address = name.substr(start.size(), name.size() - start.size() - 20);
        kept[address] = os::JoinPath(folder, name);
    }
    return kept;
}

std::size_t RowsOf(const std::string& text) {
    return ReadSeriesFile(text).rows.size();
}

std::vector<std::string> Addresses(const TOverviewForm& window) {
    std::vector<std::string> addresses;
    for (const std::vector<std::string>& row : window.DeviceList.Rows())
        addresses.push_back(row.at(static_cast<std::size_t>(OverviewColumn::Address)));
    return addresses;
}

// The lamp drawn in the cell; none for a cell without one.
std::optional<TColor> LampOf(const TOverviewForm& window, int row, OverviewColumn column) {
    const TListCellDrawing* drawing = window.DeviceList.CellDrawing(row, static_cast<int>(column));
    return drawing != nullptr ? drawing->lampColor : std::nullopt;
}

std::vector<float> SparklineOf(const TOverviewForm& window, int row) {
    const TListCellDrawing* drawing =
        window.DeviceList.CellDrawing(row, static_cast<int>(OverviewColumn::History));
    return drawing != nullptr ? drawing->sparkline : std::vector<float>();
}

// The main window with its settings in a folder of the test's own.
class OverviewWindow : public WindowRun {
  protected:
    void SetUp() override {
        WindowRun::SetUp();
        if (IsSkipped()) return;
        SetTestTimeZone("UTC0");
        SetEnvironment("XDG_CONFIG_HOME", harness::NativePath(dir_.File("config")));
        SetEnvironment("APPDATA", harness::NativePath(dir_.File("config")));
        SetStateFolder(dir_.File("state"));
        UseFedWatcher();
        form().Show();
        harness::PumpMessagesFor(50);
    }
    void TearDown() override {
        TApplication::Instance().OnShowMessage = nullptr;
        TApplication::Instance().OnConfirm = nullptr;
        TSaveDialog::OnExecute = nullptr;
        TOpenDialog::OnExecute = nullptr;
        CloseAll();
        WindowRun::TearDown();
    }
    static void SetStateFolder(const std::string& path) {
        SetEnvironment("XDG_STATE_HOME", harness::NativePath(path));
        SetEnvironment("LOCALAPPDATA", harness::NativePath(path));
    }
    void UseFedWatcher() {
        form().WatcherFactory = [this] {
            auto watcher = std::make_unique<FedWatcher>();
            watcher_ = watcher.get();
            return watcher;
        };
    }
    static void CloseAll() {
        for (TForm* open : TApplication::Instance().Forms()) open->Close();
        harness::PumpMessagesUntil([] { return TApplication::Instance().Forms().empty(); }, 5000);
        harness::PumpMessagesFor(50);  // closed windows are destroyed from the loop
    }

    TOverviewForm& Open() {
        harness::PressKey(form(), 'U', ssCtrl);
        if (!harness::PumpMessagesUntil([] { return OpenForm<TOverviewForm>() != nullptr; }, 5000))
            throw std::runtime_error("Ctrl+U opened no overview");
        return *OpenForm<TOverviewForm>();
    }
    static void Add(TOverviewForm& window, const std::string& name, const std::string& address) {
        window.NameEdit.SetText(name);
        window.AddressEdit.SetText(address);
        window.AddButton.Click();
    }
    // The sorting tests' devices, in the user's order 10.0.0.10, .9, .100:
    // names C, A, B; round trips 3, 1, 2 ms; 10.0.0.9 with two outages that
    // ended, 10.0.0.100 with one that stands.
    void AddThreeToSort(TOverviewForm& window) {
        Add(window, "C", "10.0.0.10");
        Add(window, "A", "10.0.0.9");
        Add(window, "B", "10.0.0.100");
        watcher_->Feed("10.0.0.10", "oooooooooo", 3.0F);
        watcher_->Feed("10.0.0.9", "occoccoooo", 1.0F);
        watcher_->Feed("10.0.0.100", "oooooooocc", 2.0F);
        Settle();
    }
    // The window's update after fed cycles: it may wait out its pause after
    // the last update (long on a slow system) before it shows them.
    static void Settle() {
        harness::PumpMessagesUntil(
            [] {
                const TOverviewForm* window = OpenForm<TOverviewForm>();
                return window == nullptr || !window->UpdatePending();
            },
            5000);
        harness::PumpMessagesFor(50);
    }

    harness::TempDir dir_;
    FedWatcher* watcher_ = nullptr;  // owned by the main window
};

TEST_F(OverviewWindow, OpensFromTheMenuAndByCtrlUOnce) {
    const std::vector<std::string> items = harness::OpenContextMenuAt(form().Label1, false);
    EXPECT_NE(std::find(items.begin(), items.end(), "Übersicht…\tStrg+U"), items.end());
    harness::OpenContextMenuAt(form().Label1, false, "Übersicht…\tStrg+U");
    ASSERT_TRUE(
        harness::PumpMessagesUntil([] { return OpenForm<TOverviewForm>() != nullptr; }, 5000));
    TOverviewForm& window = *OpenForm<TOverviewForm>();
    EXPECT_EQ(window.Caption(), "Linkwart – Übersicht");
    EXPECT_TRUE(window.DeviceList.Rows().empty());
    EXPECT_EQ(&Open(), &window) << "Ctrl+U brings the open one to the front";
    EXPECT_EQ(TApplication::Instance().Forms().size(), 1u);
}

TEST_F(OverviewWindow, AddRenameRemoveAndTheListAfterARestart) {
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    Add(window, "", "192.168.0.7");
    Add(window, "Doppelt", "192.168.0.50");
    EXPECT_EQ(messages.back(), "192.168.0.50 steht schon in der Liste.");
    Add(window, "", "192.168.0.300");
    EXPECT_EQ(messages.back(), "'192.168.0.300' ist keine IPv4-Adresse.");
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"192.168.0.50", "192.168.0.7"}));
    EXPECT_EQ(watcher_->Addresses(), Addresses(window)) << "each listed device is watched";

    window.DeviceList.SetItemIndex(1);
    window.NameEdit.SetText("Band 1");
    window.RenameButton.Click();
    EXPECT_EQ(Cell(window, 1, OverviewColumn::Name), "Band 1");
    Add(window, "Waage", "10.0.0.9");
    window.DeviceList.SetItemIndex(0);
    window.RemoveButton.Click();
    const std::vector<WatchedDevice> kept{{"Band 1", "192.168.0.7"}, {"Waage", "10.0.0.9"}};
    EXPECT_EQ(window.Devices(), kept);
    EXPECT_EQ(watcher_->Addresses(), (std::vector<std::string>{"192.168.0.7", "10.0.0.9"}));

    // The program ends and starts again: the same list, watched anew.
    CloseAll();
    RestartMainWindow();
    UseFedWatcher();
    TOverviewForm& again = Open();
    EXPECT_EQ(again.Devices(), kept);
    EXPECT_EQ(watcher_->Addresses(), (std::vector<std::string>{"192.168.0.7", "10.0.0.9"}));
    const std::optional<std::string> file =
        os::SystemUserFiles().ReadText(TOverviewForm::ListPath());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, "name;adresse\r\nBand 1;192.168.0.7\r\nWaage;10.0.0.9\r\n");
}

// Lines as a spreadsheet or an editor copies them: what each adds, and the
// reasons of those that add nothing, while the rest is taken.
struct PasteCase {
    const char* name;
    std::string text;
    std::vector<std::string> addresses;  // the list afterwards
    std::string message;                 // the box's text; empty for none
};
void PrintTo(const PasteCase& paste, std::ostream* out) {
    *out << paste.name;
}

class OverviewPaste : public OverviewWindow, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(OverviewPaste, TakesTheGoodLinesAndNamesTheOthers) {
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    messages.clear();
    Clipboard().SetAsText(GetParam().text);
    window.PasteButton.Click();
    EXPECT_EQ(Addresses(window), GetParam().addresses);
    EXPECT_EQ(watcher_->Addresses(), GetParam().addresses);
    if (GetParam().message.empty())
        EXPECT_TRUE(messages.empty()) << messages.front();
    else
        EXPECT_EQ(messages, std::vector<std::string>{GetParam().message});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OverviewPaste,
    ::testing::Values(PasteCase{"NamesAndTabs",
                                "Band 1\t10.0.0.1\r\nWaage;10.0.0.2\r\n10.0.0.3\r\n",
                                {"192.168.0.50", "10.0.0.1", "10.0.0.2", "10.0.0.3"},
                                ""},
                      PasteCase{"EmptyLinesPassedOver",
                                "\n10.0.0.1\n\n\n10.0.0.2",
                                {"192.168.0.50", "10.0.0.1", "10.0.0.2"},
                                ""},
                      PasteCase{
                          "DuplicateAndMalformedNamed",
                          "Presse;192.168.0.50\n10.0.0.1\nKaputt;10.0.0.300\n10.0.0.1\n10.0.0.4",
                          {"192.168.0.50", "10.0.0.1", "10.0.0.4"},
                          "Nicht übernommen:\n"
                          "Zeile 1: 192.168.0.50 steht schon in der Liste.\n"
                          "Zeile 3: '10.0.0.300' ist keine IPv4-Adresse.\n"
                          "Zeile 4: 10.0.0.1 steht schon in der Liste."},
                      PasteCase{"NothingUsable", "\n\n", {"192.168.0.50"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows' figures over the last ten minutes and the alarm: a single loss
// raises nothing; two in a row raise it once (row marked, attention asked,
// one sound, one line), its end adds a line with the duration.
TEST_F(OverviewWindow, TwoLossesInARowRaiseTheAlarmOnce) {
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    const int attention = window.AttentionRequests();
    const int beeps = TApplication::Instance().Beeps();

    watcher_->Feed("192.168.0.50", "ooocoo");
    Settle();
    EXPECT_EQ(window.EventText(), "") << "a single loss raises nothing";
    EXPECT_EQ(window.AttentionRequests(), attention);
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Controller), "erreichbar");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::ControllerLoss), "16,7 %");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::EchoLoss), "0,0 %");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::ControllerMean), "0,70 ms");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Outages), "0");

    watcher_->Feed("192.168.0.50", "cccc");  // 08:28:56 to 08:28:59
    Settle();
    EXPECT_EQ(window.EventText(), "08:28:56 Presse 3 (192.168.0.50): Controller ausgefallen\n");
    EXPECT_TRUE(window.Alarmed("192.168.0.50"));
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Alarm), "Alarm");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Controller), "nicht erreichbar");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Since), "seit 08:28:56");
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Controller), kLampRed);
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Echo), kLampGreen);
    EXPECT_EQ(window.AttentionRequests(), attention + 1);
    EXPECT_EQ(TApplication::Instance().Beeps(), beeps + 1);

    watcher_->Feed("192.168.0.50", "oo");  // back at 08:29:00
    Settle();
    EXPECT_EQ(window.EventText(),
              "08:28:56 Presse 3 (192.168.0.50): Controller ausgefallen\n"
              "08:29:00 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 4 s\n");
    EXPECT_FALSE(window.Alarmed("192.168.0.50"));
    EXPECT_EQ(window.AttentionRequests(), attention + 1) << "raised once";
    EXPECT_EQ(TApplication::Instance().Beeps(), beeps + 1);
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Outages), "1");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::LastOutage), "08:28:56, 4 s");
    EXPECT_EQ(Cell(window, 0, OverviewColumn::History).find("×") != std::string::npos, true);

    // Without "Ton" the next alarm asks for attention in silence.
    window.SoundBox.SetChecked(false);
    watcher_->Feed("192.168.0.50", "cc");
    Settle();
    EXPECT_EQ(window.AttentionRequests(), attention + 2);
    EXPECT_EQ(TApplication::Instance().Beeps(), beeps + 1);

    window.CopyEventsButton.Click();
    EXPECT_EQ(Clipboard().AsText(), window.EventText());
}

TEST_F(OverviewWindow, AlarmAfterTheChosenNumberOfLosses) {
    TOverviewForm& window = Open();
    Add(window, "", "10.0.0.1");
    window.AlarmBox.SetItemIndex(2);  // 4 in a row
    window.AlarmBox.OnChange();
    watcher_->Feed("10.0.0.1", "occco");
    Settle();
    EXPECT_EQ(window.EventText(), "") << "three losses are not four";
    watcher_->Feed("10.0.0.1", "cccc");
    Settle();
    EXPECT_EQ(window.EventText(), "08:28:55 10.0.0.1: Controller ausgefallen\n");
}

// "über N ms in Folge": slow round trips in a row raise it too, typed with
// a decimal comma; without the tick they raise nothing.
TEST_F(OverviewWindow, SlowRoundTripsRaiseTheAlarmWhereTicked) {
    TOverviewForm& window = Open();
    Add(window, "", "10.0.0.1");
    window.SlowEdit.SetText("49,5");
    watcher_->Feed("10.0.0.1", "ooo", 80.0F);
    Settle();
    EXPECT_EQ(window.EventText(), "") << "not ticked";
    window.SlowBox.SetChecked(true);
    window.SlowBox.OnClick();
    watcher_->Feed("10.0.0.1", "oo", 80.0F);
    watcher_->Feed("10.0.0.1", "o", 1.0F);
    Settle();
    EXPECT_EQ(window.EventText(),
              "08:28:53 10.0.0.1: Controller langsamer als 49,5 ms\n"
              "08:28:55 10.0.0.1: Controller wieder schneller als 49,5 ms nach 2 s\n");
}

// Sorted by a column, the chosen device stays chosen; "Ausfälle zuerst"
// puts the alarms on top, then the devices with more outages.
TEST_F(OverviewWindow, SortsByAColumnAndTheWorstFirst) {
    TOverviewForm& window = Open();
    AddThreeToSort(window);
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.0.100"}));
    window.DeviceList.SetItemIndex(0);

    struct Order {
        OverviewColumn column;
        std::vector<std::string> addresses;
    };
    for (const Order& order : std::vector<Order>{
             {OverviewColumn::Name, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}},
             {OverviewColumn::Address, {"10.0.0.9", "10.0.0.10", "10.0.0.100"}},
             {OverviewColumn::ControllerMean, {"10.0.0.10", "10.0.0.100", "10.0.0.9"}},
             {OverviewColumn::ControllerLoss, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}},
             {OverviewColumn::Outages, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}},
         }) {
        window.SortBox.SetItemIndex(static_cast<int>(order.column) + 1);
        window.SortBox.OnChange();
        EXPECT_EQ(Addresses(window), order.addresses) << static_cast<int>(order.column);
        EXPECT_EQ(window.DeviceAt(window.DeviceList.ItemIndex())->address, "10.0.0.10");
    }

    window.SortBox.SetItemIndex(static_cast<int>(OverviewColumn::Name) + 1);
    window.SortBox.OnChange();
    window.WorstFirstBox.SetChecked(true);
    window.WorstFirstBox.OnClick();
    // 10.0.0.100's alarm stands; 10.0.0.9 had two outages that ended.
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.100", "10.0.0.9", "10.0.0.10"}));
}

// A click on a column's header sorts by it as the box does, and the box
// follows; the same header again reverses the order; the box's own choice
// starts in order again.
TEST_F(OverviewWindow, HeaderClicksSortInStepWithTheBox) {
    TOverviewForm& window = Open();
    AddThreeToSort(window);
    window.DeviceList.SetItemIndex(0);  // 10.0.0.10

    struct Click {
        OverviewColumn column;
        std::vector<std::string> addresses;
        bool reversed;
    };
    for (const Click& click : std::vector<Click>{
             {OverviewColumn::Name, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}, false},
             {OverviewColumn::Name, {"10.0.0.10", "10.0.0.100", "10.0.0.9"}, true},
             {OverviewColumn::Name, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}, false},
             {OverviewColumn::ControllerLoss, {"10.0.0.9", "10.0.0.100", "10.0.0.10"}, false},
             {OverviewColumn::ControllerLoss, {"10.0.0.10", "10.0.0.100", "10.0.0.9"}, true},
             {OverviewColumn::Address, {"10.0.0.9", "10.0.0.10", "10.0.0.100"}, false},
         }) {
        const int column = static_cast<int>(click.column);
        harness::ClickListHeader(window.DeviceList, column);
        Settle();
        EXPECT_EQ(Addresses(window), click.addresses) << column << " reversed " << click.reversed;
        EXPECT_EQ(window.SortBox.ItemIndex(), column + 1);
        EXPECT_EQ(window.DeviceList.SortMarkColumn(), column);
        EXPECT_EQ(window.DeviceList.SortMarkReversed(), click.reversed);
        EXPECT_EQ(window.DeviceAt(window.DeviceList.ItemIndex())->address, "10.0.0.10");
    }

    // Reversed, then chosen in the box: in order again, the header's mark
    // moved along.
    harness::ClickListHeader(window.DeviceList, static_cast<int>(OverviewColumn::Address));
    Settle();
    ASSERT_TRUE(window.DeviceList.SortMarkReversed());
    window.SortBox.SetItemIndex(static_cast<int>(OverviewColumn::Name) + 1);
    window.SortBox.OnChange();
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.9", "10.0.0.100", "10.0.0.10"}));
    EXPECT_EQ(window.DeviceList.SortMarkColumn(), static_cast<int>(OverviewColumn::Name));
    EXPECT_FALSE(window.DeviceList.SortMarkReversed());
    window.SortBox.SetItemIndex(0);
    window.SortBox.OnChange();
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.0.100"}));
    EXPECT_EQ(window.DeviceList.SortMarkColumn(), -1);

    // "Ausfälle zuerst" stays above the reversed order.
    harness::ClickListHeader(window.DeviceList, static_cast<int>(OverviewColumn::Name));
    harness::ClickListHeader(window.DeviceList, static_cast<int>(OverviewColumn::Name));
    window.WorstFirstBox.SetChecked(true);
    window.WorstFirstBox.OnClick();
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.100", "10.0.0.9", "10.0.0.10"}));
}

// Renaming in the name's cell: F2 or the row's menu opens the editor; Enter
// keeps the name trimmed, in the list file too; blanks only leave the row
// to its address; Escape keeps the name as it was. Cycles ending meanwhile
// leave the editor open and the edit goes to its own device.
struct CellRename {
    const char* name;
    bool fromMenu;
    std::string typed;
    bool enter;
    std::string kept;  // the device's name afterwards
};
void PrintTo(const CellRename& rename, std::ostream* out) {
    *out << rename.name;
}

class OverviewCellRename : public OverviewWindow,
                           public ::testing::WithParamInterface<CellRename> {};

TEST_P(OverviewCellRename, TakesTheNameTypedInTheCell) {
    const CellRename& rename = GetParam();
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    Add(window, "Band", "10.0.0.7");
    watcher_->Feed("192.168.0.50", "ooo", 5.0F);
    watcher_->Feed("10.0.0.7", "ooo", 1.0F);
    // Sorted by the mean, slowest first: a new cycle may turn the order.
    window.SortBox.SetItemIndex(static_cast<int>(OverviewColumn::ControllerMean) + 1);
    window.SortBox.OnChange();
    Settle();
    ASSERT_EQ(Addresses(window), (std::vector<std::string>{"192.168.0.50", "10.0.0.7"}));

    if (rename.fromMenu) {
        window.DeviceList.SetItemIndex(1);
        harness::OpenContextMenuAt(window.DeviceList, true, "Umbenennen");
    } else {
        harness::PressF2OnListRow(window.DeviceList, 1);
    }
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [&] { return harness::ListEditorOpen(window.DeviceList); }, 2000));
    // 10.0.0.7 turns slowest while the name is typed.
    watcher_->Feed("10.0.0.7", "oooooooooo", 50.0F);
    Settle();
    ASSERT_TRUE(harness::ListEditorOpen(window.DeviceList)) << "the cycles closed the editor";
    harness::TypeInListEditor(window.DeviceList, rename.typed, rename.enter);
    Settle();
    EXPECT_FALSE(harness::ListEditorOpen(window.DeviceList));
    EXPECT_EQ(Addresses(window), (std::vector<std::string>{"10.0.0.7", "192.168.0.50"}))
        << "the rows shown again after the edit";
    EXPECT_EQ(window.Devices(), (std::vector<WatchedDevice>{{"Presse 3", "192.168.0.50"},
                                                            {rename.kept, "10.0.0.7"}}));
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Name), rename.kept);
    const std::optional<std::string> file =
        os::SystemUserFiles().ReadText(TOverviewForm::ListPath());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, "name;adresse\r\nPresse 3;192.168.0.50\r\n" + rename.kept + ";10.0.0.7\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cell, OverviewCellRename,
    ::testing::Values(CellRename{"F2Trimmed", false, "  Waage Süd ", true, "Waage Süd"},
                      CellRename{"MenuTrimmed", true, "Waage Süd", true, "Waage Süd"},
                      CellRename{"BlanksLeaveTheAddress", false, "   ", true, ""},
                      CellRename{"EscapeKeepsTheName", true, "Anders", false, "Band"}),
    [](const auto& info) { return std::string(info.param.name); });

// The drawn cells: each state's lamp in the main window's colour, its word
// as the cell's text; the chart's bars from the same summaries as its text,
// the slowest stretch the full height, a loss in red.
TEST_F(OverviewWindow, CellsDrawTheLampsAndTheChart) {
    TOverviewForm& window = Open();
    Add(window, "", "10.0.0.1");
    Add(window, "", "10.0.0.2");
    Settle();
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Echo), kLampOff);
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Controller), kLampOff);
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Controller), "nicht gemessen");
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Name), std::nullopt);
    EXPECT_TRUE(SparklineOf(window, 0).empty()) << "nothing measured, nothing drawn";

    // 45 s at 1 ms, then 45 s at 2 ms: stretches of 30 s each.
    watcher_->Feed("10.0.0.1", std::string(45, 'o'), 1.0F);
    watcher_->Feed("10.0.0.1", std::string(45, 'o'), 2.0F);
    watcher_->Feed("10.0.0.2", "ooo");
    watcher_->Feed("10.0.0.2", "eee");
    Settle();
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Echo), kLampGreen);
    EXPECT_EQ(LampOf(window, 0, OverviewColumn::Controller), kLampGreen);
    EXPECT_EQ(LampOf(window, 1, OverviewColumn::Echo), kLampRed);
    EXPECT_EQ(Cell(window, 1, OverviewColumn::Echo), "nicht erreichbar");
    EXPECT_EQ(LampOf(window, 1, OverviewColumn::Controller), kLampGreen);

    for (int row = 0; row < 2; ++row) {
        const std::vector<float> bars = SparklineOf(window, row);
        // The text as a screen reader reads it, a character per bar.
        const std::string text = Cell(window, row, OverviewColumn::History);
        std::vector<float> fromText;
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                fromText.push_back(TListCellDrawing::kSparkGap);
                ++i;
                continue;
            }
            fromText.push_back(text.compare(i, 2, "×") == 0 ? TListCellDrawing::kSparkLoss : 0.5F);
            i += text.compare(i, 2, "×") == 0 ? 2 : 3;  // "×" two bytes, the blocks three
        }
        ASSERT_EQ(bars.size(), fromText.size()) << text;
        for (std::size_t i = 0; i < bars.size(); ++i)
            if (fromText[i] < 0)
                EXPECT_EQ(bars[i], fromText[i]) << row << " bar " << i << " of \"" << text << "\"";
            else
                EXPECT_TRUE(bars[i] > 0 && bars[i] <= 1) << row << " bar " << i << " " << bars[i];
    }
    const std::vector<float> steady = SparklineOf(window, 0);
    EXPECT_EQ(steady.back(), 1.0F) << "the slowest stretch";
    EXPECT_NE(std::find(steady.begin(), steady.end(), 0.5F), steady.end()) << "1 ms of 2 ms";
    EXPECT_EQ(std::count(steady.begin(), steady.end(), TListCellDrawing::kSparkLoss), 0);
    EXPECT_EQ(SparklineOf(window, 1).back(), TListCellDrawing::kSparkLoss);
}

// Sixty rows, each drawn with its lamps and chart, shown and painted
// again as the cycles go on, the list scrolled to its end: the window
// stays and draws.
TEST_F(OverviewWindow, SixtyRowsDraw) {
    TOverviewForm& window = Open();
    std::string lines;
    for (int i = 1; i <= 60; ++i) lines += "10.0.1." + std::to_string(i) + "\n";
    window.AddLines(lines);
    ASSERT_EQ(window.DeviceList.Rows().size(), 60u);
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i <= 60; ++i)
            watcher_->Feed("10.0.1." + std::to_string(i), i % 7 == 0 ? "oxo" : "ooo",
                           static_cast<float>(i));
        Settle();
        window.DeviceList.SetItemIndex(round == 1 ? 59 : 0);
        const harness::Image picture = harness::GrabControl(window.DeviceList);
        ASSERT_GT(picture.width, 0);
        // The lamps are painted: their colour shows in the picture.
        const std::uint32_t lime = 0x0000FF00;  // clLime as 0x00BBGGRR
        EXPECT_NE(std::find(picture.pixels.begin(), picture.pixels.end(), lime),
                  picture.pixels.end())
            << "round " << round;
    }
    for (int row = 0; row < 60; ++row) {
        ASSERT_TRUE(LampOf(window, row, OverviewColumn::Controller).has_value()) << row;
        ASSERT_FALSE(SparklineOf(window, row).empty()) << row;
    }
    EXPECT_EQ(OpenForm<TOverviewForm>(), &window);
}

// Double-click or Enter on a row: its Dauertest, showing the row's own
// series as it grows, not a test of its own.
class OverviewRow : public OverviewWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(OverviewRow, OpensTheDauertestOfTheSameSeries) {
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    Add(window, "", "10.0.0.1");
    watcher_->Feed("10.0.0.1", "oooo");
    Settle();
    harness::ActivateListRow(window.DeviceList, 1, GetParam());
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [] { return OpenForm<TContinuousTestForm>() != nullptr; }, 5000));
    TContinuousTestForm& test = *OpenForm<TContinuousTestForm>();
    EXPECT_EQ(test.Caption(), "Linkwart – Dauertest 10.0.0.1");
    EXPECT_FALSE(test.Reopened());
    EXPECT_FALSE(test.PauseButton.Enabled());
    const auto cycles = [&] {
        std::uint64_t count = 0;
        test.ReadSeries([&](const Series& series) { count = series.Cycles(); });
        return count;
    };
    EXPECT_EQ(cycles(), 4u);
    watcher_->Feed("10.0.0.1", "oxo");
    Settle();
    EXPECT_EQ(cycles(), 7u);
    EXPECT_NE(test.StatsMemo.Text().find("Controller: 7 gesendet"), std::string::npos)
        << test.StatsMemo.Text();

    // The same row again: the same window.
    EXPECT_EQ(window.OpenContinuousTest(), &test);
    // Removing the device closes its window.
    window.RemoveButton.Click();
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [] { return OpenForm<TContinuousTestForm>() == nullptr; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Input, OverviewRow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Enter" : "DoubleClick"; });

TEST_F(OverviewWindow, ExportsAndImportsTheListFile) {
    TOverviewForm& window = Open();
    Add(window, "Presse; 3", "192.168.0.50");
    Add(window, "", "10.0.0.1");
    const std::string path = dir_.File("liste.csv");
    TSaveDialog::OnExecute = [&](const TSaveDialog&) { return std::optional<std::string>(path); };
    window.ExportButton.Click();
    window.DeviceList.SetItemIndex(0);
    window.RemoveButton.Click();
    window.RemoveButton.Click();
    ASSERT_TRUE(window.Devices().empty());

    TOpenDialog::OnExecute = [&](const TOpenDialog&) { return std::optional<std::string>(path); };
    window.ImportButton.Click();
    EXPECT_EQ(window.Devices(),
              (std::vector<WatchedDevice>{{"Presse; 3", "192.168.0.50"}, {"", "10.0.0.1"}}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The program's own engine against the simulator on loopback: the rows
// fill as its cycles end.
TEST_F(OverviewWindow, TheProgramsEngineRunsTheListedDevices) {
    os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    Device device;
    form().IdUDPClient80.SetPort(device.Port());
    form().WatcherFactory = [this] {
        WatchSettings settings;
        settings.port = form().IdUDPClient80.Port();
        return std::make_unique<WatchEngine>(settings);
    };
    TOverviewForm& window = Open();
    Add(window, "Simulator", "127.0.0.1");
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] { return Cell(window, 0, OverviewColumn::Controller) == "erreichbar"; }, 10000))
        << Cell(window, 0, OverviewColumn::Controller);
    EXPECT_EQ(Cell(window, 0, OverviewColumn::ControllerLoss), "0,0 %");
    EXPECT_EQ(window.EventText(), "");

    // Closed and opened again: the engine goes on with the device's file
    // after a gap, the old lines as they were.
    window.FlushKept();
    const std::map<std::string, std::string> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 1u);
    const std::string path = kept.begin()->second;
    window.Close();
    harness::PumpMessagesFor(50);
    const std::string before = os::SystemUserFiles().ReadText(path).value_or("");
    const std::size_t rows = RowsOf(before);
    ASSERT_GE(rows, 1u);
    TOverviewForm& again = Open();
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] {
            again.FlushKept();
            return RowsOf(os::SystemUserFiles().ReadText(path).value_or("")) >= rows + 2;
        },
        10000));
    again.FlushKept();
    const std::string after = os::SystemUserFiles().ReadText(path).value_or("");
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(KeptFiles().size(), 1u);
    // The row's series holds the old cycles, then the new after a gap.
    again.DeviceList.SetItemIndex(0);
    TContinuousTestForm* test = again.OpenContinuousTest();
    ASSERT_NE(test, nullptr);
    test->ReadSeries([&](const Series& series) {
        EXPECT_GE(series.Cycles(), rows + 2);
        EXPECT_EQ(series.GapCount(), 1u) << "no measurement while the window was closed";
    });
    again.Close();
    harness::PumpMessagesFor(50);
}

// Each device's cycles go to its own kept Verlauf and the events beside
// them; after the program was killed, the overview opens with the same
// figures and events and goes on in the same files, while the main window
// offers none of them as a Dauertest. A device removed before has its file
// finished.
TEST_F(OverviewWindow, HistoriesAndEventsKeptAcrossARestart) {
    os::UserFiles& files = os::SystemUserFiles();
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    Add(window, "", "192.168.0.7");
    Add(window, "Waage", "10.0.0.9");
    watcher_->Feed("192.168.0.50", "ooccccoo");
    watcher_->Feed("192.168.0.7", "oooeeoocoo");
    watcher_->Feed("10.0.0.9", "oxxo");
    Settle();
    window.DeviceList.SetItemIndex(2);
    window.RemoveButton.Click();
    ASSERT_EQ(Addresses(window), (std::vector<std::string>{"192.168.0.50", "192.168.0.7"}));
    window.FlushKept();
    const std::string events = window.EventText();
    EXPECT_EQ(events,
              "08:28:52 Presse 3 (192.168.0.50): Controller ausgefallen\n"
              "08:28:56 Presse 3 (192.168.0.50): Controller wieder erreichbar nach 4 s\n"
              "08:28:53 192.168.0.7: Echo ausgefallen\n"
              "08:28:55 192.168.0.7: Echo wieder erreichbar nach 2 s\n"
              "08:28:51 Waage (10.0.0.9): Echo ausgefallen\n"
              "08:28:51 Waage (10.0.0.9): Controller ausgefallen\n"
              "08:28:53 Waage (10.0.0.9): Echo wieder erreichbar nach 2 s\n"
              "08:28:53 Waage (10.0.0.9): Controller wieder erreichbar nach 2 s\n");
    const std::vector<std::vector<std::string>> figures{Figures(window, 0), Figures(window, 1)};
    const std::map<std::string, std::string> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 3u);
    std::map<std::string, std::string> before;
    for (const auto& [address, path] : kept) before[address] = files.ReadText(path).value_or("");
    EXPECT_EQ(RowsOf(before["192.168.0.50"]), 8u);
    EXPECT_EQ(RowsOf(before["192.168.0.7"]), 10u);
    EXPECT_EQ(RowsOf(before["10.0.0.9"]), 4u);
    EXPECT_FALSE(files.ReadText(kept.at("10.0.0.9") + ".laufend")) << "removed: finished";

    // The program killed: the markers name a process that is gone.
    CloseAll();
    for (const auto& [address, path] : kept) {
        if (!files.ReadText(path + ".laufend")) continue;
        files.Remove(path + ".laufend");
        files.OpenAppend(path + ".laufend")->Append("4000000000\n" + address + "\nuebersicht\n");
    }
    std::vector<std::string> asked;
    TApplication::Instance().OnConfirm = [&](const std::string& text) {
        asked.push_back(text);
        return false;
    };
    OfferUnfinishedTests(kControllerPort);
    EXPECT_EQ(asked, std::vector<std::string>{}) << "the overview continues its own";
    EXPECT_TRUE(files.ReadText(kept.at("192.168.0.50") + ".laufend")) << "left for the overview";

    RestartMainWindow();
    UseFedWatcher();
    TOverviewForm& again = Open();
    EXPECT_EQ(watcher_->Continued(), 2);
    EXPECT_EQ(again.EventText(), events);
    EXPECT_EQ(again.EventMemo.Text(), events);
    EXPECT_EQ(Figures(again, 0), figures[0]);
    EXPECT_EQ(Figures(again, 1), figures[1]);

    // New cycles go on in the same files, after the old lines.
    watcher_->Feed("192.168.0.50", "occo");
    watcher_->Feed("192.168.0.7", "o");
    Settle();
    again.FlushKept();
    EXPECT_EQ(KeptFiles().size(), 3u) << "no new file";
    for (const auto& [address, added] :
         std::map<std::string, std::size_t>{{"192.168.0.50", 4}, {"192.168.0.7", 1}}) {
        SCOPED_TRACE(address);
        const std::string after = files.ReadText(kept.at(address)).value_or("");
        EXPECT_EQ(after.substr(0, before[address].size()), before[address]);
        EXPECT_EQ(RowsOf(after), RowsOf(before[address]) + added);
        Series series;
        RebuildSeries(ReadSeriesFile(after), series);
        EXPECT_EQ(series.GapCount(), 1u);
    }
    EXPECT_EQ(files.ReadText(kept.at("10.0.0.9")).value_or(""), before["10.0.0.9"]);
    EXPECT_EQ(again.EventText().substr(0, events.size()), events);
    again.FlushKept();
    const std::string eventsFile = files.ReadText(TOverviewForm::EventsPath()).value_or("");
    EXPECT_EQ(eventsFile, again.EventText()) << "the new alarm kept with the old ones";
}

// A power cut in the middle of an event's line: the whole lines come back,
// the cut one is gone, and new lines follow on a line of their own.
TEST_F(OverviewWindow, EventsFileCutOffInALine) {
    os::UserFiles& files = os::SystemUserFiles();
    files.CreateFolders(files.StateFolder());
    files.OpenAppend(TOverviewForm::EventsPath())
        ->Append("08:28:52 Presse 3 (192.168.0.50): Controller ausgefallen\n08:28:5");
    TOverviewForm& window = Open();
    EXPECT_EQ(window.EventText(), "08:28:52 Presse 3 (192.168.0.50): Controller ausgefallen\n");
    Add(window, "", "192.168.0.7");
    watcher_->Feed("192.168.0.7", "oee");
    Settle();
    window.FlushKept();
    EXPECT_EQ(files.ReadText(TOverviewForm::EventsPath()).value_or(""),
              "08:28:52 Presse 3 (192.168.0.50): Controller ausgefallen\n"
              "08:28:51 192.168.0.7: Echo ausgefallen\n");
}

// Where nothing can be written, the overview runs on in memory and says so
// once, whatever the number of its devices.
TEST_F(OverviewWindow, UnwritableStateFolderRunsOnAndSaysSoOnce) {
    // A file where the state folder's parent would be.
    std::ofstream(std::filesystem::u8path(dir_.File("blocked"))) << "x";
    SetStateFolder(dir_.File("blocked") + "/state");
    TOverviewForm& window = Open();
    Add(window, "Presse 3", "192.168.0.50");
    Add(window, "", "192.168.0.7");
    const std::string sentence = " Der Verlauf wird nur im Speicher gehalten: ";
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [&] { return window.EventText().find(sentence) != std::string::npos; }, 5000))
        << window.EventText();
    watcher_->Feed("192.168.0.50", "occo");
    watcher_->Feed("192.168.0.7", "oo");
    Settle();
    window.FlushKept();
    Settle();
    const std::string events = window.EventText();
    EXPECT_EQ(events.find(sentence), events.rfind(sentence)) << events;
    EXPECT_EQ(events.find(sentence), 8u) << "after the clock time: " << events;
    EXPECT_NE(events.find("08:28:51 Presse 3 (192.168.0.50): Controller ausgefallen"),
              std::string::npos)
        << events;
    EXPECT_EQ(Cell(window, 0, OverviewColumn::Outages), "1");
}

}  // namespace
}  // namespace controller_test

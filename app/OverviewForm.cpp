/*
 * Shows each watched device as a row with lamps, losses, outages and a ten-minute chart, raises
 * alarms and keeps an event log. The watcher's threads report cycles to CycleEnded, which stores
 * them under cyclesMutex_, hands them to the KeepingWriter and queues at most one paced update.
 * That update feeds each entry's alarm and rebuilds events, rows and live Dauertest windows.
 * entries_ keeps the list's order, while shown_ maps displayed rows to entries. Every change to
 * the list is saved to the config folder, and Release must run before the watcher goes.
 */
#include "OverviewForm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "ContinuousTestForm.h"
#include "CsvFields.h"
#include "CycleClock.h"
#include "LampColors.h"
#include "SeriesCatalogue.h"
#include "SeriesKeeping.h"
#include "user_files.h"

namespace {

constexpr int kClientWidth = 1000;
constexpr int kClientHeight = 560;
constexpr int kMargin = 8;
constexpr int kRowHeight = 25;
constexpr int kEventsHeight = 100;
// The row's figures are of the last ten minutes, as is its chart.
constexpr std::int64_t kRecentMs = 10LL * 60 * 1000;
// Twenty columns over ten minutes, so each bar stands for thirty seconds.
constexpr int kHistoryColumns = 20;
constexpr const char* kListFileName = "uebersicht.csv";
constexpr const char* kEventsFileName = "uebersicht-ereignisse.txt";
// The event lines shown again after a restart; the file is cut back to them
// once it holds twice as many.
constexpr std::size_t kKeptEvents = 2000;

// The order must match OverviewColumn, which FactsOf and ShowRows index by. SortBox lists the same
// captions after its first item, so its index is the column plus one.
const std::vector<TListView::TListColumn> kColumns = {
    {"Name", 110},        {"Adresse", 95},         {"Echo", 95},
    {"Controller", 95},   {"Alarm", 45},           {"Seit", 80},
    {"Verlust Echo", 75}, {"Verlust Ctrl.", 75},   {"Mittel Ctrl.", 75},
    {"Ausfälle", 55},     {"Letzter Ausfall", 95}, {"Verlauf 10 min", 150},
};

// The lamp's state in words, as a screen reader reads the row; the lamp is
// drawn before them.
std::string LampText(Reachability state) {
    switch (state) {
        case Reachability::Reachable:
            return "erreichbar";
        case Reachability::Unreachable:
            return "nicht erreichbar";
        case Reachability::Unknown:
            break;
    }
    // Unknown, and any value the switch does not name, read as not measured.
    return "nicht gemessen";
}

TColor LampColor(Reachability state) {
    switch (state) {
        case Reachability::Reachable:
            return kLampGreen;
        case Reachability::Unreachable:
            return kLampRed;
        case Reachability::Unknown:
            break;
    }
    // Unknown gets the grey lamp, like the main window's unmeasured one.
    return kLampOff;
}

std::string PercentText(double percent) {
    return catalogue::DecimalText(percent, 1) + " %";
}

// The controller's round trips as a small chart, a bar per stretch of the
// last ten minutes: higher bars are slower, a red one a stretch with a loss,
// none one without measurement. From the series' column summaries, so it
// costs the same whatever the history's length. The text says the same in
// characters, for screen readers: "×" a loss, a space no measurement.
struct History {
    std::string text;
    std::vector<float> bars;
};
History HistoryOf(const Series& series, std::int64_t fromMs, std::int64_t toMs) {
    // Eight block heights for the levels 0 to 7.
    static const char* const kBlocks[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
    const std::vector<ChartColumn> columns = series.Columns(fromMs, toMs, kHistoryColumns);
    float top = 0;
    // top is the slowest stretch's maximum, and each bar's height is measured against it.
    for (const ChartColumn& column : columns) top = std::max(top, column.controller.maxMs);
    History history;
    history.bars.reserve(columns.size());
    for (const ChartColumn& column : columns) {
        const ProbeColumn& controller = column.controller;
        // A stretch without any cycle gets a gap, not a zero bar.
        if (column.cycles == 0) {
            history.text += ' ';
            history.bars.push_back(TListCellDrawing::kSparkGap);
        } else if (controller.lost > 0 || column.echo.lost > 0) {
            history.text += "×";
            history.bars.push_back(TListCellDrawing::kSparkLoss);
        } else {
            const float share = top > 0 ? controller.maxMs / top : 0.0F;
            // E.g. maxMs 30 against a top of 120 gives share 0.25 and level round(1.75) = 2, the
            // third block.
            const int level = static_cast<int>(std::lround(7.0 * share));
            history.text += kBlocks[std::clamp(level, 0, 7)];
            history.bars.push_back(std::clamp(share, 0.0F, 1.0F));
        }
    }
    return history;
}

std::string Trimmed(const std::string& text) {
    constexpr const char* kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return std::string();
    // The length runs from the first to the last non-blank character, e.g. "  ab " gives first 2
    // and last 3, so "ab".
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string ProblemText(const std::vector<DeviceLineProblem>& problems, bool single) {
    std::string text = single ? std::string() : "Nicht übernommen:\n";
    for (const DeviceLineProblem& problem : problems) {
        std::string sentence = problem.sentence;
        // One device typed: no line to name.
        if (single) {
            // Only the part before the first ": " is dropped, the part that names the line.
            const std::size_t colon = sentence.find(": ");
            if (colon != std::string::npos) sentence = sentence.substr(colon + 2);
        }
        text += sentence + "\n";
    }
    // The last line's newline is dropped, and an empty list stays empty.
    if (!text.empty()) text.pop_back();
    return text;
}

void WriteWholeFile(os::UserFiles& files, const std::string& path, const std::string& text) {
    // The file is removed first, so appending writes the whole text anew.
    files.Remove(path);
    files.OpenAppend(path)->Append(text);
}

}  // namespace

TOverviewForm::TOverviewForm(Watcher& watcher)
    : TForm("OverviewForm", "Linkwart – Übersicht", kClientWidth, kClientHeight,
            TBorderStyle::bsSizeable),
      NameLabel(*this, "NameLabel", {kMargin, 14, 35, 13}, "Name:"),
      NameEdit(*this, "NameEdit", {48, 10, 140, 21}, 0),
      AddressLabel(*this, "AddressLabel", {198, 14, 50, 13}, "Adresse:"),
      AddressEdit(*this, "AddressEdit", {248, 10, 110, 21}, 1),
      AddButton(*this, "AddButton", {366, 8, 90, kRowHeight}, "Hinzufügen", 2),
      RenameButton(*this, "RenameButton", {460, 8, 90, kRowHeight}, "Umbenennen", 3),
      RemoveButton(*this, "RemoveButton", {554, 8, 80, kRowHeight}, "Entfernen", 4),
      PasteButton(*this, "PasteButton", {638, 8, 80, kRowHeight}, "Einfügen", 5),
      ImportButton(*this, "ImportButton", {722, 8, 130, kRowHeight}, "Liste importieren…", 6),
      ExportButton(*this, "ExportButton", {856, 8, 136, kRowHeight}, "Liste exportieren…", 7),
      SortLabel(*this, "SortLabel", {kMargin, 46, 80, 13}, "Sortieren nach:"),
      SortBox(*this, "SortBox", {92, 42, 150, 21}, 8),
      WorstFirstBox(*this, "WorstFirstBox", {254, 42, 120, 21}, "Ausfälle zuerst", 9),
      AlarmLabel(*this, "AlarmLabel", {390, 46, 45, 13}, "Alarm ab"),
      AlarmBox(*this, "AlarmBox", {438, 42, 110, 21}, 10),
      SlowBox(*this, "SlowBox", {560, 42, 50, 21}, "über", 11),
      SlowEdit(*this, "SlowEdit", {612, 42, 50, 21}, 12),
      SlowUnitLabel(*this, "SlowUnitLabel", {666, 46, 70, 13}, "ms in Folge"),
      SoundBox(*this, "SoundBox", {750, 42, 60, 21}, "Ton", 13),
      DeviceList(*this, "DeviceList", {kMargin, 74, kClientWidth - 2 * kMargin, 340}, 14),
      EventsLabel(*this, "EventsLabel", {kMargin, 422, 70, 13}, "Ereignisse"),
      EventMemo(*this, "EventMemo", {kMargin, 440, kClientWidth - 2 * kMargin, kEventsHeight}, 15),
      CopyEventsButton(*this, "CopyEventsButton", {kClientWidth - kMargin - 90, 414, 90, 22},
                       "Kopieren", 16),
      watcher_(watcher) {
    DeviceList.SetColumns(kColumns);
    DeviceList.SetAccessibleText("Geräte", "");
    NameEdit.SetAccessibleText("Name", "");
    AddressEdit.SetAccessibleText("Adresse", "");
    SlowEdit.SetAccessibleText("Alarm über Millisekunden in Folge", "");
    EventMemo.SetAccessibleText("Ereignisse", "");
    std::vector<std::string> sortItems{"Reihenfolge der Liste"};
    for (const TListView::TListColumn& column : kColumns) sortItems.push_back(column.Caption);
    SortBox.SetItems(sortItems);
    SortBox.SetItemIndex(0);
    std::vector<std::string> alarmItems;
    for (int count = 2; count <= 10; ++count)
        alarmItems.push_back(std::to_string(count) + " Verlusten in Folge");
    AlarmBox.SetItems(alarmItems);
    AlarmBox.SetItemIndex(0);
    SoundBox.SetChecked(true);

    AddButton.OnClick = [this] { AddClick(); };
    RenameButton.OnClick = [this] { RenameClick(); };
    RemoveButton.OnClick = [this] { RemoveClick(); };
    PasteButton.OnClick = [this] { PasteClick(); };
    ImportButton.OnClick = [this] { ImportClick(); };
    ExportButton.OnClick = [this] { ExportClick(); };
    CopyEventsButton.OnClick = [this] { CopyEventsClick(); };
    SortBox.OnChange = [this] {
        sortReversed_ = false;
        ShowRows();
    };
    WorstFirstBox.OnClick = [this] { ShowRows(); };
    AlarmBox.OnChange = [this] { RuleChanged(); };
    SlowBox.OnClick = [this] { RuleChanged(); };
    SlowEdit.OnChange = [this] { RuleChanged(); };
    DeviceList.OnActivate = [this] { OpenContinuousTest(); };
    DeviceList.OnColumnClick = [this](int column) { ColumnClicked(column); };
    DeviceList.OnNameEdited = [this](int row, const std::optional<std::string>& text) {
        NameEdited(row, text);
    };
    PopupMenu1.Add("Dauertest…", [this] { OpenContinuousTest(); });
    // In the row's cell, as F2 does.
    PopupMenu1.Add("Umbenennen", [this] { DeviceList.EditName(DeviceList.ItemIndex()); });
    PopupMenu1.Add("Entfernen", [this] { RemoveClick(); });
    PopupMenu1.Add("Liste einfügen", [this] { PasteClick(); });
    PopupMenu1.Add("Ereignisse kopieren", [this] { CopyEventsClick(); });
    SetPopupMenu(&PopupMenu1);
    OnResize = [this] { LayOut(); };
    // No cycle reaches the window after it closed: the watcher forgets its
    // devices (and waits for a cycle ending now), so do the Dauertests
    // that showed them.
    OnClose = [this] {
        // Release first, so the watcher stops calling in before the Dauertests showing it close.
        Release();
        for (TForm* form : TApplication::Instance().Forms())
            if (auto* test = dynamic_cast<TContinuousTestForm*>(form); test && test->Live(watcher_))
                test->Close();
    };
    LayOut();

    // The timer stays off until ShowCyclesWhenDue has to put an update off.
    refreshTimer_.SetEnabled(false);
    refreshTimer_.OnTimer = [this] { ShowCyclesWhenDue(); };
    watcher_.SetOnCycle([this](DeviceId id, const CycleRecord& cycle) { CycleEnded(id, cycle); });
    os::UserFiles& files = os::SystemUserFiles();
    const std::string eventsPath = EventsPath();
    // Failures are queued, so KeepingFailed runs on the window's thread whatever thread reports
    // them.
    keeping_ =
        std::make_unique<KeepingWriter>(files, eventsPath, [this](const std::string& sentence) {
            Queue([this, sentence] { KeepingFailed(sentence); });
        });
    // Without a state folder, no events are restored and no files are looked for.
    if (!eventsPath.empty()) {
        RestoreEvents(eventsPath);
        // Only files kept by the overview are held, for Watch to continue by address.
        for (UnfinishedFile& file :
             SeriesKeeping::FindUnfinished(files, files.StateFolder(), /*ownToo=*/true))
            if (file.by == KeptBy::Overview) leftFiles_.push_back(std::move(file));
    }
    // Without a settings folder the list starts empty.
    std::optional<std::string> kept;
    try {
        kept = os::SystemUserFiles().ReadText(ListPath());
    } catch (const os::FileError&) {
    }
    // Each device of the saved list is watched again, and takes its left file if one matches.
    if (kept)
        for (const WatchedDevice& device : ParseDeviceLines(*kept, {}).devices) Watch(device);
    // Left files that no listed address took are dismissed and stay only as Verläufe.
    EndLeftFiles();
    ShowRows();
}

TOverviewForm::~TOverviewForm() {
    Release();
}

void TOverviewForm::Release() {
    // Once: a closed window may be destroyed after the watcher's owner.
    if (released_) return;
    released_ = true;
    // The handler is cleared first, so no cycle comes in while the devices go.
    watcher_.SetOnCycle(nullptr);
    for (const Entry& entry : entries_) watcher_.Remove(entry.id);
    entries_.clear();
    shown_.clear();
    // What is queued is written; the files stay unfinished for the next start.
    std::unique_ptr<KeepingWriter> keeping;
    {
        const std::lock_guard lock(cyclesMutex_);
        // The writer is taken out under the lock CycleEnded uses, so a cycle sees either the
        // writer or null. The reset outside the lock lets the writer finish without holding up
        // cycles.
        keeping.swap(keeping_);
    }
    keeping.reset();
}

std::string TOverviewForm::EventsPath() {
    try {
        return os::JoinPath(os::SystemUserFiles().StateFolder(), kEventsFileName);
    } catch (const os::FileError&) {
        // Without a state folder the path is empty, and events stay in memory.
        return {};
    }
}

void TOverviewForm::FlushKept() {
    if (keeping_) keeping_->Flush();
}

void TOverviewForm::RestoreEvents(const std::string& path) {
    const std::optional<std::string> text = os::SystemUserFiles().ReadText(path);
    if (!text) return;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at each '\n'; after the loop, start points just past the last newline.
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text->substr(start, end - start);
        // A CRLF ending is accepted, and empty lines are dropped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    // A last line cut off by a power cut is left out, and so is what ran past the kept number.
    const bool torn = start < text->size();
    const std::size_t all = lines.size();
    // Only the newest kKeptEvents lines are kept.
    if (lines.size() > kKeptEvents)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(kKeptEvents));
    // The file is cut back only when a line was torn or it held more than twice the kept number;
    // e.g. 4001 lines are cut to the newest 2000, while 3000 lines show 2000 and leave the file as
    // it is.
    if (torn || all > 2 * kKeptEvents) {
        std::string kept;
        for (const std::string& line : lines) kept += line + "\n";
        // Called only from the constructor, after keeping_ was made.
        keeping_->ReplaceEvents(std::move(kept));
    }
    events_ = std::move(lines);
    // Zero forces ShowEvents to set the memo even if the count happens to match.
    eventsShown_ = 0;
    ShowEvents();
}

void TOverviewForm::EndLeftFiles() {
    for (const UnfinishedFile& file : leftFiles_)
        SeriesKeeping::Dismiss(os::SystemUserFiles(), file.path);
    leftFiles_.clear();
}

void TOverviewForm::KeepingFailed(const std::string& sentence) {
    // Once for all devices: the reason is the same for each.
    if (memoryOnlyShown_ || released_) return;
    memoryOnlyShown_ = true;
    AddEvent(catalogue::ClockTimeText(WallClockMs()) + " " + sentence);
    ShowEvents();
}

std::string TOverviewForm::ListPath() {
    return os::JoinPath(os::SystemUserFiles().ConfigFolder(), kListFileName);
}

void TOverviewForm::LayOut() {
    const int width = std::max(ClientWidth(), 400);
    const int height = std::max(ClientHeight(), 300);
    const int inner = width - 2 * kMargin;
    // The event memo sits at the bottom, and the list ends 30 pixels above it, leaving room for
    // the label and "Kopieren".
    const int eventsTop = height - kMargin - kEventsHeight;
    const int listBottom = eventsTop - 30;
    // E.g. height 560 gives eventsTop 452, listBottom 422 and a list 348 high; it never gets less
    // than 40.
    DeviceList.SetBounds({kMargin, 74, inner, std::max(40, listBottom - 74)});
    const TRect events = EventsLabel.BoundsRect();
    EventsLabel.SetBounds({kMargin, eventsTop - 18, events.Width, events.Height});
    CopyEventsButton.SetBounds({width - kMargin - 90, eventsTop - 26, 90, 22});
    EventMemo.SetBounds({kMargin, eventsTop, inner, kEventsHeight});
}

void TOverviewForm::Watch(const WatchedDevice& device) {
    Entry entry;
    entry.device = device;
    // A new entry takes the rule as it is set now.
    entry.alarm.SetRule(Rule());
    os::UserFiles& files = os::SystemUserFiles();
    // The newest file the last run left for the address goes on; older ones end.
    const auto left =
        std::find_if(leftFiles_.rbegin(), leftFiles_.rend(),
                     [&](const UnfinishedFile& file) { return file.address == device.address; });
    if (left != leftFiles_.rend()) {
        const std::string path = left->path;
        // std::next(left).base() is the forward iterator to the same element as left.
        leftFiles_.erase(std::next(left).base());
        SeriesKeeping::Continued continued = SeriesKeeping::Continue(files, path, KeptBy::Overview);
        // The watcher goes on from the saved series, and the writer appends to the same file under
        // the new id.
        if (continued.keeping) {
            entry.id = watcher_.Continue(device.address, continued.file);
            if (keeping_) keeping_->Adopt(entry.id, std::move(continued.keeping));
        } else {
            // Not to be continued: it stays as a Verlauf, a new file follows.
            if (!continued.stillWritten) SeriesKeeping::Dismiss(files, path);
            // The reason it could not go on becomes an event line.
            if (continued.error) {
                AddEvent(catalogue::ClockTimeText(WallClockMs()) + " " + *continued.error);
                ShowEvents();
            }
        }
    }
    // An id of 0 means nothing was continued: a fresh watch and a new file, headed by address,
    // interval and program version.
    if (entry.id == 0) {
        entry.id = watcher_.Add(device.address);
        SeriesFileInfo info;
        info.address = device.address;
        info.interval = watcher_.Interval();
        info.version = PROGRAM_VERSION;
        if (keeping_) keeping_->Start(entry.id, std::move(info), WallClockMs());
    }
    entries_.push_back(std::move(entry));
}

void TOverviewForm::Save() const {
    os::UserFiles& files = os::SystemUserFiles();
    files.CreateFolders(files.ConfigFolder());
    // The whole list is rewritten on each change.
    WriteWholeFile(files, ListPath(), DeviceListFile(Devices()));
}

std::vector<WatchedDevice> TOverviewForm::Devices() const {
    std::vector<WatchedDevice> devices;
    for (const Entry& entry : entries_) devices.push_back(entry.device);
    return devices;
}

std::optional<WatchedDevice> TOverviewForm::DeviceAt(int row) const {
    // row is a displayed row, mapped to its entry through shown_.
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return std::nullopt;
    return entries_[shown_[static_cast<std::size_t>(row)]].device;
}

TOverviewForm::Entry* TOverviewForm::EntryAtRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
    return &entries_[shown_[static_cast<std::size_t>(row)]];
}

bool TOverviewForm::Alarmed(const std::string& address) const {
    // The first entry with that address decides.
    for (const Entry& entry : entries_)
        if (entry.device.address == address) return entry.alarm.AnyRaised();
    return false;
}

void TOverviewForm::ShowProblems(const std::vector<DeviceLineProblem>& problems, bool single) {
    if (problems.empty()) return;
    TApplication::Instance().ShowException(std::runtime_error(ProblemText(problems, single)));
}

void TOverviewForm::AddLines(const std::string& text) {
    ShowProblems(TakeLines(text), false);
}

void TOverviewForm::AddDevices(const std::vector<WatchedDevice>& devices) {
    std::string text;
    // A name is quoted as a CSV field and followed by ';', while no name gives the bare address,
    // one device per line.
    for (const WatchedDevice& device : devices)
        text += (device.name.empty() ? "" : CsvField(device.name) + ";") + device.address + "\n";
    // What was found elsewhere and is listed already is no one's mistake.
    TakeLines(text);
}

std::vector<DeviceLineProblem> TOverviewForm::TakeLines(const std::string& text) {
    // Parsed against the devices already listed; lines.devices holds only the new ones, which are
    // watched.
    DeviceLines lines = ParseDeviceLines(text, Devices());
    for (const WatchedDevice& device : lines.devices) Watch(device);
    // The list is saved only when something was added.
    if (!lines.devices.empty()) {
        ShowRows();
        Save();
    }
    return std::move(lines.problems);
}

void TOverviewForm::AddClick() {
    // The name as typed, whatever it holds.
    const DeviceLines lines =
        ParseDeviceLines(CsvField(NameEdit.Text()) + ";" + CsvField(AddressEdit.Text()), Devices());
    if (!lines.problems.empty()) {
        ShowProblems(lines.problems, true);
        return;
    }
    // No device and no problem: nothing was typed as an address.
    if (lines.devices.empty()) {
        ShowProblems({{1, "Bitte eine Adresse eingeben."}}, true);
        return;
    }
    Watch(lines.devices.front());
    NameEdit.SetText("");
    AddressEdit.SetText("");
    ShowRows();
    Save();
}

void TOverviewForm::RenameClick() {
    Entry* entry = EntryAtRow(DeviceList.ItemIndex());
    if (entry == nullptr) return;
    // The name is taken from the name field as it stands, even empty.
    entry->device.name = NameEdit.Text();
    ShowRows();
    Save();
}

void TOverviewForm::NameEdited(int row, const std::optional<std::string>& text) {
    Entry* entry = EntryAtRow(row);
    // The rows waited for the edit's end.
    if (entry == nullptr || !text) {
        ShowRows();
        return;
    }
    // Nothing but blanks: no name, the row goes by its address.
    entry->device.name = Trimmed(*text);
    ShowRows();
    Save();
}

void TOverviewForm::ColumnClicked(int column) {
    if (column < 0 || column >= static_cast<int>(kOverviewColumns)) return;
    // Clicking the column already sorted by reverses it, while a new column sorts ascending in its
    // own sense.
    if (SortBox.ItemIndex() == column + 1) {
        sortReversed_ = !sortReversed_;
    } else {
        SortBox.SetItemIndex(column + 1);
        sortReversed_ = false;
    }
    ShowRows();
}

void TOverviewForm::RemoveClick() {
    const int row = DeviceList.ItemIndex();
    Entry* entry = EntryAtRow(row);
    if (entry == nullptr) return;
    const DeviceId id = entry->id;
    // Dauertest windows that show this device close before it leaves the watcher.
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* test = dynamic_cast<TContinuousTestForm*>(form);
            test && test->Shows(watcher_, id))
            test->Close();
    watcher_.Remove(id);
    // Its file ends: no more offered to go on, kept as a Verlauf.
    if (keeping_) keeping_->End(id);
    // Erased through shown_[row] before ShowRows builds shown_ anew.
    entries_.erase(entries_.begin() +
                   static_cast<std::ptrdiff_t>(shown_[static_cast<std::size_t>(row)]));
    ShowRows();
    // When the last row was removed, the choice moves up one; e.g. removing row 2 of three chooses
    // row 1, and an empty list gets -1.
    if (row >= static_cast<int>(shown_.size()))
        DeviceList.SetItemIndex(static_cast<int>(shown_.size()) - 1);
    Save();
}

void TOverviewForm::PasteClick() {
    AddLines(Clipboard().AsText());
}

void TOverviewForm::ImportClick() {
    TOpenDialog dialog(this);
    dialog.SetTitle("Liste importieren");
    dialog.SetFilter("CSV-Datei (*.csv)|*.csv|Textdatei (*.txt)|*.txt|Alle Dateien (*.*)|*.*");
    const std::optional<std::string> path = dialog.Execute();
    if (!path) return;
    const std::optional<std::string> text = os::SystemUserFiles().ReadText(*path);
    // An unreadable file ends the click with an exception carrying the sentence.
    if (!text) throw std::runtime_error("Die Datei „" + *path + "“ lässt sich nicht lesen.");
    AddLines(*text);
}

void TOverviewForm::ExportClick() {
    TSaveDialog dialog(this);
    dialog.SetTitle("Liste exportieren");
    dialog.SetFileName("Geräteliste.csv");
    dialog.SetFilter("CSV-Datei (*.csv)|*.csv|Alle Dateien (*.*)|*.*");
    dialog.SetDefaultExt("csv");
    const std::optional<std::string> path = dialog.Execute();
    if (!path) return;
    // Written in the same format as the saved list.
    WriteWholeFile(os::SystemUserFiles(), *path, DeviceListFile(Devices()));
}

std::string TOverviewForm::EventText() const {
    std::string text;
    for (const std::string& line : events_) text += line + "\n";
    return text;
}

void TOverviewForm::CopyEventsClick() {
    Clipboard().SetAsText(EventText());
}

void TOverviewForm::AddEvent(const std::string& line) {
    // The memo takes the lines once per update (ShowCycles): many alarms at
    // once would otherwise set its whole text again for each.
    events_.push_back(line);
    // Each line goes to the file at once, while the memo takes it at the next ShowEvents.
    if (keeping_) keeping_->AppendEvent(line);
}

void TOverviewForm::ShowEvents() {
    // Nothing new since the last showing leaves the memo as it is.
    if (events_.size() == eventsShown_) return;
    EventMemo.SetText(EventText());
    eventsShown_ = events_.size();
}

AlarmRule TOverviewForm::Rule() const {
    AlarmRule rule;
    // The box's first item means two in a row, so the index plus 2; e.g. index 3 gives 5.
    rule.inARow = AlarmBox.ItemIndex() + 2;
    if (SlowBox.Checked()) {
        std::string typed = SlowEdit.Text();
        // A comma is taken as the decimal separator, e.g. "12,5" gives 12.5.
        std::replace(typed.begin(), typed.end(), ',', '.');
        try {
            rule.slowMs = std::stod(typed);
        } catch (const std::exception&) {
            // Nothing usable typed yet: round trips raise nothing.
        }
    }
    return ClampedRule(rule);
}

void TOverviewForm::RuleChanged() {
    const AlarmRule rule = Rule();
    // Every entry's alarm takes the new rule at once.
    for (Entry& entry : entries_) entry.alarm.SetRule(rule);
}

TContinuousTestForm* TOverviewForm::OpenContinuousTest() {
    const Entry* entry = EntryAtRow(DeviceList.ItemIndex());
    if (entry == nullptr) return nullptr;
    // A window that already shows the device comes to the front instead of a second one opening.
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* open = dynamic_cast<TContinuousTestForm*>(form);
            open && open->Shows(watcher_, entry->id)) {
            open->BringToFront();
            return open;
        }
    TForm& shown = TApplication::Instance().ShowForm(std::make_unique<TContinuousTestForm>(
        watcher_, entry->id, entry->device.address, DeviceLabel(entry->device)));
    return static_cast<TContinuousTestForm*>(&shown);
}

void TOverviewForm::CycleEnded(DeviceId id, const CycleRecord& cycle) {
    {
        const std::lock_guard lock(cyclesMutex_);
        // The window keeps only sample and wall time, and the writer takes the whole cycle under
        // the same lock, so Release cannot take it away in the middle.
        cycles_.push_back({id, cycle.sample, cycle.wallMs});
        if (keeping_) keeping_->Append(id, cycle);
    }
    // One update for however many cycles ended while the window was busy.
    if (!cyclesQueued_.exchange(true)) Queue([this] { ShowCyclesWhenDue(); });
}

void TOverviewForm::ShowCyclesWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextShow_) {
        // Too soon after the last update: the rest when the pause is over.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextShow_ - now);
        // E.g. 12.3 ms left gives 13, never less than 1.
        refreshTimer_.SetInterval(static_cast<unsigned>(std::max<std::int64_t>(wait.count(), 1)));
        refreshTimer_.SetEnabled(true);
        return;
    }
    refreshTimer_.SetEnabled(false);
    // Cleared before ShowCycles, so cycles ending during the update queue another one.
    cyclesQueued_ = false;
    ShowCycles();
    // The window rests three times as long as the update took, so that on
    // a slow system an update per cycle of each of many devices never
    // leaves the user's input, the painting and the timers waiting.
    const auto took = std::chrono::steady_clock::now() - now;
    // E.g. an update of 20 ms puts the next one at least 80 ms after its start, 60 of them at
    // rest.
    nextShow_ = now + 4 * took;
}

void TOverviewForm::ShowCycles() {
    std::vector<Cycle> cycles;
    {
        const std::lock_guard lock(cyclesMutex_);
        // Swapped out under the lock, so the alarms are worked without holding it.
        cycles.swap(cycles_);
    }
    bool raised = false;
    const AlarmRule rule = Rule();
    for (const Cycle& cycle : cycles) {
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.id == cycle.id; });
        if (entry == entries_.end()) continue;  // removed meanwhile
        // Each alarm change becomes an event line; raised records whether any of them was a raise.
        for (const AlarmEvent& event : entry->alarm.Observe(cycle.sample, cycle.wallMs)) {
            AddEvent(AlarmLine(event, entry->device, rule));
            raised = raised || event.change == AlarmChange::Raised;
        }
    }
    // Once for however many alarms this update raised.
    if (raised) {
        RequestAttention();
        if (SoundBox.Checked()) TApplication::Instance().Beep();
    }
    ShowEvents();
    ShowRows();
    // Dauertest windows showing this watcher are refreshed with the rows.
    for (TForm* form : TApplication::Instance().Forms())
        if (auto* test = dynamic_cast<TContinuousTestForm*>(form); test && test->Live(watcher_))
            test->Refresh();
}

TOverviewForm::RowFacts TOverviewForm::FactsOf(const Entry& entry) const {
    RowFacts facts;
    std::vector<std::string>& texts = facts.texts;
    // All texts start empty and the lamps not measured, which is what a device with an empty
    // series shows.
    texts.assign(kOverviewColumns, std::string());
    texts[static_cast<std::size_t>(OverviewColumn::Name)] = entry.device.name;
    texts[static_cast<std::size_t>(OverviewColumn::Address)] = entry.device.address;
    texts[static_cast<std::size_t>(OverviewColumn::Echo)] = LampText(Reachability::Unknown);
    texts[static_cast<std::size_t>(OverviewColumn::Controller)] = LampText(Reachability::Unknown);
    texts[static_cast<std::size_t>(OverviewColumn::Alarm)] = entry.alarm.AnyRaised() ? "Alarm" : "";
    facts.drawings.assign(kOverviewColumns, TListCellDrawing());
    facts.drawings[static_cast<std::size_t>(OverviewColumn::Echo)].lampColor =
        LampColor(Reachability::Unknown);
    facts.drawings[static_cast<std::size_t>(OverviewColumn::Controller)].lampColor =
        LampColor(Reachability::Unknown);
    // Everything taken from the series is read inside this call, and an empty series leaves the
    // defaults above.
    watcher_.ReadSeries(entry.id, [&](const Series& series) {
        if (series.Empty()) return;
        const ProbeStats echo = series.Stats(Probe::Echo);
        const ProbeStats controller = series.Stats(Probe::Controller);
        facts.echoState = static_cast<int>(echo.state);
        facts.controllerState = static_cast<int>(controller.state);
        texts[static_cast<std::size_t>(OverviewColumn::Echo)] = LampText(echo.state);
        texts[static_cast<std::size_t>(OverviewColumn::Controller)] = LampText(controller.state);
        facts.drawings[static_cast<std::size_t>(OverviewColumn::Echo)].lampColor =
            LampColor(echo.state);
        facts.drawings[static_cast<std::size_t>(OverviewColumn::Controller)].lampColor =
            LampColor(controller.state);
        // "Seit" is the later of the two probes' state starts, turned into wall time.
        facts.sinceWallMs = series.WallMsAt(std::max(echo.sinceMs, controller.sinceMs));
        texts[static_cast<std::size_t>(OverviewColumn::Since)] =
            "seit " + catalogue::ClockTimeText(facts.sinceWallMs);

        // The last ten minutes up to the newest cycle, from the samples
        // still held one by one: as many as ten minutes hold, whatever
        // the history's length.
        const std::int64_t toMs = series.LastTimeMs() + 1;
        const std::int64_t fromMs = toMs - kRecentMs;
        std::uint64_t cycles = 0, echoLost = 0, controllerLost = 0, answered = 0;
        double sumMs = 0;
        // Walks the held samples newest first and stops at the first one older than fromMs.
        for (std::size_t i = series.HeldSamples(); i-- > 0;) {
            const Sample& sample = series.HeldSample(i);
            if (sample.timeMs < fromMs) break;
            ++cycles;
            if (!sample.Answered(Probe::Echo)) ++echoLost;
            if (!sample.Answered(Probe::Controller)) {
                ++controllerLost;
            } else {
                ++answered;
                sumMs += sample.controllerMs;
            }
        }
        if (cycles > 0) {
            // E.g. 600 cycles with 3 echoes lost give 0.5 %.
            facts.echoLoss = 100.0 * static_cast<double>(echoLost) / static_cast<double>(cycles);
            facts.controllerLoss =
                100.0 * static_cast<double>(controllerLost) / static_cast<double>(cycles);
            texts[static_cast<std::size_t>(OverviewColumn::EchoLoss)] = PercentText(facts.echoLoss);
            texts[static_cast<std::size_t>(OverviewColumn::ControllerLoss)] =
                PercentText(facts.controllerLoss);
        }
        if (answered > 0) {
            // The mean counts only answered round trips, and no answer leaves the cell empty.
            facts.controllerMean = sumMs / static_cast<double>(answered);
            texts[static_cast<std::size_t>(OverviewColumn::ControllerMean)] =
                catalogue::DecimalText(facts.controllerMean, 2) + " ms";
        }

        facts.outages = echo.outages + controller.outages;
        texts[static_cast<std::size_t>(OverviewColumn::Outages)] = std::to_string(facts.outages);
        std::optional<Outage> last;
        // For each probe, its current outage or else its last ended one; the later start of the
        // two wins.
        for (const Probe probe : kProbes) {
            const ProbeStats stats = probe == Probe::Echo ? echo : controller;
            std::optional<Outage> candidate = stats.current;
            if (!candidate && !series.EndedOutages(probe).empty())
                candidate = series.EndedOutages(probe).back();
            if (candidate && (!last || candidate->startMs > last->startMs)) last = candidate;
        }
        if (last) {
            facts.lastOutageWallMs = series.WallMsAt(last->startMs);
            texts[static_cast<std::size_t>(OverviewColumn::LastOutage)] =
                catalogue::ClockTimeText(facts.lastOutageWallMs) + ", " +
                catalogue::DurationText(last->DurationMs());
        }
        History history = HistoryOf(series, fromMs, toMs);
        texts[static_cast<std::size_t>(OverviewColumn::History)] = std::move(history.text);
        facts.drawings[static_cast<std::size_t>(OverviewColumn::History)].sparkline =
            std::move(history.bars);
    });
    return facts;
}

void TOverviewForm::ShowRows() {
    // New rows would take away the name being typed; its end shows them.
    if (DeviceList.EditingName()) return;
    // The chosen device stays chosen wherever sorting puts it.
    const Entry* chosen = EntryAtRow(DeviceList.ItemIndex());
    const DeviceId chosenId = chosen != nullptr ? chosen->id : 0;

    std::vector<RowFacts> facts;
    facts.reserve(entries_.size());
    for (const Entry& entry : entries_) facts.push_back(FactsOf(entry));
    shown_.resize(entries_.size());
    // Rows start in the list's own order before any sorting.
    for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = i;

    // Texts in alphabetical order, figures the worst first; the list's own
    // order where they are equal.
    const int sort = SortBox.ItemIndex() - 1;
    const auto before = [&](std::size_t a, std::size_t b) {
        const RowFacts& x = facts[a];
        const RowFacts& y = facts[b];
        switch (static_cast<OverviewColumn>(sort)) {
            case OverviewColumn::Name:
                return entries_[a].device.name < entries_[b].device.name;
            case OverviewColumn::Address: {
                // By number, not by text: 10.0.0.9 before 10.0.0.10.
                const auto number = [](const std::string& address) {
                    std::uint64_t value = 0, part = 0;
                    for (const char c : address + ".") {
                        if (c == '.') {
                            value = value * 256 + part;
                            part = 0;
                        } else {
                            part = part * 10 + static_cast<std::uint64_t>(c - '0');
                        }
                    }
                    return value;
                };
                return number(entries_[a].device.address) < number(entries_[b].device.address);
            }
            // The states compare as numbers, the higher first.
            case OverviewColumn::Echo:
                return x.echoState > y.echoState;
            case OverviewColumn::Controller:
                return x.controllerState > y.controllerState;
            case OverviewColumn::Alarm:
                return entries_[a].alarm.AnyRaised() && !entries_[b].alarm.AnyRaised();
            case OverviewColumn::Since:
                return x.sinceWallMs > y.sinceWallMs;
            case OverviewColumn::EchoLoss:
                return x.echoLoss > y.echoLoss;
            case OverviewColumn::ControllerLoss:
                return x.controllerLoss > y.controllerLoss;
            case OverviewColumn::ControllerMean:
                return x.controllerMean > y.controllerMean;
            case OverviewColumn::Outages:
                return x.outages > y.outages;
            case OverviewColumn::LastOutage:
                return x.lastOutageWallMs > y.lastOutageWallMs;
            case OverviewColumn::History:
                // The chart's column sorts by both losses added together.
                return x.controllerLoss + x.echoLoss > y.controllerLoss + y.echoLoss;
        }
        return false;
    };
    // Reversed by swapping the arguments; the stable sort keeps the list's order between equal
    // rows either way.
    if (sort >= 0 && sortReversed_)
        std::stable_sort(shown_.begin(), shown_.end(),
                         [&](std::size_t a, std::size_t b) { return before(b, a); });
    else if (sort >= 0)
        std::stable_sort(shown_.begin(), shown_.end(), before);
    DeviceList.SetSortMark(sort, sortReversed_);
    // Sorted again, stably, over the chosen order: alarmed rows first, then more outages, with
    // ties keeping the order from above.
    if (WorstFirstBox.Checked())
        std::stable_sort(shown_.begin(), shown_.end(), [&](std::size_t a, std::size_t b) {
            const bool alarmA = entries_[a].alarm.AnyRaised();
            const bool alarmB = entries_[b].alarm.AnyRaised();
            if (alarmA != alarmB) return alarmA;
            return facts[a].outages > facts[b].outages;
        });

    std::vector<std::vector<std::string>> rows;
    rows.reserve(shown_.size());
    int chosenRow = -1;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        rows.push_back(facts[shown_[row]].texts);
        // Finds the row where the chosen device ended up.
        if (chosenId != 0 && entries_[shown_[row]].id == chosenId)
            chosenRow = static_cast<int>(row);
    }
    DeviceList.SetRows(rows);
    // The alarm in red; the states' colours are their lamps'.
    std::vector<std::vector<TColor>> colors;
    std::vector<std::vector<TListCellDrawing>> drawings;
    colors.reserve(shown_.size());
    drawings.reserve(shown_.size());
    for (const std::size_t entry : shown_) {
        // Only the alarm column is red; the lamps come from the drawings.
        std::vector<TColor> row(kOverviewColumns, clWindowText);
        row[static_cast<std::size_t>(OverviewColumn::Alarm)] = clRed;
        colors.push_back(std::move(row));
        drawings.push_back(std::move(facts[entry].drawings));
    }
    DeviceList.SetTextColors(colors);
    DeviceList.SetCellDrawings(drawings);
    // The choice is put back on the device's new row, if it is still listed.
    if (chosenRow >= 0) DeviceList.SetItemIndex(chosenRow);
}

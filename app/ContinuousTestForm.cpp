/*
 * Runs one window that charts and summarizes a series of cycles from one of three sources: a
 * ContinuousTest it owns, a Watcher's device, or a saved file held in saved_. Every public
 * constructor goes through the private one, which builds and wires the controls, and then picks
 * the source. ReadSeries hands each reader the series of whichever source is set. On a live test,
 * CycleEnded runs on the worker thread, appends each cycle to the kept file and any CSV history,
 * and queues window work through Queue. Drag, wheel and keys move view_, and each move ends in
 * ViewChanged, which repaints.
 */
#include "ContinuousTestForm.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "CycleClock.h"
#include "Makers.h"
#include "SavedSeries.h"
#include "SeriesCatalogue.h"
#include "SeriesReport.h"
#include "user_files.h"

namespace {

// Layout pixels of the window as it opens; it can be sized from there.
constexpr int kClientWidth = 760;
constexpr int kClientHeight = 560;
constexpr int kMargin = 8;
constexpr int kRowHeight = 25;
constexpr int kStatsHeight = 132;
// The smallest chart the layout keeps when the window is made small.
constexpr int kSmallestChart = 80;
// The picture saved is never smaller than this, whatever the window's size.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 500;
constexpr int kOpenFolderWidth = 110;

// Only address and port are set; every other setting, the interval among them, keeps
// ContinuousSettings' default.
ContinuousSettings SettingsFor(const std::string& address, int port) {
    ContinuousSettings settings;
    settings.address = address;
    settings.port = port;
    return settings;
}

// One text per kSeriesIntervals entry in the same order, so an IntervalBox index is also an index
// into kSeriesIntervals.
std::vector<std::string> IntervalTexts() {
    std::vector<std::string> texts;
    for (const std::chrono::milliseconds interval : kSeriesIntervals)
        texts.push_back(catalogue::IntervalText(interval));
    return texts;
}

// Same order as kChartSpans, so a ViewBox index picks its span directly.
std::vector<std::string> SpanTexts() {
    std::vector<std::string> texts;
    for (const ChartSpanChoice& choice : kChartSpans)
        texts.push_back(catalogue::ChartSpanText(choice.span));
    return texts;
}

// Position of the interval in kSeriesIntervals, or -1 when it is not among them.
int IndexOf(std::chrono::milliseconds interval) {
    const auto found = std::find(kSeriesIntervals.begin(), kSeriesIntervals.end(), interval);
    return found == kSeriesIntervals.end() ? -1
                                           : static_cast<int>(found - kSeriesIntervals.begin());
}

// Milliseconds the view shows now; the scroll step helpers size their steps from it.
std::int64_t SpanLength(const Series& series, const ChartView& view) {
    return VisibleRange(series, view).Length();
}

}  // namespace

// Builds the controls at the opening layout, fills both boxes and wires the handlers every mode
// shares; the public constructors then choose the series source and the PauseButton handler.
TContinuousTestForm::TContinuousTestForm(const std::string& caption, const std::string& address)
    : TForm("ContinuousTestForm", caption, kClientWidth, kClientHeight, TBorderStyle::bsSizeable),
      PauseButton(*this, "PauseButton", {kMargin, kMargin, 100, kRowHeight}, "Anhalten", 0),
      IntervalLabel(*this, "IntervalLabel", {120, 14, 50, 13}, "Intervall:"),
      IntervalBox(*this, "IntervalBox", {176, 10, 80, 21}, 1),
      ViewLabel(*this, "ViewLabel", {272, 14, 50, 13}, "Ansicht:"),
      ViewBox(*this, "ViewBox", {324, 10, 80, 21}, 2),
      Chart(*this, "Chart", {kMargin, 41, 744, 330}, 3),
      StatsMemo(*this, "StatsMemo", {kMargin, 379, 744, kStatsHeight}, 4),
      SaveHistoryButton(*this, "SaveHistoryButton", {kMargin, 527, 140, kRowHeight},
                        "Verlauf speichern…", 5),
      SavePictureButton(*this, "SavePictureButton", {156, 527, 120, kRowHeight}, "Bild speichern…",
                        6),
      CopyReportButton(*this, "CopyReportButton", {284, 527, 120, kRowHeight}, "Bericht kopieren",
                       7),
      StatusLabel(*this, "StatusLabel", {416, 533, 300, 13}, ""),
      KeepingLabel(*this, "KeepingLabel", {416, 14, 220, 13}, ""),
      OpenFolderButton(*this, "OpenFolderButton", {642, kMargin, kOpenFolderWidth, kRowHeight},
                       "Ordner öffnen", 8),
      address_(address) {
    IntervalBox.SetItems(IntervalTexts());
    ViewBox.SetItems(SpanTexts());
    // The box position is kDefaultChartSpan's value, so that value must be the span's index in
    // kChartSpans.
    ViewBox.SetItemIndex(static_cast<int>(kDefaultChartSpan));
    StatusLabel.SetFontColor(clGrayText);
    StatsMemo.SetAccessibleText("Statistik", "");
    Chart.SetAccessibleText("Verlauf", "Umlaufzeiten und Verluste über die Zeit");
    WireEvents();
    LayOut();
}

// An empty kept path makes StartKept open a new kept file rather than continue one.
TContinuousTestForm::TContinuousTestForm(const std::string& address, int port)
    : TContinuousTestForm(address, port, std::string()) {}

TContinuousTestForm::TContinuousTestForm(const std::string& address, int port,
                                         const std::string& keptPath)
    : TContinuousTestForm(catalogue::SeriesTitle() + " " + address, address) {
    // Set before ShowCycles so that ReadSeries reads this test's series and not saved_.
    test_ = std::make_unique<ContinuousTest>(SettingsFor(address, port));
    IntervalBox.SetItemIndex(IndexOf(test_->Interval()));
    PauseButton.OnClick = [this] { PauseButtonClick(); };
    // The cycles end before the window goes; nothing is queued to it after.
    OnClose = [this] { test_->Stop(); };
    // The handler is set before StartKept, and StartKept makes keeping_ before starting the
    // cycles; CycleEnded uses keeping_ without a check, so this order must hold.
    ShowCycles();
    test_->SetOnCycle([this](const CycleRecord& cycle) { CycleEnded(cycle); });
    StartKept(keptPath);
}

TContinuousTestForm::TContinuousTestForm(const SeriesFile& file, const std::string& path)
    : TContinuousTestForm(file, path, kControllerPort) {}

TContinuousTestForm::TContinuousTestForm(const SeriesFile& file, const std::string& path, int port)
    : TContinuousTestForm(SavedSeriesTitle(file, path), SavedSeriesAddress(file.info, path)) {
    // Kept for ContinueSavedClick, which reopens the same file live on this port.
    savedPath_ = path;
    savedPort_ = port;
    // Neither test_ nor watcher_ is set on this path, so ReadSeries hands its readers saved_.
    RebuildSeries(file, saved_);
    if (file.interval) IntervalBox.SetItemIndex(IndexOf(*file.interval));
    IntervalBox.SetEnabled(false);
    // The file stays as it is: it is neither written on nor saved anew.
    SaveHistoryButton.SetEnabled(false);
    OpenFolderButton.SetVisible(false);
    PauseButton.SetCaption("Fortsetzen");
    PauseButton.SetAccessibleText(PauseButton.Caption(), "");
    // Only the PC that measured can go on measuring the same way.
    PauseButton.SetEnabled(!file.info.computer.empty() && file.info.computer == os::ComputerName());
    PauseButton.OnClick = [this] { ContinueSavedClick(); };
    std::string notes;
    // Joins the notes with single spaces: "gap" and "restart" become "gap restart".
    for (const std::string& note : file.notes) notes += (notes.empty() ? "" : " ") + note;
    StatusLabel.SetCaption(notes);
    ShowCycles();
}

TContinuousTestForm::TContinuousTestForm(Watcher& watcher, DeviceId device,
                                         const std::string& address, const std::string& label)
    : TContinuousTestForm(catalogue::SeriesTitle() + " " + label, address) {
    // With watcher_ set, ReadSeries and State go to the watcher; no cycle handler is set here, so
    // new cycles show only when the owner calls Refresh.
    watcher_ = &watcher;
    device_ = device;
    IntervalBox.SetItemIndex(IndexOf(watcher.Interval()));
    // The overview runs the cycles: they go on as they do there.
    IntervalBox.SetEnabled(false);
    PauseButton.SetEnabled(false);
    PauseButton.SetAccessibleText(PauseButton.Caption(), "");
    SaveHistoryButton.SetEnabled(false);
    OpenFolderButton.SetVisible(false);
    StatusLabel.SetCaption("Aus der Übersicht");
    ShowCycles();
}

void TContinuousTestForm::WireEvents() {
    IntervalBox.OnChange = [this] { IntervalBoxChange(); };
    ViewBox.OnChange = [this] { ViewBoxChange(); };
    SaveHistoryButton.OnClick = [this] { SaveHistoryClick(); };
    SavePictureButton.OnClick = [this] { SavePictureClick(); };
    CopyReportButton.OnClick = [this] { CopyReportClick(); };
    OpenFolderButton.OnClick = [this] { OpenFolderClick(); };
    Chart.OnPaint = [this](TCanvas& canvas) { PaintChart(canvas); };
    Chart.OnMouseDown = [this](TMouseButton button, TShiftState, int x, int) {
        ChartMouseDown(button, x);
    };
    Chart.OnMouseMove = [this](TShiftState, int x, int y) { ChartMouseMove(x, y); };
    // Ending the drag here makes later moves show hints again instead of scrolling.
    Chart.OnMouseUp = [this](TMouseButton, TShiftState, int, int) { dragX_.reset(); };
    Chart.OnMouseWheel = [this](int delta, TShiftState, int, int) { ChartMouseWheel(delta); };
    Chart.OnMouseLeave = [this] { Chart.HideHint(); };
    Chart.OnKeyDown = [this](TKey key, TShiftState) { ChartKeyDown(key); };
    OnResize = [this] { LayOut(); };
}

// Stop runs in the body, before any member is destroyed; keeping_ and history_ are declared after
// test_ and so would go first while the worker's CycleEnded could still write to them.
TContinuousTestForm::~TContinuousTestForm() {
    if (test_) test_->Stop();
}

void TContinuousTestForm::ContinueSavedClick() {
    // The same file goes on in a live window, after a gap for the time
    // nothing ran; this one only showed it and closes.
    TApplication::Instance().ShowForm(
        std::make_unique<TContinuousTestForm>(address_, savedPort_, savedPath_));
    // If the new window's constructor throws, for an unreadable kept file, Close is not reached
    // and this window stays open.
    Close();
}

// At 760 x 560: inner 744, buttonsTop 527, statsTop max(129, 387) = 387, chart height 338, buttons
// at 387 + 132 + 8 = 527. At height 200, statsTop stays 129, the chart keeps 80 px and the buttons
// fall below the client area.
void TContinuousTestForm::LayOut() {
    const int width = std::max(ClientWidth(), 2 * kMargin + 1);
    const int height = ClientHeight();
    const int inner = width - 2 * kMargin;
    const int buttonsTop = height - kMargin - kRowHeight;
    const int statsTop =
        std::max(41 + kSmallestChart + kMargin, buttonsTop - kMargin - kStatsHeight);
    Chart.SetBounds({kMargin, 41, inner, std::max(1, statsTop - kMargin - 41)});
    StatsMemo.SetBounds({kMargin, statsTop, inner, kStatsHeight});
    const int top = statsTop + kStatsHeight + kMargin;
    SaveHistoryButton.SetBounds({kMargin, top, 140, kRowHeight});
    SavePictureButton.SetBounds({156, top, 120, kRowHeight});
    CopyReportButton.SetBounds({284, top, 120, kRowHeight});
    const TRect status = StatusLabel.BoundsRect();
    // Only moved, to 6 px below the buttons' top; its size is kept.
    StatusLabel.SetBounds({416, top + 6, status.Width, status.Height});
    // The kept file's path is cut off where the button begins; the whole
    // sentence is the label's tooltip.
    const int buttonLeft = std::max(416, width - kMargin - kOpenFolderWidth);
    OpenFolderButton.SetBounds({buttonLeft, kMargin, kOpenFolderWidth, kRowHeight});
    const int labelRight = OpenFolderButton.Visible() ? buttonLeft - kMargin : width - kMargin;
    KeepingLabel.SetBounds({416, 14, std::max(0, labelRight - 416), 13});
}

// Runs on the worker thread, so the window is only touched through Queue; Append returns a
// sentence when keeping stops, or a message when CSV writing fails, and each is shown through the
// queue.
void TContinuousTestForm::CycleEnded(const CycleRecord& cycle) {
    if (std::optional<std::string> stopped = keeping_->Append(cycle))
        Queue([this, sentence = std::move(*stopped)] { ShowKeeping(sentence); });
    if (std::optional<std::string> failed = history_.Append(cycle))
        Queue([this, message = std::move(*failed)] { WritingFailed(message); });
    // One update for however many cycles ended while the window was busy.
    if (!updateQueued_.exchange(true))
        Queue([this] {
            // Cleared before reading, so a cycle that ends while ShowCycles runs queues another
            // update instead of going unshown.
            updateQueued_ = false;
            ShowCycles();
        });
}

// Builds the summary under the series lock and always invalidates the chart, so the next paint
// draws the new cycles.
void TContinuousTestForm::ShowCycles() {
    std::string summary;
    ReadSeries([&](const Series& series) {
        summary = BuildSeriesSummary(series, address_,
                                     [this](const auto& mac) { return MakerOfMac(mac); });
    });
    if (StatsMemo.Text() != summary) StatsMemo.SetText(summary);
    Chart.Invalidate();
}

// chartLayout_ is what the pointer handlers map pixels with; until the first paint it is empty and
// they do nothing.
void TContinuousTestForm::PaintChart(TCanvas& canvas) {
    ReadSeries([&](const Series& series) {
        chartLayout_ = LayoutChart(canvas, {0, 0, canvas.Width(), canvas.Height()},
                                   ChartProbes(series).size() > 2);
        DrawSeriesChart(canvas, {0, 0, canvas.Width(), canvas.Height()}, series, view_);
    });
}

void TContinuousTestForm::PauseButtonClick() {
    if (!test_) return;
    // Any state other than Running resumes; windows without test_ return above.
    if (test_->State() == RunState::Running) {
        test_->Pause();
        PauseButton.SetCaption("Fortsetzen");
    } else {
        test_->Resume();
        PauseButton.SetCaption("Anhalten");
    }
    PauseButton.SetAccessibleText(PauseButton.Caption(), "");
}

void TContinuousTestForm::IntervalBoxChange() {
    const int index = IntervalBox.ItemIndex();
    // No selection (-1) or an index out of range changes nothing; without test_ the choice has no
    // effect.
    if (index < 0 || index >= static_cast<int>(kSeriesIntervals.size())) return;
    if (test_) test_->SetInterval(kSeriesIntervals[static_cast<std::size_t>(index)]);
}

void TContinuousTestForm::ViewBoxChange() {
    const int index = ViewBox.ItemIndex();
    if (index < 0 || index >= static_cast<int>(kChartSpans.size())) return;
    // view_.endMs is left as it is; only the span changes.
    view_.span = kChartSpans[static_cast<std::size_t>(index)].span;
    ViewChanged();
}

void TContinuousTestForm::ViewChanged() {
    // The hint names a point of the old view, so it goes with every view change.
    Chart.HideHint();
    Chart.Invalidate();
}

void TContinuousTestForm::ChartMouseDown(TMouseButton button, int x) {
    // Any button gives the chart focus so the keys reach ChartKeyDown; only the left one starts a
    // drag, noting the visible end at that moment.
    Chart.SetFocus();
    if (button != TMouseButton::mbLeft) return;
    dragX_ = x;
    ReadSeries([&](const Series& series) { dragEndMs_ = VisibleRange(series, view_).toMs; });
}

void TContinuousTestForm::ChartMouseMove(int x, int y) {
    if (dragX_ && chartLayout_) {
        // The timeline follows the pointer: dragging right shows earlier times.
        ReadSeries([&](const Series& series) {
            const std::int64_t length = SpanLength(series, view_);
            // Starting each move from the end at drag start makes the scroll the whole distance
            // from dragX_ to x, not a sum of small steps.
            view_.endMs = dragEndMs_;
            ScrollView(view_, series, DragScrollMs(length, *dragX_, x, chartLayout_->plot.Width));
        });
        ViewChanged();
        return;
    }
    if (!chartLayout_) return;
    std::optional<std::string> text;
    ReadSeries(
        [&](const Series& series) { text = ChartPointText(*chartLayout_, series, view_, x, y); });
    if (text)
        Chart.ShowHintAt(*text, x, y);
    else
        Chart.HideHint();
}

void TContinuousTestForm::ChartMouseWheel(int delta) {
    ReadSeries([&](const Series& series) {
        ScrollView(view_, series, WheelScrollMs(SpanLength(series, view_), delta));
    });
    ViewChanged();
}

void TContinuousTestForm::ChartKeyDown(TKey key) {
    ReadSeries([&](const Series& series) {
        const std::int64_t length = SpanLength(series, view_);
        // Left and Right step by a tenth of the visible length, Page Up and Page Down by a page;
        // Home and End jump to the series' start and to its end.
        switch (key) {
            case vkLeft:
                ScrollView(view_, series, KeyScrollMs(length, ScrollStep::TenthBack));
                break;
            case vkRight:
                ScrollView(view_, series, KeyScrollMs(length, ScrollStep::TenthOn));
                break;
            case vkPrior:
                ScrollView(view_, series, KeyScrollMs(length, ScrollStep::PageBack));
                break;
            case vkNext:
                ScrollView(view_, series, KeyScrollMs(length, ScrollStep::PageOn));
                break;
            case vkHome:
                ScrollToStart(view_, series);
                break;
            case vkEnd:
                ScrollToEnd(view_);
                break;
            default:
                return;
        }
    });
    ViewChanged();
}

// A new kept file records the address, interval and program version and starts at the wall-clock
// time; otherwise the kept file is continued and its cycles come first.
void TContinuousTestForm::StartKept(const std::string& keptPath) {
    os::UserFiles& files = os::SystemUserFiles();
    if (keptPath.empty()) {
        SeriesFileInfo info;
        info.address = address_;
        info.interval = test_->Interval();
        info.version = PROGRAM_VERSION;
        keeping_ = std::make_unique<SeriesKeeping>(files, info, WallClockMs());
        ShowKeeping(keeping_->Failure());
        test_->Start();
        return;
    }
    SeriesKeeping::Continued continued = SeriesKeeping::Continue(files, keptPath);
    // The test has not been started yet, so throwing here leaves no cycles running.
    if (continued.error) throw std::runtime_error(*continued.error);
    keeping_ = std::move(continued.keeping);
    ShowKeeping(keeping_->Failure());
    test_->StartContinuing(continued.file);
    // The continued file's interval may differ from the default, so the box is set again, and
    // ShowCycles shows the file's cycles at once.
    IntervalBox.SetItemIndex(IndexOf(test_->Interval()));
    ShowCycles();
}

// On the window's thread: once before the cycles start, and once more with
// the sentence when keeping stopped.
void TContinuousTestForm::ShowKeeping(const std::optional<std::string>& failure) {
    // Stored so that KeptFile gives empty once keeping has stopped.
    keepingFailure_ = failure;
    const bool kept = !failure;
    const std::string text = kept ? "Wird gespeichert in " + keeping_->Path() : *failure;
    KeepingLabel.SetCaption(text);
    KeepingLabel.SetHint(text);
    KeepingLabel.SetShowHint(true);
    KeepingLabel.SetAccessibleText(text, "");
    // The folder button only shows while keeping works; LayOut then gives the label the button's
    // room.
    OpenFolderButton.SetVisible(kept);
    LayOut();
}

std::string TContinuousTestForm::KeptFile() const {
    return keeping_ && !keepingFailure_ ? keeping_->Path() : std::string();
}

// Misses are cached too, as an empty name, so each OUI is looked up in the OUI files at most once.
std::string TContinuousTestForm::MakerOfMac(const std::array<std::uint8_t, 6>& mac) const {
    const std::uint32_t oui = discovery::OuiOf(mac);
    if (const auto known = makers_.find(oui); known != makers_.end()) return known->second;
    const std::vector<std::string> files(std::begin(discovery::kDefaultOuiFiles),
                                         std::end(discovery::kDefaultOuiFiles));
    const std::map<std::uint32_t, std::string> found = discovery::MakersOf({oui}, files);
    const auto maker = found.find(oui);
    return makers_[oui] = maker == found.end() ? std::string() : maker->second;
}

void TContinuousTestForm::OpenFolderClick() {
    if (!keeping_) return;
    const std::string& path = keeping_->Path();
    const auto slash = path.find_last_of("/\\");
    // The folder is the path up to its last / or \: "state/a.csv" gives "state"; a path with
    // neither is used whole.
    const std::string folder = slash == std::string::npos ? path : path.substr(0, slash);
    if (!os::SystemUserFiles().OpenFolder(folder))
        throw std::runtime_error("Der Ordner „" + folder + "“ lässt sich nicht öffnen.");
}

std::string TContinuousTestForm::HistoryFile() const {
    return history_.Path();
}

void TContinuousTestForm::SaveHistoryClick() {
    // Only a window with its own test writes a CSV history.
    if (!test_) return;
    TSaveDialog dialog(this);
    dialog.SetTitle("Verlauf speichern");
    dialog.SetFileName("Dauertest " + address_ + ".csv");
    dialog.SetFilter("CSV-Datei (*.csv)|*.csv|Alle Dateien (*.*)|*.*");
    dialog.SetDefaultExt("csv");
    const std::optional<std::string> path = dialog.Execute();
    if (!path) return;
    // Every cycle is either in the file's first lines or appended once it
    // ends; the cycles go on while the file is written.
    StatusLabel.SetCaption("");
    // Open gets ReadSeries so it can read the cycles so far under the series lock.
    history_.Open(*path,
                  [this](const std::function<void(const Series&)>& read) { ReadSeries(read); });
    StatusLabel.SetCaption("Jeder Zyklus wird in „" + *path + "“ geschrieben.");
}

// Reached through Queue from CycleEnded, so it runs on the window's thread.
void TContinuousTestForm::WritingFailed(const std::string& message) {
    StatusLabel.SetCaption("Der Verlauf wird nicht mehr geschrieben.");
    TApplication::Instance().ShowException(CsvError(message));
}

void TContinuousTestForm::SavePictureClick() {
    TSaveDialog dialog(this);
    dialog.SetTitle("Bild speichern");
    dialog.SetFileName("Dauertest " + address_ + ".png");
    dialog.SetFilter("PNG-Bild (*.png)|*.png|Alle Dateien (*.*)|*.*");
    dialog.SetDefaultExt("png");
    const std::optional<std::string> path = dialog.Execute();
    if (!path) return;
    const TRect chart = Chart.BoundsRect();
    // At least 1000 x 500: a 744 x 338 chart gives 1000 x 500, while a 1200 x 600 one keeps its
    // size.
    TBitmap picture(std::max(chart.Width, kPictureWidth), std::max(chart.Height, kPictureHeight));
    ReadSeries([&](const Series& series) {
        DrawSeriesPicture(picture.Canvas(), series, view_, address_);
    });
    picture.SaveToPngFile(*path);
}

std::string TContinuousTestForm::Report() const {
    std::string report;
    ReadSeries([&](const Series& series) {
        // Windows without test_, the reopened and the watcher's ones, report kControllerPort.
        report =
            BuildSeriesReport(series, address_, test_ ? test_->Settings().port : kControllerPort,
                              [this](const auto& mac) { return MakerOfMac(mac); });
    });
    return report;
}

void TContinuousTestForm::CopyReportClick() {
    Clipboard().SetAsText(Report());
}

/*
 * Lists the saved Verlauf files and opens one in a window of its own. OpenSavedSeries chooses by
 * file size: a small file is read at once, while a large one goes to TReadProgressForm. That
 * form's worker reads, queues one bar update per percent and finally queues Finished onto the
 * window's thread. "Abbrechen" or closing sets a flag the reader checks, and StopReading joins the
 * worker before the window goes.
 */
#include "HistoryOpenForm.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "ContinuousTestForm.h"
#include "SeriesCatalogue.h"

namespace {

constexpr int kMargin = 8;
constexpr int kRowHeight = 25;
constexpr const char* kCsvFilter = "CSV-Datei (*.csv)|*.csv|Alle Dateien (*.*)|*.*";

const std::vector<TListView::TListColumn> kColumns = {
    {"Adresse", 120},
    {"Beginn", 130},
    {"Dauer", 110},
};

std::vector<std::string> RowOf(const SeriesFileGlance& file) {
    // Without both wall times, start and length are unknown and shown as "?".
    if (!file.firstWallMs || !file.lastWallMs) return {file.address, "?", "?"};
    return {file.address, catalogue::MinuteDateTimeText(*file.firstWallMs),
            catalogue::DurationText(*file.lastWallMs - *file.firstWallMs)};
}

std::uint64_t FileBytes(const std::string& path) {
    std::error_code error;
    // The UTF-8 path is turned into a filesystem path through u8string. Any error gives 0 bytes,
    // so a file whose size cannot be read is read at once.
    const std::uintmax_t size = std::filesystem::file_size(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

TContinuousTestForm* ShowSavedSeries(const SeriesFile& file, const std::string& path) {
    // A cancelled read shows nothing, and a failed one shows a single box with the reader's
    // sentence.
    if (file.cancelled) return nullptr;
    if (file.error) {
        TApplication::Instance().ShowException(std::runtime_error(*file.error));
        return nullptr;
    }
    return static_cast<TContinuousTestForm*>(
        &TApplication::Instance().ShowForm(std::make_unique<TContinuousTestForm>(file, path)));
}

}  // namespace

TContinuousTestForm* OpenSavedSeries(const std::string& path) {
    // E.g. a 25 MiB file is at least 20 MiB, so it is read behind the progress window; null is
    // returned because its window comes later.
    if (const std::uint64_t bytes = FileBytes(path); bytes >= kReadInBackgroundBytes) {
        TApplication::Instance().ShowForm(std::make_unique<TReadProgressForm>(path, bytes));
        return nullptr;
    }
    return ShowSavedSeries(ReadSeriesFileAt(path), path);
}

// ---- The list -----------------------------------------------------------------

THistoryOpenForm::THistoryOpenForm(std::string folder)
    : TForm("HistoryOpenForm", "Linkwart – Verlauf öffnen", 400, 300),
      FolderLabel(*this, "FolderLabel", {kMargin, kMargin, 384, 13}, ""),
      FileList(*this, "FileList", {kMargin, 27, 384, 232}, 0),
      OtherButton(*this, "OtherButton", {kMargin, 267, 110, kRowHeight}, "Andere Datei…", 3),
      OpenButton(*this, "OpenButton", {200, 267, 92, kRowHeight}, "Öffnen", 1),
      CancelButton(*this, "CancelButton", {300, 267, 92, kRowHeight}, "Abbrechen", 2),
      folder_(std::move(folder)) {
    FileList.SetColumns(kColumns);
    FileList.SetAccessibleText("Gespeicherte Verläufe", "");
    // An empty folder name lists nothing, and the label then says that nothing is kept.
    if (!folder_.empty()) files_ = ListSavedSeries(folder_);
    std::vector<std::vector<std::string>> rows;
    for (const SeriesFileGlance& file : files_) rows.push_back(RowOf(file));
    FileList.SetRows(rows);
    // The first, newest row is chosen, so Enter or "Öffnen" takes it at once.
    if (!rows.empty()) FileList.SetItemIndex(0);
    FolderLabel.SetCaption(files_.empty() ? "Noch kein Verlauf gespeichert."
                                          : "Gespeicherte Verläufe, der neueste zuerst:");
    FolderLabel.SetHint(folder_);
    FolderLabel.SetShowHint(!folder_.empty());
    OpenButton.SetEnabled(!files_.empty());

    FileList.OnActivate = [this] { OpenClick(); };
    OpenButton.OnClick = [this] { OpenClick(); };
    OtherButton.OnClick = [this] { OtherClick(); };
    CancelButton.OnClick = [this] { Close(); };
    FileList.SetFocus();
}

void THistoryOpenForm::OpenClick() {
    const int index = FileList.ItemIndex();
    // With no row chosen, ItemIndex is -1 and the click does nothing.
    if (index < 0 || index >= static_cast<int>(files_.size())) return;
    Open(files_[static_cast<std::size_t>(index)].path);
}

void THistoryOpenForm::OtherClick() {
    TOpenDialog dialog(this);
    dialog.SetTitle("Verlauf öffnen");
    dialog.SetFilter(kCsvFilter);
    std::error_code error;
    // The dialog starts in the folder only if it exists; the error_code keeps is_directory from
    // throwing.
    if (!folder_.empty() &&
        std::filesystem::is_directory(
            std::filesystem::path(std::u8string(folder_.begin(), folder_.end())), error))
        dialog.SetInitialDir(folder_);
    if (const std::optional<std::string> path = dialog.Execute()) Open(*path);
}

void THistoryOpenForm::Open(const std::string& path) {
    // This window has done its work, whether the file opens or not.
    Close();
    OpenSavedSeries(path);
}

// ---- Reading a large file ----------------------------------------------------------

TReadProgressForm::TReadProgressForm(std::string path, std::uint64_t bytes)
    : TForm("ReadProgressForm", "Linkwart – Verlauf wird gelesen", 360, 100),
      FileLabel(*this, "FileLabel", {kMargin, kMargin, 344, 13}, ""),
      Progress(*this, "Progress", {kMargin, 30, 344, 20}),
      CancelButton(*this, "CancelButton", {260, 64, 92, kRowHeight}, "Abbrechen", 0),
      path_(std::move(path)) {
    const std::u8string name =
        std::filesystem::path(std::u8string(path_.begin(), path_.end())).filename().u8string();
    // Only the file's name is shown, not its folder.
    FileLabel.SetCaption("„" + std::string(name.begin(), name.end()) + "“ wird gelesen …");
    Progress.SetMax(100);
    CancelButton.OnClick = [this] { Close(); };
    // Closing sets the cancel flag and waits for the worker, so nothing it queues can outlive the
    // window.
    OnClose = [this] { StopReading(); };
    worker_ = std::jthread([this, bytes] {
        auto file =
            std::make_shared<SeriesFile>(ReadSeriesFileAt(path_, [this, bytes](std::uint64_t read) {
                // The share read, in percent, with bytes floored at 1; e.g. 5 MiB read of 20 MiB
                // gives 25.
                const int percent =
                    static_cast<int>(read * 100 / std::max<std::uint64_t>(bytes, 1));
                // One update per percent: the window's queue stays short.
                if (shownPercent_.exchange(percent) != percent)
                    Queue([this, percent] { Progress.SetPosition(percent); });
                // Returning false tells the reader to stop at its next block.
                return !cancel_.load();
            }));
        // The file is handed over in a shared_ptr held by the queued call, so it outlives the
        // worker's stack.
        Queue([this, file] { Finished(file); });
    });
}

TReadProgressForm::~TReadProgressForm() {
    StopReading();
}

void TReadProgressForm::StopReading() {
    cancel_ = true;
    // The reading stops at its next block; nothing is queued after the join.
    if (worker_.joinable()) worker_.join();
}

void TReadProgressForm::Finished(const std::shared_ptr<SeriesFile>& file) {
    // The flag is read before Close, because Close runs StopReading, which sets it; read after,
    // every finished read would look cancelled.
    const bool cancelled = cancel_.load();
    Close();
    if (!cancelled) ShowSavedSeries(*file, path_);
}

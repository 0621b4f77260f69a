// "Verlauf öffnen": the kept Verlauf files of the user's state folder, the
// newest first, to reopen one (or any other file) in a window of its own;
// and the reading of a large file on a worker, with its progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "SavedSeries.h"
#include "vcl.h"

class TContinuousTestForm;

// Files from this size on are read on a worker behind a progress window;
// smaller ones take well under a second.
inline constexpr std::uint64_t kReadInBackgroundBytes = 20ull * 1024 * 1024;

// Reads the saved Verlauf at path and shows it in a window of its own
// (returned); a file that cannot be read gives one box with the reader's
// sentence and no window. A large file is read behind a progress window:
// the Verlauf's window comes when it is done (null returned here).
TContinuousTestForm* OpenSavedSeries(const std::string& path);

class THistoryOpenForm : public TForm {
  public:
    // folder: where kept files are (UTF-8); listed at once.
    explicit THistoryOpenForm(std::string folder);

    TLabel FolderLabel;   // where the files are, or that there are none
    TListView FileList;   // address, start, length
    TButton OtherButton;  // "Andere Datei…"
    TButton OpenButton;   // "Öffnen"
    TButton CancelButton;

    // The files as listed, in the list's order.
    const std::vector<SeriesFileGlance>& Files() const { return files_; }
    void OpenClick();
    void OtherClick();

  private:
    void Open(const std::string& path);

    std::string folder_;
    std::vector<SeriesFileGlance> files_;
};

// The progress of reading a large file, with "Abbrechen".
class TReadProgressForm : public TForm {
  public:
    TReadProgressForm(std::string path, std::uint64_t bytes);
    ~TReadProgressForm() override;

    TLabel FileLabel;
    TProgressBar Progress;
    TButton CancelButton;

  private:
    void Finished(const std::shared_ptr<SeriesFile>& file);
    void StopReading();

    std::string path_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> shownPercent_{0};
    std::jthread worker_;
};

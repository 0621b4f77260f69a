// The Dauertest window: one address watched cycle after cycle on a worker
// thread, its chart, its statistics, and the ways to keep them (a CSV file
// that grows with every cycle, a picture, a report on the clipboard).
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ContinuousTest.h"
#include "SeriesChart.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "SeriesKeeping.h"
#include "Watcher.h"
#include "vcl.h"

class TContinuousTestForm : public TForm {
  public:
    // address: the plain dotted form (as the checks read it); port: the
    // controller service's. Starts at once; raises what ContinuousTest
    // raises.
    TContinuousTestForm(const std::string& address, int port);
    // Goes on with the kept file at keptPath (SeriesKeeping::Continue):
    // its cycles first, then new ones after a gap, appended to it. Raises
    // std::runtime_error with the user's sentence when it cannot be read.
    TContinuousTestForm(const std::string& address, int port, const std::string& keptPath);
    // A saved Verlauf, reopened from path: its chart, statistics and report
    // as the live window had them. Nothing runs, nothing is sent, the file
    // is not written. port: where "Fortsetzen" goes on asking the
    // controller service.
    TContinuousTestForm(const SeriesFile& file, const std::string& path);
    TContinuousTestForm(const SeriesFile& file, const std::string& path, int port);
    // A device the overview watches, live: the window reads the watcher's
    // series of it (the same one the overview's row shows) and runs nothing
    // of its own, so pausing and the interval are the overview's. label:
    // the device as the overview names it. Refresh after its cycles.
    TContinuousTestForm(Watcher& watcher, DeviceId device, const std::string& address,
                        const std::string& label);
    ~TContinuousTestForm() override;

    const std::string& Address() const { return address_; }
    // Whether the window shows a reopened file rather than a running test.
    bool Reopened() const { return !test_ && !watcher_; }
    // Whether it shows that device of the watcher.
    bool Shows(const Watcher& watcher, DeviceId device) const {
        return watcher_ == &watcher && device_ == device;
    }
    // Whether it shows one of the watcher's devices.
    bool Live(const Watcher& watcher) const { return watcher_ == &watcher; }
    // New cycles in the series it shows.
    void Refresh() { ShowCycles(); }

    TButton PauseButton;  // "Anhalten" / "Fortsetzen"
    TLabel IntervalLabel;
    TComboBox IntervalBox;
    TLabel ViewLabel;
    TComboBox ViewBox;
    TPaintBox Chart;
    TMemo StatsMemo;
    TButton SaveHistoryButton;  // "Verlauf speichern…"
    TButton SavePictureButton;  // "Bild speichern…"
    TButton CopyReportButton;   // "Bericht kopieren"
    TLabel StatusLabel;         // where the CSV file goes
    TLabel KeepingLabel;        // where the test is kept, or why it is not
    TButton OpenFolderButton;   // "Ordner öffnen": the kept file's folder

    void PauseButtonClick();
    void IntervalBoxChange();
    void ViewBoxChange();
    void SaveHistoryClick();
    void SavePictureClick();
    void CopyReportClick();
    void OpenFolderClick();

    // The plain-text summary "Bericht kopieren" puts on the clipboard.
    std::string Report() const;
    RunState State() const {
        return test_ ? test_->State() : watcher_ ? RunState::Running : RunState::Stopped;
    }
    // Reads the series under its lock.
    void ReadSeries(const std::function<void(const Series&)>& read) const {
        if (test_)
            test_->ReadSeries(read);
        else if (watcher_)
            watcher_->ReadSeries(device_, read);
        else
            read(saved_);
    }
    const ChartView& View() const { return view_; }
    // The file the cycles go to now; empty for none.
    std::string HistoryFile() const;
    // The file the test is kept in; empty when it is not kept.
    std::string KeptFile() const;

  private:
    TContinuousTestForm(const std::string& caption, const std::string& address);
    void WireEvents();
    // A reopened Verlauf going on from where it ended, on this PC.
    void ContinueSavedClick();
    void LayOut();
    void PaintChart(TCanvas& canvas);
    void ShowCycles();                          // on the window's thread, after cycles ended
    void CycleEnded(const CycleRecord& cycle);  // on the worker thread
    void ChartMouseDown(TMouseButton button, int x);
    void ChartMouseMove(int x, int y);
    void ChartMouseWheel(int delta);
    void ChartKeyDown(TKey key);
    void ViewChanged();
    void WritingFailed(const std::string& message);
    void StartKept(const std::string& keptPath);
    void ShowKeeping(const std::optional<std::string>& failure);

    std::string address_;
    // The running test; none for a reopened file, whose series is saved_.
    std::unique_ptr<ContinuousTest> test_;
    Series saved_;
    std::string savedPath_;
    int savedPort_ = 0;
    // The overview's device shown live; none otherwise.
    Watcher* watcher_ = nullptr;
    DeviceId device_ = 0;
    ChartView view_;
    std::optional<ChartLayout> chartLayout_;  // as last painted, for the pointer
    std::optional<int> dragX_;                // where a drag began
    std::optional<std::int64_t> dragEndMs_;   // the view's end then
    std::atomic<bool> updateQueued_{false};

    // Written on the worker thread as each cycle ends, so that a window
    // kept busy (a run in the main window) loses no line; a new file is
    // written on the window's thread without holding up the cycles.
    SeriesHistory history_;
    // Every cycle also goes to the state folder (SeriesKeeping), on the
    // worker thread; made before the cycles start, gone after they stop.
    std::unique_ptr<SeriesKeeping> keeping_;
    std::optional<std::string> keepingFailure_;  // the window's thread
    // The makers of the MACs an address conflict names, looked up once each
    // (the window's thread).
    std::string MakerOfMac(const std::array<std::uint8_t, 6>& mac) const;
    mutable std::map<std::uint32_t, std::string> makers_;
};

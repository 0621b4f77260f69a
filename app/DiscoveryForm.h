// The window "Geräte suchen": the search for controllers on the PC's own
// networks, on a worker thread, with its progress and the devices found.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Discovery.h"
#include "vcl.h"

class TForm1;

class TDiscoveryForm : public TForm {
  public:
    // main: where a chosen address goes. Starts the search at once.
    explicit TDiscoveryForm(TForm1& main);
    ~TDiscoveryForm() override;

    TLabel StatusLabel;      // what is asked now; at the end, how many were asked
    TProgressBar Progress;   // hosts asked out of all
    TButton CancelButton;    // "Abbrechen", then "Neu suchen"
    TListView ResultList;    // one row per responder
    TLabel SummaryLabel;     // dropped datagrams, refused sends, problems
    TButton WatchAllButton;  // "Alle Controller beobachten"
    TPopupMenu PopupMenu1;   // "Dauertest…", "Beobachten", "Liste kopieren"

    void CancelButtonClick();
    // The chosen row's address into the main window, which comes to the front.
    void ResultListActivate();
    void ContinuousTestClick();
    void CopyListClick();
    // Every controller found, or the chosen row's device, into the
    // overview, which opens.
    void WatchAllClick();
    void WatchClick();

    // The list as text: a header line, then one tab-separated line per row.
    std::string ListText() const;
    // From the start until the window has shown the search's end.
    bool Searching() const { return searching_; }
    const std::vector<discovery::Responder>& Responders() const { return responders_; }
    // The last search's result, once it has ended.
    const std::optional<discovery::Result>& LastResult() const { return result_; }

  private:
    void StartDiscovery();
    void LayOut();
    void ShowNews();  // on the window's thread
    void ShowRows();
    void ShowEnd(const discovery::Result& result);
    std::optional<std::string> ChosenAddress() const;

    TForm1& main_;
    std::unique_ptr<discovery::Discovery> discovery_;
    std::vector<discovery::Responder> responders_;  // as listed, sorted
    std::optional<discovery::Result> result_;
    bool searching_ = false;

    // Handed over from the worker.
    std::mutex newsMutex_;
    std::optional<discovery::Progress> progress_;  // guarded by newsMutex_
    std::vector<discovery::Responder> found_;      // guarded by newsMutex_
    std::optional<discovery::Result> finished_;    // guarded by newsMutex_
    std::uint64_t search_ = 0;  // guarded by newsMutex_: the search the news is of
    std::atomic<bool> newsQueued_{false};
};

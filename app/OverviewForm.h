// The window "Übersicht": the devices of a machine line watched side by
// side, one row each (state, losses and round trips of the last ten
// minutes, outages, a small chart), the alarm when one fails, and the list
// kept in the user's settings.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Alarm.h"
#include "DeviceList.h"
#include "KeepingWriter.h"
#include "Watcher.h"
#include "vcl.h"

class TContinuousTestForm;

// The list's columns, in their order.
enum class OverviewColumn : std::uint8_t {
    Name,
    Address,
    Echo,
    Controller,
    Alarm,
    Since,
    EchoLoss,
    ControllerLoss,
    ControllerMean,
    Outages,
    LastOutage,
    History,
};
inline constexpr std::size_t kOverviewColumns = 12;

class TOverviewForm : public TForm {
  public:
    // watcher: runs the cycles of the window's devices; it outlives the
    // window. The list comes from the settings and is watched at once.
    explicit TOverviewForm(Watcher& watcher);
    ~TOverviewForm() override;

    TLabel NameLabel;
    TEdit NameEdit;
    TLabel AddressLabel;
    TEdit AddressEdit;
    TButton AddButton;     // "Hinzufügen"
    TButton RenameButton;  // "Umbenennen": the chosen row takes the name typed
    TButton RemoveButton;  // "Entfernen"
    TButton PasteButton;   // "Einfügen": lines from the clipboard
    TButton ImportButton;  // "Liste importieren…"
    TButton ExportButton;  // "Liste exportieren…"
    TLabel SortLabel;
    TComboBox SortBox;        // "Reihenfolge der Liste", then the columns
    TCheckBox WorstFirstBox;  // "Ausfälle zuerst"
    TLabel AlarmLabel;
    TComboBox AlarmBox;  // "2 Verluste" to "10 Verluste" in a row
    TCheckBox SlowBox;   // "über"
    TEdit SlowEdit;      // ms
    TLabel SlowUnitLabel;
    TCheckBox SoundBox;  // "Ton"
    TListView DeviceList;
    TLabel EventsLabel;
    TMemo EventMemo;
    TButton CopyEventsButton;  // "Kopieren"
    TPopupMenu PopupMenu1;

    void AddClick();
    void RenameClick();
    void RemoveClick();
    void PasteClick();
    void ImportClick();
    void ExportClick();
    void CopyEventsClick();
    // The chosen row's Dauertest: its window (the one already open, brought
    // to the front), sharing the row's series; null without a chosen row.
    TContinuousTestForm* OpenContinuousTest();

    // Lines as pasted: the new devices join the list and are watched; the
    // lines that added nothing are shown with their reasons.
    void AddLines(const std::string& text);
    // Devices found elsewhere (the search): those not listed yet join the
    // list and are watched; the others are passed over without a word.
    void AddDevices(const std::vector<WatchedDevice>& devices);

    // The devices in the user's order.
    std::vector<WatchedDevice> Devices() const;
    // The device of a row as shown now (sorted); none for no row.
    std::optional<WatchedDevice> DeviceAt(int row) const;
    // The event list as copied: one line each, oldest first.
    std::string EventText() const;
    // Whether cycles have ended that the window has not shown yet.
    bool UpdatePending() const { return cyclesQueued_; }
    // Whether an alarm of the device's stands now.
    bool Alarmed(const std::string& address) const;

    // Where the list is kept: the settings folder's list file.
    static std::string ListPath();
    // Where the event list is kept: a file in the state folder, beside the
    // devices' kept Verläufe; empty without a state folder.
    static std::string EventsPath();
    // Waits until every cycle and event so far is in its file.
    void FlushKept();

  private:
    struct Entry {
        WatchedDevice device;
        DeviceId id = 0;
        DeviceAlarm alarm;
    };
    struct Cycle {
        DeviceId id = 0;
        Sample sample;
        std::int64_t wallMs = 0;
    };
    // A row's texts and what it sorts by.
    struct RowFacts {
        std::vector<std::string> texts;
        std::vector<TListCellDrawing> drawings;  // the lamps and the chart
        double echoLoss = 0;
        double controllerLoss = 0;
        double controllerMean = -1;  // -1: nothing answered
        std::uint64_t outages = 0;
        std::int64_t sinceWallMs = 0;
        std::int64_t lastOutageWallMs = 0;
        int echoState = 0;  // Reachability
        int controllerState = 0;
    };

    void LayOut();
    // Stops watching: no cycle reaches the window after it.
    void Release();
    void Watch(const WatchedDevice& device);
    // The event lines kept by the last run, shown again.
    void RestoreEvents(const std::string& path);
    // The files the last run left: each listed device goes on with its own,
    // the others are ended.
    void EndLeftFiles();
    void KeepingFailed(const std::string& sentence);  // the window's thread
    void Save() const;
    // The lines' new devices into the list, watched; the lines that added
    // nothing.
    std::vector<DeviceLineProblem> TakeLines(const std::string& text);
    void ShowProblems(const std::vector<DeviceLineProblem>& problems, bool single);
    void ShowRows();
    RowFacts FactsOf(const Entry& entry) const;
    void CycleEnded(DeviceId id, const CycleRecord& cycle);  // the watcher's thread
    void ShowCycles();                                       // the window's thread
    // ShowCycles now, or when the pause after the last one is over.
    void ShowCyclesWhenDue();
    void AddEvent(const std::string& line);
    // The memo with the lines added since it was last set.
    void ShowEvents();
    // A header clicked: sorted by its column, the same one again reverses.
    void ColumnClicked(int column);
    // The name typed in the row's cell, kept; none: the edit given up.
    void NameEdited(int row, const std::optional<std::string>& text);
    AlarmRule Rule() const;
    void RuleChanged();
    Entry* EntryAtRow(int row);

    Watcher& watcher_;
    std::vector<Entry> entries_;      // the user's order
    std::vector<std::size_t> shown_;  // row → entry
    std::vector<std::string> events_;
    bool released_ = false;
    // The devices' files and the events' file; null once released. Read
    // by the watcher's thread under cyclesMutex_.
    std::unique_ptr<KeepingWriter> keeping_;
    std::vector<UnfinishedFile> leftFiles_;  // the last run's, not taken yet
    bool memoryOnlyShown_ = false;           // the sentence is in the event list
    bool sortReversed_ = false;              // the sort's column the other way round

    std::mutex cyclesMutex_;
    std::vector<Cycle> cycles_;  // guarded by cyclesMutex_
    std::atomic<bool> cyclesQueued_{false};
    TTimer refreshTimer_;          // the pause's end
    std::size_t eventsShown_ = 0;  // lines in the memo
    std::chrono::steady_clock::time_point nextShow_;
};

// The continuous test ("Dauertest") without a window: cycles of one ICMP
// echo and one controller query to the same address, sent together, on a
// worker thread of its own (Start/Pause/Resume/Stop) or on the caller's
// thread (RunCycles, for a console program), into a Series.
//
// A cycle. The echo runs on a thread beside the query; both wait up to their
// wait (1000 ms each) at the same time, so a silent device costs one wait per
// cycle, not two. Where the route to the device leads through a gateway, one
// more echo goes to that gateway (and nowhere else) on a thread of its own,
// with the same wait at the same time.
//
// The PC's side of the way. After each cycle's probes the test reads the
// path snapshot (path_watch.h) into the series, whose changes become its
// events; the cycle's record carries those recorded since the cycle before.
// While cycles run, a change listener reads and observes a snapshot whenever
// the system reports a change, so that a change between cycles is caught.
// The gateway a cycle's echo goes to is the last snapshot's. A cycle starts one interval after the
// previous one was due, or as soon as the previous one ends where that is later: cycles never
// overlap. The verdicts are the single run's: only the device answers for
// the device (strangers' datagrams are dropped and counted), a reply is "!"
// and at least four more bytes, a router's ICMP error is a lost echo.
//
// Late replies. Each cycle sends its query from a fresh datagram socket and
// keeps the previous cycle's socket open until its own end: whatever the
// device sends there is a late reply to the previous query. It is dropped and
// counted (Sample::lateReplies); when the cycle got no reply of its own, its
// key is late_dropped. A late reply is never credited to a later query.
//
// Gaps. When a cycle starts more than two intervals after it was due (one
// interval after the last was due, or when the last one's waits ended where
// that is later: whatever held it up beyond that, the handler, a lock, a PC
// that hung, counts), the wall clock jumped, or the cycles were paused, the
// sample records a gap ("keine Messung") before it instead of counting the
// time as an outage (CycleClock.h).
//
// Threads. The owner's thread (the one that made the test) calls Start,
// Pause, Resume, Stop, RunCycles, SetOnCycle and the destructor; any thread
// may call State, Interval, SetInterval and ReadSeries. The cycles run on the
// worker (or on RunCycles' caller), which alone touches the sockets, the
// cycle clock and the cycles' count while they run (Start and RunCycles set
// them up before), and appends to the series under its lock; the change
// listener's thread observes snapshots under that lock too. Stop and Pause break off a cycle in
// its wait within about 50 ms: the reply and the echo's end are awaited in short slices. A
// broken-off cycle is not recorded. An echo already sent cannot be interrupted (the system's echo
// call waits its full wait): it runs on to its own end on a thread of its
// own, which the process, not the test, owns and which touches nothing of
// the test, so neither Stop nor the destructor waits for it; the process
// waits for the last ones at its exit (WaitForEchoesOnTheirWay). The handler
// of finished cycles runs on the worker (RunCycles: on the caller's) after
// the cycle is in the series; a window hands it over to its own thread. The
// handler may call ReadSeries, Stop and Pause; it must not call Start,
// RunCycles or the destructor. The time it takes delays the next cycle, so it
// writes nothing under a lock that another thread holds for long
// (SeriesHistory).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "ControllerQuery.h"
#include "CycleClock.h"
#include "CycleVerdict.h"
#include "IdUDPClient.h"
#include "NetChecks.h"
#include "Series.h"
#include "SeriesFileReader.h"
#include "TestRun.h"

// The intervals the window offers; any interval from kShortestInterval on
// is taken.
inline constexpr std::array<std::chrono::milliseconds, 5> kSeriesIntervals{
    std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
    std::chrono::milliseconds(2000), std::chrono::milliseconds(5000),
    std::chrono::milliseconds(10000)};
inline constexpr std::chrono::milliseconds kDefaultSeriesInterval{1000};
inline constexpr std::chrono::milliseconds kShortestSeriesInterval{50};

struct ContinuousSettings {
    std::string address;  // dotted decimal, as typed; read as IsValidIP reads it
    int port = kControllerPort;
    std::chrono::milliseconds interval = kDefaultSeriesInterval;
    unsigned echoWaitMs = kEchoWaitMs;
    int controllerWaitMs = kControllerWaitMs;
    SeriesLimits limits;
};

enum class RunState { Stopped, Running, Paused };

class ContinuousTest {
  public:
    using CycleHandler = std::function<void(const CycleRecord&)>;

    // Raises std::invalid_argument (German text) when the address is none
    // or the port outside 1 to 65535, and what the datagram client raises
    // when it cannot be made.
    explicit ContinuousTest(ContinuousSettings settings);
    // Stops (as Stop); an echo still on its way runs on to its end without
    // the test.
    ~ContinuousTest();
    ContinuousTest(const ContinuousTest&) = delete;
    ContinuousTest& operator=(const ContinuousTest&) = delete;

    // Called with every finished cycle. Set it while stopped.
    void SetOnCycle(CycleHandler handler);
    // Called with every path snapshot the series observes and its time on
    // the series' timeline, under the series' lock, on the cycles' thread or
    // the change listener's. Set it while stopped; keep it short.
    using PathHandler = std::function<void(const os::PathSnapshot&, std::int64_t timeMs)>;
    void SetOnPathSnapshot(PathHandler handler);
    // From the next cycle on (clamped to kShortestSeriesInterval).
    void SetInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds Interval() const;

    // Begins a new series on the worker thread (a running one is stopped
    // first); its first cycle starts at once.
    void Start();
    // As Start, but the series goes on from a saved Verlauf (RebuildSeries)
    // at the file's interval: its timeline and the cycles' numbers continue,
    // and the first cycle follows a gap (Gap::Unknown: nobody knows why
    // nothing was measured meanwhile). A file without rows starts anew.
    void StartContinuing(const SeriesFile& file);
    // Stops the cycles until Resume; the series keeps going, with a gap.
    // A cycle that was just ending may still be reported.
    void Pause();
    void Resume();
    // Ends the series; returns within about 50 ms, after which no handler
    // call comes. The series stays readable.
    void Stop();
    RunState State() const;

    // A new series of count cycles on the caller's thread, for a console
    // program; returns the cycles done: fewer when Stop (from another thread
    // or the handler) ended it. Raises std::logic_error while Start's worker
    // runs.
    std::uint64_t RunCycles(std::uint64_t count);
    std::uint64_t RunCycles(std::uint64_t count, std::chrono::milliseconds interval);

    // Reads the series under its lock (the worker appends to it). Keep it
    // short: the next cycle waits for it.
    void ReadSeries(const std::function<void(const Series&)>& read) const;

    const ContinuousSettings& Settings() const { return settings_; }

    // Waits for every echo that broken-off cycles of any test in this process
    // left running. The process does so at its exit; a test calls it before
    // it changes what the echo reads.
    static void WaitForEchoesOnTheirWay();

    // An echo's outcome, from its own thread.
    using EchoOutput = ::EchoOutput;

  private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t Loop(std::uint64_t limit);
    // One cycle; false when Stop or Pause broke it off. ended: when its
    // waits were over.
    bool RunCycle(CycleClock::Steady planned, bool paused, CycleRecord& record,
                  Clock::time_point& ended);
    bool Query(QueryOutput& output);
    void DrainPrevious(QueryOutput& output);
    void CloseSockets();
    void BeginSeries();
    // An echo to destination on a thread of its own; none without a thread.
    std::future<EchoOutput> StartEcho(os::IPAddr destination) const;
    // The gateway of the last snapshot's route; 0 without one.
    std::uint32_t GatewayOnTheWay();
    // Reads a snapshot into the series at timeMs; seriesMutex_ held.
    void ObservePathLocked(std::int64_t timeMs);
    // The change listener's: a snapshot at the timeline's now.
    void ObservePathChange();
    // The series' events recorded since the last call; seriesMutex_ held.
    std::vector<PathEvent> TakeNewPathEventsLocked();

    // Set in the constructor, read by any thread.
    ContinuousSettings settings_;
    os::IPAddr destination_ = 0;
    // Set by the owner's thread while no cycles run; called by the thread
    // running them.
    CycleHandler onCycle_;
    PathHandler onPath_;
    std::atomic<long long> intervalMs_;  // any thread

    // The owner's thread asks, the worker reads; state_ is read by any thread.
    mutable std::mutex controlMutex_;
    std::condition_variable control_;
    bool stopRequested_ = false;            // guarded by controlMutex_
    bool pauseRequested_ = false;           // guarded by controlMutex_
    RunState state_ = RunState::Stopped;    // guarded by controlMutex_
    std::atomic<bool> interrupted_{false};  // Stop or Pause asked; read in the waits
    // Started, joined and replaced by the owner's thread only (Start, Stop,
    // RunCycles, the destructor); Stop from the handler leaves it to them.
    std::thread worker_;

    // The cycles' thread appends, any thread reads (ReadSeries).
    mutable std::mutex seriesMutex_;
    Series series_;  // guarded by seriesMutex_
    // The series' events handed to a cycle's record so far; guarded by seriesMutex_.
    std::uint64_t pathEventsTaken_ = 0;

    // The thread running the cycles (the worker, or RunCycles' caller) and,
    // while no cycles run, BeginSeries on the owner's thread.
    CycleClock clock_;
    bool firstCycle_ = true;
    bool continuing_ = false;  // the first cycle goes on from a rebuilt series
    std::uint64_t number_ = 0;
    std::array<TIdUDPClient, 2> clients_;
    std::size_t turn_ = 0;  // clients_[turn_] sends this cycle's query
};

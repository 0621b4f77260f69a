// The search for controllers ("Geräte suchen") without a window: every host
// of the PC's subnets (or of the networks given) is asked once with the
// controller query, paced, from one socket; then the limited broadcast goes
// out once through each interface; replies are classed, the neighbour table
// adds the hosts that answered ARP but not the query, and the MACs.
//
// Its parts: the subnets and the plan (Subnets.h), the pace (Pace.h), the
// judgement of replies (Judge.h), the maker list (Makers.h) and one run of
// the search (Sweep.h).
//
// Threads. Start() runs the search on a worker thread of its own; the
// handlers run there, and a window hands their news to its own thread.
// Cancel() makes the worker stop within about 20 ms, keeping what was
// found; the result then says so. Run() does the same on the caller's
// thread, for a console program.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "Judge.h"
#include "Makers.h"
#include "Pace.h"
#include "Subnets.h"
#include "Sweep.h"

namespace discovery {

class Discovery {
  public:
    using ProgressHandler = Sweep::ProgressHandler;
    using ResponderHandler = Sweep::ResponderHandler;
    using FinishedHandler = std::function<void(const Result&)>;

    explicit Discovery(Settings settings);
    // Cancels and waits for the worker.
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Set before Start or Run. Progress comes at most every 50 ms and at
    // each new subnet; a responder as soon as its reply came (no_service
    // and MACs only at the end); finished once, with the sorted result.
    void SetOnProgress(ProgressHandler handler);
    void SetOnResponder(ResponderHandler handler);
    void SetOnFinished(FinishedHandler handler);

    // On a worker thread of its own; once per object.
    void Start();
    // Stops the search within about 20 ms (from any thread, a handler too);
    // what was found is kept.
    void Cancel();
    // True from Start() until the finished handler has returned.
    bool Running() const;
    // Waits for the worker (not from a handler).
    void Wait();
    // On the caller's thread; once per object.
    Result Run();
    // What was found so far, sorted.
    Result Snapshot() const;

  private:
    void Work();
    Settings settings_;
    ProgressHandler onProgress_;
    ResponderHandler onResponder_;
    FinishedHandler onFinished_;
    std::atomic<bool> running_{false};
    SweepShared shared_;
    std::thread worker_;
};

}  // namespace discovery

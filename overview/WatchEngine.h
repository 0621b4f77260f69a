// The engine behind the overview: the Dauertest's cycles (CycleVerdict.h,
// CycleClock.h) for many devices at once, on one or two threads whatever
// their number.
//
// Threads. The scheduler sends each device's echo and controller query
// together when its cycle is due, waits on every device's query sockets at
// once (one wait for all of them), reads what came, and finishes each cycle
// once both probes are answered or their waits (1000 ms each from their
// send) are over: it appends the sample to the device's series and calls the
// handler. Where the system lets one wait hold the echoes' socket too
// (Linux), the scheduler reads their answers in the same wait; elsewhere an
// echo reader thread waits on them (EchoBatch) and hands each answer, with
// the moment it was read, to the scheduler. They start with the first Add;
// Stop and the destructor end them within about 50 ms.
//
// Spreading. Each device has a phase, a fraction of the interval: the new
// one takes the middle of the widest gap between the phases of those already
// watched, so 200 devices at 1 s send some 4 ms apart, never in one burst.
// Its first cycle is due at the next moment of its phase; each next one an
// interval after the last was due, or when the last ended where that is
// later (CycleClock::NextDue: cycles of one device never overlap). Sends and
// the ends of waits due within 10 ms of each other share one wake-up, so a
// cycle may start up to 10 ms after it was due; its times stay its own. A cycle
// that starts more than two intervals after it was due follows a gap
// ("keine Messung"). After the scheduler was held up (a busy PC), the cycles
// due meanwhile go out at most five within 10 ms, not in one burst.
//
// Late replies. As in the Dauertest, each cycle sends its query from a
// fresh socket and keeps the previous cycle's open until its own end: what
// the device sends there is late, dropped and counted, never credited.
// Whatever comes on the last socket between two cycles counts in the next
// one, as the Dauertest finds it there. Datagrams from anyone but the device
// at its port are strangers: dropped and counted.
//
// Not measured here, unlike the Dauertest: the gateway's echo and the PC's
// side of the way; each device's series holds only its own probes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContinuousTest.h"
#include "Watcher.h"
#include "echo_batch.h"

struct WatchSettings {
    int port = kControllerPort;
    std::chrono::milliseconds interval = kDefaultSeriesInterval;
    unsigned echoWaitMs = kEchoWaitMs;
    int controllerWaitMs = kControllerWaitMs;
    SeriesLimits limits;
};

class WatchEngine : public Watcher {
  public:
    using Clock = std::chrono::steady_clock;

    explicit WatchEngine(WatchSettings settings = {});
    ~WatchEngine() override;
    WatchEngine(const WatchEngine&) = delete;
    WatchEngine& operator=(const WatchEngine&) = delete;

    DeviceId Add(const std::string& address) override;
    DeviceId Continue(const std::string& address, const SeriesFile& file) override;
    void Remove(DeviceId device) override;
    void SetInterval(std::chrono::milliseconds interval) override;
    std::chrono::milliseconds Interval() const override;
    void SetOnCycle(CycleHandler handler) override;
    void ReadSeries(DeviceId device, const std::function<void(const Series&)>& read) const override;

    // Ends the cycles (one in its wait is not recorded); the series stay
    // readable, and no handler call comes after it returns. The owner's
    // thread only, never from the handler.
    void Stop();

    // For measurements: called on the scheduler with each cycle's probes as
    // they go out, when the cycle was due and when they went out. Set it
    // before the first Add.
    using SendHandler =
        std::function<void(DeviceId, Clock::time_point due, Clock::time_point sent)>;
    void SetOnSend(SendHandler handler);

    struct Device;

  private:
    DeviceId AddDevice(const std::string& address, const SeriesFile* file);
    void Schedule();
    void ReadEchoes();
    // Echo answers for the scheduler to take, from either of its sources.
    void KeepArrivals(std::vector<os::EchoArrival> arrivals);
    void StartThreads();

    const WatchSettings settings_;
    std::atomic<long long> intervalMs_;
    CycleHandler onCycle_;  // set before the first Add
    SendHandler onSend_;    // the same

    // Any thread adds, removes and reads; the scheduler copies the list
    // whenever its generation changed.
    mutable std::mutex devicesMutex_;
    std::map<DeviceId, std::shared_ptr<Device>> devices_;  // guarded by devicesMutex_
    std::uint64_t generation_ = 0;                         // guarded by devicesMutex_
    DeviceId lastId_ = 0;                                  // guarded by devicesMutex_
    Clock::time_point origin_;  // phases count from here; guarded by devicesMutex_

    std::unique_ptr<os::EchoBatch> echoes_;  // made with the threads
    // The echo reader's answers, by ticket, until the scheduler takes them.
    std::mutex arrivedMutex_;
    std::map<os::EchoTicket, os::EchoArrival> arrived_;  // guarded by arrivedMutex_

    std::atomic<bool> stopping_{false};
    std::thread scheduler_;
    std::thread echoReader_;
};

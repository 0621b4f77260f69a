// What the overview window needs of the engine that watches its devices:
// devices added and removed while it runs, each one's cycles recorded in a
// series of its own by the Dauertest's rules, and a call per finished cycle.
// WatchEngine is the real one; a window test may hand its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Series.h"
#include "SeriesFileReader.h"
#include "SeriesSample.h"

using DeviceId = std::uint64_t;

class Watcher {
  public:
    virtual ~Watcher() = default;

    // Starts watching address (dotted decimal) with the next round of
    // cycles; raises std::invalid_argument with the user's sentence when it
    // is no address. The same address twice is two devices: the list keeps
    // it once (ParseDeviceLines).
    virtual DeviceId Add(const std::string& address) = 0;
    // As Add, but the device's series goes on from a kept Verlauf
    // (RebuildSeries): its timeline and the cycles' numbers continue, and
    // its first cycle follows a gap (Gap::Unknown). The watcher's interval
    // stays. A file without rows starts anew.
    virtual DeviceId Continue(const std::string& address, const SeriesFile& file) = 0;
    // Stops watching; its series is gone. Unknown ids are ignored.
    virtual void Remove(DeviceId device) = 0;

    // From each device's next cycle on.
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
    virtual std::chrono::milliseconds Interval() const = 0;

    // Called on one of the engine's threads after a device's cycle is in
    // its series; set it before the first Add. Keep it short.
    using CycleHandler = std::function<void(DeviceId, const CycleRecord&)>;
    virtual void SetOnCycle(CycleHandler handler) = 0;

    // Reads one device's series under its lock; nothing for an unknown id.
    virtual void ReadSeries(DeviceId device,
                            const std::function<void(const Series&)>& read) const = 0;
};

// A stand-in for the overview's engine until that one is in the program:
// one ContinuousTest per device, each on a thread of its own. Fine for a
// handful of devices; the engine shares its sockets and threads among them.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ContinuousTest.h"
#include "Watcher.h"

class ContinuousTestWatcher final : public Watcher {
  public:
    explicit ContinuousTestWatcher(int port = kControllerPort) : port_(port) {}
    ~ContinuousTestWatcher() override;

    DeviceId Add(const std::string& address) override;
    void Remove(DeviceId device) override;
    void SetInterval(std::chrono::milliseconds interval) override;
    std::chrono::milliseconds Interval() const override;
    void SetOnCycle(CycleHandler handler) override;
    void ReadSeries(DeviceId device, const std::function<void(const Series&)>& read) const override;

  private:
    int port_;
    std::chrono::milliseconds interval_ = kDefaultSeriesInterval;
    DeviceId next_ = 1;
    std::map<DeviceId, std::unique_ptr<ContinuousTest>> tests_;  // the window's thread
    // The tests' threads read the handler while the window's thread sets it.
    mutable std::mutex handlerMutex_;
    std::shared_ptr<const CycleHandler> handler_;
};

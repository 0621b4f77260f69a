/*
 * Runs one ContinuousTest per added address, keyed by DeviceId, all with the watcher's port and
 * interval. Every test's cycles go to one shared handler, tagged with the device. The handler
 * lives in a shared_ptr swapped under handlerMutex_, so SetOnCycle can replace it while workers
 * run.
 */
#include "ContinuousTestWatcher.h"

#include <utility>

ContinuousTestWatcher::~ContinuousTestWatcher() {
    // Each test's cycles end before the handler and the map go.
    for (auto& [device, test] : tests_) test->Stop();
}

DeviceId ContinuousTestWatcher::Add(const std::string& address) {
    ContinuousSettings settings;
    settings.address = address;
    settings.port = port_;
    settings.interval = interval_;
    auto test = std::make_unique<ContinuousTest>(settings);
    // Ids count up from next_ and are not handed out again after Remove.
    const DeviceId device = next_++;
    test->SetOnCycle([this, device](const CycleRecord& cycle) {
        // Copying the pointer under the lock and calling it outside keeps a handler alive through
        // its call even when SetOnCycle replaces it, and no worker holds the lock while a handler
        // runs.
        std::shared_ptr<const CycleHandler> handler;
        {
            const std::lock_guard lock(handlerMutex_);
            handler = handler_;
        }
        if (handler && *handler) (*handler)(device, cycle);
    });
    test->Start();
    tests_.emplace(device, std::move(test));
    return device;
}

void ContinuousTestWatcher::Remove(DeviceId device) {
    const auto found = tests_.find(device);
    if (found == tests_.end()) return;
    found->second->Stop();
    tests_.erase(found);
}

void ContinuousTestWatcher::SetInterval(std::chrono::milliseconds interval) {
    interval_ = interval;
    for (auto& [device, test] : tests_) test->SetInterval(interval);
}

std::chrono::milliseconds ContinuousTestWatcher::Interval() const {
    return interval_;
}

void ContinuousTestWatcher::SetOnCycle(CycleHandler handler) {
    auto shared = std::make_shared<const CycleHandler>(std::move(handler));
    const std::lock_guard lock(handlerMutex_);
    handler_ = std::move(shared);
}

void ContinuousTestWatcher::ReadSeries(DeviceId device,
                                       const std::function<void(const Series&)>& read) const {
    const auto found = tests_.find(device);
    if (found != tests_.end()) found->second->ReadSeries(read);
}

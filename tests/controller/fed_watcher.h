// A watcher whose devices have cycles only when the test hands them over,
// so a window's figures, alarms and order can be checked cycle by cycle; it
// sends nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Series.h"
#include "Watcher.h"

namespace controller_test {

// 08:28:50 on 13 December 2026, UTC.
inline constexpr std::int64_t kStartWallMs = 1'796'027'330'000;

// Cycles only when the test hands them over, one a second from 08:28:50,
// on the window's thread.
class FedWatcher final : public Watcher {
  public:
    DeviceId Add(const std::string& address) override {
        const DeviceId id = next_++;
        Device& device = devices_[id];
        device.address = address;
        device.series.Begin(kStartWallMs, interval_);
        return id;
    }
    // The series read back; its cycles go on a minute after the last, as
    // after a restart.
    DeviceId Continue(const std::string& address, const SeriesFile& file) override {
        const DeviceId id = Add(address);
        Device& device = devices_[id];
        if (file.rows.empty()) return id;
        RebuildSeries(file, device.series);
        device.cycles = device.series.Cycles();
        device.nextTimeMs = device.series.LastEndMs() + 60'000;
        device.continuing = true;
        ++continued_;
        return id;
    }
    // How many devices went on from a series read back.
    int Continued() const { return continued_; }
    void Remove(DeviceId device) override { devices_.erase(device); }
    void SetInterval(std::chrono::milliseconds interval) override { interval_ = interval; }
    std::chrono::milliseconds Interval() const override { return interval_; }
    void SetOnCycle(CycleHandler handler) override { handler_ = std::move(handler); }
    void ReadSeries(DeviceId device,
                    const std::function<void(const Series&)>& read) const override {
        if (const auto found = devices_.find(device); found != devices_.end())
            read(found->second.series);
    }

    // The device's next cycles: 'o' both answered (controller in ms), 'e'
    // only the echo lost, 'c' only the controller lost, 'x' both lost.
    void Feed(const std::string& address, const std::string& cycles, float ms = 0.7F) {
        for (auto& [id, device] : devices_) {
            if (device.address != address) continue;
            for (const char result : cycles) {
                CycleRecord cycle;
                cycle.number = ++device.cycles;
                cycle.sample.timeMs = device.nextTimeMs;
                device.nextTimeMs += 1000;
                if (device.continuing) cycle.sample.gapBefore = Gap::Unknown;
                device.continuing = false;
                cycle.wallMs = device.series.StartWallMs() + cycle.sample.timeMs;
                cycle.endMs = cycle.sample.timeMs + 10;
                const bool echo = result == 'o' || result == 'c';
                const bool controller = result == 'o' || result == 'e';
                cycle.sample.echo = echo ? EchoKey::Replied : EchoKey::TimedOut;
                cycle.sample.echoMs = echo ? 0.2F : 0;
                cycle.sample.controller =
                    controller ? ControllerKey::Accepted : ControllerKey::NoReply;
                cycle.sample.controllerMs = controller ? ms : 0;
                device.series.Append(cycle);
                if (handler_) handler_(id, cycle);
            }
            return;
        }
        throw std::runtime_error("no device " + address);
    }
    std::vector<std::string> Addresses() const {
        std::vector<std::string> addresses;
        for (const auto& [id, device] : devices_) addresses.push_back(device.address);
        return addresses;
    }

  private:
    struct Device {
        std::string address;
        Series series;
        std::uint64_t cycles = 0;
        std::int64_t nextTimeMs = 0;
        bool continuing = false;
    };
    std::map<DeviceId, Device> devices_;
    DeviceId next_ = 1;
    int continued_ = 0;
    std::chrono::milliseconds interval_{1000};
    CycleHandler handler_;
};

}  // namespace controller_test

// The overview's engine against simulators on loopback addresses: the real
// datagram client for the queries, the echo from the fake system (whose
// silent destinations never answer). Bounds on times are generous: they
// tell a prompt stop from a wait, not how fast anything is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "WatchEngine.h"
#include "device.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "harness.h"

namespace controller_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The cycles the handler was given, per device.
class Cycles {
  public:
    Watcher::CycleHandler Handler() {
        return [this](DeviceId device, const CycleRecord& cycle) {
            const std::lock_guard lock(mutex_);
            cycles_[device].push_back(cycle);
            changed_.notify_all();
        };
    }
    // Waits until every one of devices has had count cycles.
    bool WaitFor(const std::vector<DeviceId>& devices, std::size_t count,
                 std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::all_of(devices.begin(), devices.end(),
                               [&](DeviceId device) { return cycles_[device].size() >= count; });
        });
    }
    std::vector<CycleRecord> Of(DeviceId device) {
        const std::lock_guard lock(mutex_);
        return cycles_[device];
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<DeviceId, std::vector<CycleRecord>> cycles_;
};

class WatchEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { os::fake::Reset(); }
    void TearDown() override { os::fake::Reset(); }
};

// ---- Several devices at once ---------------------------------------------------

struct WatchedCase {
    const char* name;
    std::vector<std::string> options;  // the simulator's; none: nothing listens
    bool simulator;
    bool echoAnswers;
    // Every cycle's key; from the second on, where a late reply of the
    // previous one came instead of a reply of its own.
    ControllerKey key;
    ControllerKey laterKey;
};

const WatchedCase kWatched[] = {
    {"answers", {}, true, true, ControllerKey::Accepted, ControllerKey::Accepted},
    {"silent", {"--silent"}, true, false, ControllerKey::NoReply, ControllerKey::NoReply},
    {"answers late",
     {"--delay", "1300"},
     true,
     true,
     ControllerKey::NoReply,
     ControllerKey::LateDropped},
    {"nothing listens", {}, false, false, ControllerKey::Failed, ControllerKey::Failed},
    {"answers something else",
     {"--reply", "3F41424344"},
     true,
     true,
     ControllerKey::WrongReply,
     ControllerKey::WrongReply},
};

// One engine watches every kind of device at once; each gets the Dauertest's
// verdicts in a series of its own, and a late reply is never credited.
TEST_F(WatchEngineTest, EachDeviceGetsItsOwnVerdicts) {
    if (harness::RunningUnderWine())
        GTEST_SKIP() << "Wine refuses a second bind of one port on another loopback address "
                        "(WSAEADDRINUSE)";
    // The first simulator picks a free port; the others listen on it too,
    // each on its own loopback address, as devices share the controller port.
    const auto addressOf = [](std::size_t i) { return "127.0.83." + std::to_string(10 + i); };
    std::vector<std::unique_ptr<Device>> simulators;
    int port = 0;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        if (!kWatched[i].simulator) continue;
        std::vector<std::string> options{"--address", addressOf(i)};
        if (port != 0) options.insert(options.end(), {"--port", std::to_string(port)});
        options.insert(options.end(), kWatched[i].options.begin(), kWatched[i].options.end());
        simulators.push_back(std::make_unique<Device>(options));
        port = simulators.back()->Port();
    }
    ASSERT_NE(port, 0);
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        if (!kWatched[i].echoAnswers)
            os::fake::Current().silentEchoes.insert(*os::ParseDottedDecimal(addressOf(i)));

    WatchSettings settings;
    settings.port = port;
    WatchEngine engine(settings);
    Cycles cycles;
    engine.SetOnCycle(cycles.Handler());
    std::vector<DeviceId> ids;
    for (std::size_t i = 0; i < std::size(kWatched); ++i) ids.push_back(engine.Add(addressOf(i)));
    ASSERT_TRUE(cycles.WaitFor(ids, 4, 15s));

    for (std::size_t i = 0; i < std::size(kWatched); ++i) {
        const WatchedCase& c = kWatched[i];
        SCOPED_TRACE(c.name);
        const std::vector<CycleRecord> records = cycles.Of(ids[i]);
        for (std::size_t k = 0; k < records.size(); ++k) {
            SCOPED_TRACE("cycle " + std::to_string(k + 1));
            const Sample& sample = records[k].sample;
            EXPECT_EQ(records[k].number, k + 1);
            EXPECT_EQ(sample.echo, c.echoAnswers ? EchoKey::Replied : EchoKey::TimedOut);
            EXPECT_STREQ(KeyOf(sample.controller), KeyOf(k == 0 ? c.key : c.laterKey));
            EXPECT_EQ(sample.gapBefore, Gap::None);
            EXPECT_FALSE(records[k].controller.Text.empty());
            if (c.laterKey == ControllerKey::LateDropped && k > 0) {
                EXPECT_EQ(sample.lateReplies, 1);
            }
            if (k > 0) {
                EXPECT_GE(sample.timeMs, records[k - 1].endMs) << "cycles never overlap";
            }
        }
        engine.ReadSeries(ids[i], [&](const Series& series) {
            EXPECT_GE(series.Cycles(), 4u);
            const ProbeStats controller = series.Stats(Probe::Controller);
            EXPECT_EQ(controller.answered, c.key == ControllerKey::Accepted ? controller.sent : 0u);
            EXPECT_EQ(series.Stats(Probe::Echo).answered,
                      c.echoAnswers ? series.Stats(Probe::Echo).sent : 0u);
        });
    }
}

// ---- Spreading -----------------------------------------------------------------

// Devices are due at phases spread over the interval, never all at once,
// and each is due once per interval.
TEST_F(WatchEngineTest, SpreadsTheDevicesOverTheInterval) {
    WatchSettings settings;
    settings.port = UnusedPort();
    settings.interval = 400ms;
    // Whether or not the system reports the closed port, each cycle ends
    // well within its interval.
    settings.controllerWaitMs = 100;
    WatchEngine engine(settings);
    std::mutex mutex;
    std::map<DeviceId, std::vector<Clock::time_point>> dues;
    engine.SetOnSend([&](DeviceId device, Clock::time_point due, Clock::time_point) {
        const std::lock_guard lock(mutex);
        dues[device].push_back(due);
    });
    constexpr int kDevices = 40;
    for (int i = 0; i < kDevices; ++i) engine.Add("127.0.84." + std::to_string(10 + i));
    std::this_thread::sleep_for(1500ms);
    engine.Stop();

    std::vector<Clock::duration> phases;
    Clock::time_point origin = Clock::time_point::max();
    for (const auto& [device, times] : dues) origin = std::min(origin, times.front());
    for (const auto& [device, times] : dues) {
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times[1] - times[0], Clock::duration(settings.interval))
            << "answered cycles keep their phase";
        phases.push_back((times.front() - origin) % settings.interval);
    }
    ASSERT_EQ(phases.size(), static_cast<std::size_t>(kDevices));
    std::sort(phases.begin(), phases.end());
    // 40 devices: every gap at least 1/64 of the interval (less a rounding).
    for (std::size_t i = 1; i < phases.size(); ++i)
        EXPECT_GE(phases[i] - phases[i - 1], settings.interval / 64 - 1ms) << "phase " << i;
}

// ---- While it runs ------------------------------------------------------------

TEST_F(WatchEngineTest, DevicesComeAndGoWhileItRuns) {
    if (harness::RunningUnderWine())
        GTEST_SKIP() << "Wine refuses a second bind of one port on another loopback address "
                        "(WSAEADDRINUSE)";
    Device first;
    Device second({"--address", "127.0.85.2", "--port", std::to_string(first.Port())});
    WatchSettings settings;
    settings.port = first.Port();
    settings.interval = 200ms;
    WatchEngine engine(settings);
    Cycles cycles;
    engine.SetOnCycle(cycles.Handler());
    const DeviceId one = engine.Add("127.0.0.1");
    ASSERT_TRUE(cycles.WaitFor({one}, 2, 5s));
    const DeviceId two = engine.Add("127.0.85.2");
    EXPECT_NE(one, two);
    ASSERT_TRUE(cycles.WaitFor({two}, 2, 5s));
    engine.Remove(one);
    const std::size_t seen = cycles.Of(one).size();
    bool read = false;
    engine.ReadSeries(one, [&](const Series&) { read = true; });
    EXPECT_FALSE(read) << "its series is gone";
    engine.Remove(one);  // unknown by now: ignored
    const std::size_t twoSeen = cycles.Of(two).size();
    ASSERT_TRUE(cycles.WaitFor({two}, twoSeen + 3, 5s));
    EXPECT_LE(cycles.Of(one).size(), seen + 1) << "at most the cycle that was ending";
    for (const CycleRecord& cycle : cycles.Of(two))
        EXPECT_EQ(cycle.sample.controller, ControllerKey::Accepted);
}

TEST_F(WatchEngineTest, StopsPromptlyWhileCyclesWait) {
    Device silent({"--silent"});
    os::fake::Current().silentEchoes.insert(*os::ParseDottedDecimal("127.0.0.1"));
    WatchSettings settings;
    settings.port = silent.Port();
    auto engine = std::make_unique<WatchEngine>(settings);
    Cycles cycles;
    engine->SetOnCycle(cycles.Handler());
    const DeviceId device = engine->Add("127.0.0.1");
    std::this_thread::sleep_for(300ms);  // in its first cycle's waits
    const auto before = Clock::now();
    engine.reset();
    EXPECT_LT(Clock::now() - before, 500ms);
    EXPECT_TRUE(cycles.Of(device).empty()) << "a cycle broken off is not recorded";
}

TEST_F(WatchEngineTest, RefusesWhatIsNoAddress) {
    WatchEngine engine;
    EXPECT_THROW(engine.Add("192.168.0.300"), std::invalid_argument);
    EXPECT_THROW(engine.Add(""), std::invalid_argument);
}

}  // namespace
}  // namespace controller_test

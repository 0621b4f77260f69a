// The continuous test's cycles against the simulator on loopback: the real
// datagram client for the controller query, the echo from the fake system
// (so that it can be made to wait as a silent device's does). Bounds on times
// are generous: they tell one wait from two, not how fast anything is.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ContinuousTest.h"
#include "SeriesCatalogue.h"
#include "SeriesReport.h"
#include "device.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "fake_path_watch.h"
#include "held_echo.h"

namespace controller_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ContinuousSettings SettingsFor(int port) {
    ContinuousSettings settings;
    settings.address = "127.0.0.1";
    settings.port = port;
    return settings;
}

// The echo as a silent device leaves it: no answer after the full wait.
void EchoTimesOutAfterASecond() {
    os::fake::State& system = os::fake::Current();
    system.echo = {os::EchoOutcome::TimedOut, true, {}, {}, {}, {}, {}};
    system.onEcho = [] { std::this_thread::sleep_for(1000ms); };
}

// The cycles a handler was given, from whichever thread it ran on.
class Received {
  public:
    ContinuousTest::CycleHandler Handler() {
        return [this](const CycleRecord& cycle) {
            const std::lock_guard lock(mutex_);
            cycles_.push_back(cycle);
            threads_.insert(std::this_thread::get_id());
            changed_.notify_all();
        };
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return cycles_.size() >= count; });
    }
    std::vector<CycleRecord> Cycles() {
        const std::lock_guard lock(mutex_);
        return cycles_;
    }
    std::set<std::thread::id> Threads() {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<CycleRecord> cycles_;
    std::set<std::thread::id> threads_;
};

std::uint64_t CyclesIn(const ContinuousTest& test) {
    std::uint64_t cycles = 0;
    test.ReadSeries([&](const Series& series) { cycles = series.Cycles(); });
    return cycles;
}

class ContinuousCycles : public ::testing::Test {
  protected:
    void SetUp() override { os::fake::Reset(); }
    void TearDown() override {
        // An echo a broken-off cycle left reads the fake system until its end.
        ContinuousTest::WaitForEchoesOnTheirWay();
        os::fake::Reset();
    }
};

// ---- What the device answers --------------------------------------------------

struct AnswerCase {
    const char* name;
    std::vector<std::string> options;
    ControllerKey key;
    int replyLength;
    std::string finding;  // how the controller's finding begins; {device}: its address and port
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class ContinuousAnswers : public ContinuousCycles,
                          public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ContinuousAnswers, GiveTheSingleRunsVerdictEachCycle) {
    const AnswerCase& c = GetParam();
    Device device(c.options);
    ContinuousTest test(SettingsFor(device.Port()));
    Received received;
    test.SetOnCycle(received.Handler());
    ASSERT_EQ(test.RunCycles(3, 100ms), 3u);

    const std::vector<CycleRecord> cycles = received.Cycles();
    ASSERT_EQ(cycles.size(), 3u);
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i + 1));
        const Sample& sample = cycles[i].sample;
        EXPECT_EQ(cycles[i].number, i + 1);
        EXPECT_EQ(sample.echo, EchoKey::Replied);
        EXPECT_STREQ(KeyOf(sample.controller), KeyOf(c.key));
        EXPECT_EQ(sample.replyLength, c.replyLength);
        EXPECT_EQ(sample.lateReplies, 0);
        EXPECT_EQ(sample.gapBefore, Gap::None);
        EXPECT_EQ(sample.Answered(Probe::Controller), c.key == ControllerKey::Accepted);
        if (c.key == ControllerKey::Accepted) {
            EXPECT_GT(sample.controllerMs, 0.0f);
        }
        EXPECT_FALSE(cycles[i].controller.Text.empty());
        if (i > 0) {
            EXPECT_GE(sample.timeMs, cycles[i - 1].endMs) << "cycles never overlap";
        }
    }
    std::string finding = c.finding;
    if (const auto at = finding.find("{device}"); at != std::string::npos)
        finding.replace(at, 8, "127.0.0.1:" + std::to_string(device.Port()));
    EXPECT_EQ(cycles[0].controller.Text.rfind(finding, 0), 0u) << cycles[0].controller.Text;

    test.ReadSeries([&](const Series& series) {
        EXPECT_EQ(series.Cycles(), 3u);
        const ProbeStats controller = series.Stats(Probe::Controller);
        EXPECT_EQ(controller.answered, c.key == ControllerKey::Accepted ? 3u : 0u);
        EXPECT_EQ(series.Stats(Probe::Echo).answered, 3u);
        EXPECT_EQ(series.LastFinding(Probe::Controller), cycles.back().controller);
    });
    EXPECT_EQ(test.State(), RunState::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Answers, ContinuousAnswers,
                         ::testing::Values(AnswerCase{"a controller's reply",
                                                      {},
                                                      ControllerKey::Accepted,
                                                      5,
                                                      "Antwort von {device} mit 5"},
                                           AnswerCase{"a reply too short",
                                                      {"--reply", "2141"},
                                                      ControllerKey::WrongReply,
                                                      2,
                                                      "Antwort von {device} zu kurz"},
                                           AnswerCase{"a reply without the marker",
                                                      {"--reply", "3F41424344"},
                                                      ControllerKey::WrongReply,
                                                      5,
                                                      "Keine Controller-Antwort von {device}"},
                                           AnswerCase{"no reply",
                                                      {"--silent"},
                                                      ControllerKey::NoReply,
                                                      0,
                                                      "Keine Antwort innerhalb von 1000 ms."}));

// Every cycle asks from a socket of its own, so that nothing meant for an
// earlier query can reach a later one.
TEST_F(ContinuousCycles, EachQueryComesFromAFreshSocket) {
    Device device;
    ContinuousTest test(SettingsFor(device.Port()));
    ASSERT_EQ(test.RunCycles(4, 50ms), 4u);
    ASSERT_TRUE(device.WaitForOutput("query 4 ", 5000)) << device.Output();
    const std::vector<std::string> lines = device.QueryLines();
    ASSERT_EQ(lines.size(), 4u) << device.Output();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto sender = [](const std::string& line) {
            const std::size_t from = line.find(" from ") + 6;
            return line.substr(from, line.find(": ", from) - from);
        };
        EXPECT_NE(sender(lines[i]), sender(lines[i - 1])) << lines[i - 1] << '\n' << lines[i];
    }
}

// ---- The PC's side of the way -----------------------------------------------------

std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

os::PathSnapshot Behind(std::uint32_t gateway) {
    os::PathSnapshot snapshot;
    snapshot.route = os::RouteOutcome::Found;
    snapshot.interfaceIndex = 2;
    snapshot.interfaceName = "eth0";
    snapshot.gateway = gateway;
    snapshot.linkKnown = snapshot.up = snapshot.carrier = true;
    snapshot.addresses = {{Address("127.0.0.9"), 8}};
    snapshot.neighbour = os::NeighbourState::Reachable;
    snapshot.mac = std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 1};
    return snapshot;
}

std::size_t CountOf(const std::vector<os::IPAddr>& list, os::IPAddr address) {
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), address));
}

// Behind a gateway every cycle sends one echo to it (and to nothing else
// besides the device), reads the way once after its probes, and counts the
// gateway's answers as a probe of the series; where the route has no
// gateway, or none was found, nothing goes to one.
TEST_F(ContinuousCycles, BehindAGatewayEachCycleEchoesItAndReadsTheWay) {
    Device device;
    const std::uint32_t gateway = Address("127.0.0.2");
    const std::uint32_t self = Address("127.0.0.1");
    struct WayCase {
        const char* name;
        os::PathSnapshot snapshot;
        bool echoed;
    };
    os::PathSnapshot noRoute = Behind(gateway);
    noRoute.route = os::RouteOutcome::NoRoute;
    const WayCase cases[] = {
        {"behind a gateway", Behind(gateway), true},
        {"on the link", Behind(0), false},
        {"a gateway without a route found", noRoute, false},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.name);
        os::fake::Reset();
        os::fake::ResetPathWatch();
        os::fake::CurrentPathWatch().snapshot = c.snapshot;
        ContinuousTest test(SettingsFor(device.Port()));
        Received received;
        test.SetOnCycle(received.Handler());
        ASSERT_EQ(test.RunCycles(3, 50ms), 3u);

        for (const CycleRecord& cycle : received.Cycles()) {
            EXPECT_EQ(cycle.sample.gateway, c.echoed ? EchoKey::Replied : EchoKey::NotSent);
            EXPECT_EQ(cycle.sample.echo, EchoKey::Replied);
        }
        const std::vector<os::IPAddr> sent = os::fake::Current().echoDestinations;
        EXPECT_EQ(CountOf(sent, self), 3u);
        EXPECT_EQ(CountOf(sent, gateway), c.echoed ? 3u : 0u);
        EXPECT_EQ(sent.size(), c.echoed ? 6u : 3u) << "an echo went elsewhere";
        // One read before the first cycle's probes, then one after each cycle's.
        const std::vector<std::uint32_t> reads = os::fake::CurrentPathWatch().reads;
        EXPECT_EQ(reads.size(), 4u);
        EXPECT_EQ(CountOf(reads, self), reads.size());
        test.ReadSeries([&](const Series& series) {
            EXPECT_EQ(series.Stats(Probe::Gateway).sent, c.echoed ? 3u : 0u);
            EXPECT_EQ(series.Stats(Probe::Gateway).answered, c.echoed ? 3u : 0u);
            ASSERT_TRUE(series.Path().Last().has_value());
            EXPECT_EQ(*series.Path().Last(), c.snapshot);
        });
    }
}

// A change the system reports between two cycles is read at once: the next
// cycle already knows the way has no gateway now. Each cycle's record
// carries the events recorded since the one before, so the records together
// hold the series' events, each once and in order.
TEST_F(ContinuousCycles, AChangeBetweenCyclesIsReadWhenReported) {
    Device device;
    const std::uint32_t gateway = Address("127.0.0.2");
    os::fake::ResetPathWatch();
    os::fake::CurrentPathWatch().snapshot = Behind(gateway);
    ContinuousTest test(SettingsFor(device.Port()));
    std::vector<CycleRecord> cycles;
    std::size_t readsAfterChange = 0;
    test.SetOnCycle([&](const CycleRecord& cycle) {
        cycles.push_back(cycle);
        if (cycles.size() != 1) return;
        // The carrier goes, and the route with it: no gateway any more.
        os::PathSnapshot gone = Behind(0);
        gone.route = os::RouteOutcome::NoRoute;
        gone.carrier = false;
        gone.neighbour = os::NeighbourState::None;
        gone.mac.reset();
        const std::size_t before = os::fake::CurrentPathWatch().reads.size();
        os::fake::CurrentPathWatch().snapshot = gone;
        os::fake::ReportPathChange();
        readsAfterChange = os::fake::CurrentPathWatch().reads.size() - before;
    });
    ASSERT_EQ(test.RunCycles(3, 50ms), 3u);

    ASSERT_EQ(cycles.size(), 3u);
    EXPECT_EQ(readsAfterChange, 1u) << "the report is read on the spot";
    EXPECT_EQ(cycles[0].sample.gateway, EchoKey::Replied);
    EXPECT_EQ(cycles[1].sample.gateway, EchoKey::NotSent);
    EXPECT_EQ(cycles[2].sample.gateway, EchoKey::NotSent);
    EXPECT_EQ(CountOf(os::fake::Current().echoDestinations, gateway), 1u);
    std::vector<PathEvent> carried;
    for (const CycleRecord& cycle : cycles)
        carried.insert(carried.end(), cycle.events.begin(), cycle.events.end());
    test.ReadSeries([&](const Series& series) {
        const std::deque<PathEvent>& events = series.Path().Events();
        ASSERT_EQ(carried.size(), events.size());
        for (std::size_t i = 0; i < carried.size(); ++i) {
            EXPECT_EQ(carried[i].timeMs, events[i].timeMs);
            EXPECT_EQ(carried[i].kind, events[i].kind);
            EXPECT_EQ(carried[i].text, events[i].text);
        }
        EXPECT_EQ(series.Stats(Probe::Gateway).sent, 1u);
    });
}

// ---- Timing ---------------------------------------------------------------------

// The echo and the query wait side by side: a silent device costs one wait
// per cycle, not two.
TEST_F(ContinuousCycles, ASilentDeviceCostsOneWaitPerCycle) {
    Device device({"--silent"});
    EchoTimesOutAfterASecond();
    ContinuousTest test(SettingsFor(device.Port()));
    Received received;
    test.SetOnCycle(received.Handler());
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(test.RunCycles(2, 500ms), 2u);
    const auto took = Clock::now() - start;

    const std::vector<CycleRecord> cycles = received.Cycles();
    ASSERT_EQ(cycles.size(), 2u);
    for (const CycleRecord& cycle : cycles) {
        EXPECT_EQ(cycle.sample.echo, EchoKey::TimedOut);
        EXPECT_EQ(cycle.sample.controller, ControllerKey::NoReply);
        const std::int64_t length = cycle.endMs - cycle.sample.timeMs;
        EXPECT_GE(length, 950) << "both waits run to their end";
        EXPECT_LT(length, 1700) << "the echo's wait and the query's overlap";
    }
    // The interval (0.5 s) is shorter than a cycle: the next starts when the
    // last one ends.
    EXPECT_GE(cycles[1].sample.timeMs, cycles[0].endMs);
    EXPECT_EQ(cycles[1].sample.gapBefore, Gap::None);
    EXPECT_LT(took, 3400ms);
    test.ReadSeries([](const Series& series) {
        EXPECT_EQ(series.Stats(Probe::Echo).outages, 1u);
        EXPECT_EQ(series.Stats(Probe::Controller).outages, 1u);
    });
}

// A reply that comes after the wait belongs to the query before: it is
// dropped and counted, never taken for the next query's reply.
TEST_F(ContinuousCycles, AReplyPastTheWaitIsNeverCreditedToALaterCycle) {
    Device device({"--delay", "1500"});
    ContinuousTest test(SettingsFor(device.Port()));
    Received received;
    test.SetOnCycle(received.Handler());
    ASSERT_EQ(test.RunCycles(4, 1000ms), 4u);

    std::size_t late = 0;
    for (const CycleRecord& cycle : received.Cycles()) {
        const ControllerKey key = cycle.sample.controller;
        EXPECT_TRUE(key == ControllerKey::LateDropped || key == ControllerKey::NoReply)
            << "cycle " << cycle.number << ": " << KeyOf(key) << " – " << cycle.controller.Text;
        if (key == ControllerKey::LateDropped) {
            ++late;
            EXPECT_GE(cycle.sample.lateReplies, 1);
            EXPECT_EQ(cycle.controller.Text,
                      "Keine Antwort innerhalb von 1000 ms, nur eine verspätete auf eine "
                      "frühere Anfrage.");
        }
    }
    EXPECT_GE(late, 1u) << device.Output();
    test.ReadSeries([](const Series& series) {
        EXPECT_EQ(series.Stats(Probe::Controller).answered, 0u);
        EXPECT_GE(series.LateReplies(), 1u);
    });
}

// The device's service stopped for five seconds and started again on the
// same port: one controller outage as long as the device was away, give or
// take the cycle in which each change fell; the echo (from the fake system)
// never stopped. The state then is "erreichbar" since the cycle that got the
// first reply again.
TEST_F(ContinuousCycles, ADeviceAwayFiveSecondsIsOneOutageOfFiveSeconds) {
    constexpr auto interval = 1000ms;
    std::optional<Device> device;
    device.emplace();
    const int port = device->Port();
    ContinuousTest test(SettingsFor(port));
    test.SetInterval(interval);
    Received received;
    test.SetOnCycle(received.Handler());
    test.Start();
    ASSERT_TRUE(received.WaitFor(2, 10s));

    device->Stop();
    const Clock::time_point away = Clock::now();
    std::this_thread::sleep_for(5s);
    device.reset();
    device.emplace(std::vector<std::string>{"--port", std::to_string(port)});
    const Clock::time_point back = Clock::now();
    const std::int64_t backWallMs = WallClockMs();
    const std::size_t beforeBack = received.Cycles().size();
    ASSERT_TRUE(received.WaitFor(beforeBack + 3, 10s));
    test.Stop();

    const auto awayMs = std::chrono::duration_cast<std::chrono::milliseconds>(back - away).count();
    // A cycle sends its query a moment after it starts: the bounds allow for that.
    const auto slackMs = interval.count() + 50;
    const std::vector<CycleRecord> cycles = received.Cycles();
    test.ReadSeries([&](const Series& series) {
        const ProbeStats controller = series.Stats(Probe::Controller);
        EXPECT_EQ(controller.outages, 1u);
        ASSERT_EQ(series.EndedOutages(Probe::Controller).size(), 1u);
        const Outage& outage = series.EndedOutages(Probe::Controller).front();
        EXPECT_NEAR(static_cast<double>(outage.DurationMs()), static_cast<double>(awayMs),
                    static_cast<double>(slackMs))
            << "the device was away " << awayMs << " ms";
        EXPECT_EQ(series.Stats(Probe::Echo).outages, 0u);
        EXPECT_EQ(series.Stats(Probe::Echo).lost, 0u);

        // The cycle that had the reply again, as the handler was given it.
        const auto first = std::find_if(cycles.begin(), cycles.end(), [&](const CycleRecord& c) {
            return c.sample.timeMs >= outage.endMs;
        });
        ASSERT_NE(first, cycles.end());
        EXPECT_EQ(first->sample.controller, ControllerKey::Accepted);
        EXPECT_NEAR(static_cast<double>(first->wallMs), static_cast<double>(backWallMs),
                    static_cast<double>(slackMs));
        EXPECT_EQ(controller.state, Reachability::Reachable);
        // The series' wall clock and the cycle's may differ by a millisecond.
        const auto since = [](std::int64_t wallMs) {
            return "seit " + catalogue::ClockTimeText(wallMs) + " erreichbar";
        };
        const std::string state = SeriesStateText(series, Probe::Controller);
        EXPECT_TRUE(state == since(first->wallMs) || state == since(first->wallMs - 1) ||
                    state == since(first->wallMs + 1))
            << state << ", back at " << catalogue::ClockTimeText(first->wallMs);
        EXPECT_NE(BuildSeriesReport(series, "127.0.0.1", port).find("Controller: " + state),
                  std::string::npos);
    });
}

// ---- Start, Pause, Resume, Stop ---------------------------------------------------

// Stop in the middle of both waits returns long before they would end; the
// cycle broken off is not recorded.
TEST_F(ContinuousCycles, StopInTheWaitReturnsAtOnce) {
    Device device({"--silent"});
    EchoTimesOutAfterASecond();
    ContinuousTest test(SettingsFor(device.Port()));
    Received received;
    test.SetOnCycle(received.Handler());
    test.Start();
    EXPECT_EQ(test.State(), RunState::Running);
    std::this_thread::sleep_for(300ms);
    const Clock::time_point stopping = Clock::now();
    test.Stop();
    EXPECT_LT(Clock::now() - stopping, 500ms) << "the waits would have run for 700 ms more";
    EXPECT_EQ(test.State(), RunState::Stopped);
    EXPECT_EQ(CyclesIn(test), 0u);
    EXPECT_TRUE(received.Cycles().empty());
}

// Pause breaks off the cycle in its wait; after Resume the next sample
// records the gap, and the handler ran on the worker thread throughout.
TEST_F(ContinuousCycles, PauseBreaksOffTheWaitAndResumeRecordsAGap) {
    Device device;
    // The fake system is set before the first cycle and only read after:
    // whether the echo takes a second is switched by the test.
    std::atomic<bool> slowEcho{false};
    os::fake::Current().onEcho = [&slowEcho] {
        if (slowEcho) std::this_thread::sleep_for(1000ms);
    };
    ContinuousTest test(SettingsFor(device.Port()));
    test.SetInterval(200ms);
    Received received;
    test.SetOnCycle(received.Handler());
    test.Start();
    ASSERT_TRUE(received.WaitFor(2, 10s));

    slowEcho = true;  // the next cycle is in its wait when paused
    std::this_thread::sleep_for(400ms);
    const std::size_t beforePause = received.Cycles().size();
    test.Pause();
    EXPECT_EQ(test.State(), RunState::Paused);
    std::this_thread::sleep_for(1500ms);
    EXPECT_LE(received.Cycles().size(), beforePause + 1) << "at most the cycle just ending";

    slowEcho = false;
    const std::size_t paused = received.Cycles().size();
    test.Resume();
    EXPECT_EQ(test.State(), RunState::Running);
    ASSERT_TRUE(received.WaitFor(paused + 2, 10s));
    test.Stop();

    const std::vector<CycleRecord> cycles = received.Cycles();
    EXPECT_EQ(cycles[paused].sample.gapBefore, Gap::Pause);
    EXPECT_EQ(received.Threads().count(std::this_thread::get_id()), 0u)
        << "the handler runs on the worker";
    test.ReadSeries([&](const Series& series) {
        EXPECT_EQ(series.Cycles(), cycles.size());
        EXPECT_EQ(series.GapCount(), 1u);
    });
}

// The system's echo call cannot be interrupted: a test that goes while its
// echo waits leaves the echo to end on its own, and neither Stop nor the
// destructor waits for it.
TEST_F(ContinuousCycles, GoingInTheEchosWaitLeavesTheEchoToItsEnd) {
    Device device({"--silent"});
    const std::shared_ptr<HeldEcho> echo = HeldEcho::Install();
    {
        ContinuousTest test(SettingsFor(device.Port()));
        Received received;
        test.SetOnCycle(received.Handler());
        test.Start();
        ASSERT_TRUE(echo->WaitUntilEntered());
        test.Stop();
        EXPECT_FALSE(echo->Ended()) << "Stop waited for the echo";
        test.Start();  // a new series while the last one's echo still waits
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(received.Cycles().empty());
    }
    EXPECT_FALSE(echo->Ended()) << "the destructor waited for the echo";
    echo->Release();
    ContinuousTest::WaitForEchoesOnTheirWay();
    EXPECT_TRUE(echo->Ended());
}

// A cycle is due when the last one's waits allow; one that its handler (a
// slow disk, say) held up more than two intervals beyond that follows a gap,
// and the time it was held up counts as no outage.
TEST_F(ContinuousCycles, ACycleHeldUpPastTwoIntervalsFollowsAGap) {
    Device device;
    ContinuousTest test(SettingsFor(device.Port()));
    Received received;
    const ContinuousTest::CycleHandler record = received.Handler();
    test.SetOnCycle([&record](const CycleRecord& cycle) {
        record(cycle);
        if (cycle.number == 2) std::this_thread::sleep_for(700ms);
    });
    ASSERT_EQ(test.RunCycles(4, 200ms), 4u);

    const std::vector<CycleRecord> cycles = received.Cycles();
    ASSERT_EQ(cycles.size(), 4u);
    EXPECT_EQ(cycles[1].sample.gapBefore, Gap::None);
    EXPECT_EQ(cycles[2].sample.gapBefore, Gap::Late) << "the held-up cycle was absorbed";
    EXPECT_EQ(cycles[3].sample.gapBefore, Gap::None);
    test.ReadSeries([](const Series& series) {
        EXPECT_EQ(series.GapCount(), 1u);
        ASSERT_EQ(series.Gaps().size(), 1u);
        EXPECT_EQ(series.Gaps().front().kind, Gap::Late);
        EXPECT_EQ(series.Stats(Probe::Controller).lost, 0u);
    });
}

TEST_F(ContinuousCycles, AnAddressOrPortThatIsNoneIsRefusedInGerman) {
    ContinuousSettings settings = SettingsFor(11080);
    settings.address = "192.168.1.300";
    try {
        ContinuousTest test(settings);
        FAIL() << "no address was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "Keine gültige Adresse für den Dauertest: „192.168.1.300“ (Gruppe 4: 300 "
                     "ist größer als 255).");
    }
    settings = SettingsFor(70000);
    try {
        ContinuousTest test(settings);
        FAIL() << "no port was taken";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Kein gültiger Port für den Dauertest: 70000 (1 bis 65535).");
    }
}

}  // namespace
}  // namespace controller_test

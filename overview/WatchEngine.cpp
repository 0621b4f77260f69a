#include "WatchEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <optional>
#include <queue>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "Catalogue.h"
#include "NetChecks.h"
#include "SeriesCatalogue.h"
#include "dotted_decimal.h"

namespace {

using Clock = WatchEngine::Clock;

// The longest the scheduler waits before it looks at Stop, new devices and
// echoes that came; the echo reader, the same for Stop.
constexpr std::chrono::milliseconds kSchedulerSlice{20};
constexpr std::chrono::milliseconds kEchoSlice{40};
// Datagrams read off a socket at one go; the bound keeps a flood from
// holding the others up.
constexpr int kReadsAtOnce = 64;
// After the scheduler was held up (a busy PC), the cycles due meanwhile go
// out at most this many within any window, not all at once.
constexpr std::size_t kMostSendsInWindow = 5;
constexpr std::chrono::milliseconds kSendWindow{10};
// Sends and the ends of waits that fall due close together share one
// wake-up: after a round of them the next comes this much later at the
// earliest (a wake-up costs more than the few milliseconds a cycle then
// starts late; each cycle's times stay its own). A reply read meanwhile
// still wakes the scheduler at once.
constexpr std::chrono::milliseconds kTimerTick{10};

}  // namespace

struct WatchEngine::Device {
    DeviceId id = 0;
    os::IPAddr address = 0;
    std::string text;
    double phase = 0;  // of the interval

    mutable std::mutex seriesMutex;
    Series series;  // guarded by seriesMutex

    // The scheduler's alone from here on.
    CycleClock clock;
    bool first = true;
    bool continuing = false;  // the series was read back: the first cycle goes on from it
    std::uint64_t number = 0;
    std::uint64_t timerStamp = 0;  // of its latest entry in the scheduler's heap
    std::array<TIdUDPClient, 2> clients;
    std::size_t turn = 0;  // clients[turn] sends the cycle's query
    Clock::time_point due;
    // Late replies and strangers read between two cycles, for the next one.
    std::uint64_t carriedLate = 0;
    std::uint64_t carriedStrangers = 0;

    // The cycle in its waits.
    bool inFlight = false;
    Clock::time_point planned;
    Clock::time_point started;
    std::int64_t wallMs = 0;
    os::EchoSent echo;
    std::optional<os::EchoArrival> echoAnswer;
    bool echoDone = false;
    Clock::time_point echoEnded;
    QueryOutput query;
    Clock::time_point querySent;
    bool queryDone = false;
    Clock::time_point queryEnded;

    Device(DeviceId deviceId, os::IPAddr deviceAddress, std::string deviceText, SeriesLimits limits)
        : id(deviceId), address(deviceAddress), text(std::move(deviceText)), series(limits) {}

    os::Endpoint Endpoint(int port) const { return {address, static_cast<std::uint16_t>(port)}; }
};

WatchEngine::WatchEngine(WatchSettings settings) : settings_(std::move(settings)), intervalMs_(0) {
    SetInterval(settings_.interval);
}

WatchEngine::~WatchEngine() {
    Stop();
}

void WatchEngine::SetOnCycle(CycleHandler handler) {
    onCycle_ = std::move(handler);
}

void WatchEngine::SetOnSend(SendHandler handler) {
    onSend_ = std::move(handler);
}

void WatchEngine::SetInterval(std::chrono::milliseconds interval) {
    intervalMs_ = std::max(interval, kShortestSeriesInterval).count();
}

std::chrono::milliseconds WatchEngine::Interval() const {
    return std::chrono::milliseconds(intervalMs_.load());
}

DeviceId WatchEngine::Add(const std::string& address) {
    return AddDevice(address, nullptr);
}

DeviceId WatchEngine::Continue(const std::string& address, const SeriesFile& file) {
    return AddDevice(address, &file);
}

DeviceId WatchEngine::AddDevice(const std::string& address, const SeriesFile* file) {
    const auto parsed = os::ParseDottedDecimal(address);
    if (!parsed)
        throw std::invalid_argument(
            catalogue::SeriesAddressInvalid(address, InvalidAddressReason(address)));
    DeviceId id = 0;
    {
        const std::lock_guard lock(devicesMutex_);
        // The middle of the widest gap between the phases taken.
        std::vector<double> phases;
        for (const auto& [key, device] : devices_) phases.push_back(device->phase);
        std::sort(phases.begin(), phases.end());
        double phase = 0;
        if (!phases.empty()) {
            double widest = -1;
            for (std::size_t i = 0; i < phases.size(); ++i) {
                const double next = i + 1 < phases.size() ? phases[i + 1] : phases.front() + 1;
                if (next - phases[i] > widest) {
                    widest = next - phases[i];
                    phase = std::fmod(phases[i] + widest / 2, 1.0);
                }
            }
        }
        id = ++lastId_;
        auto device = std::make_shared<Device>(id, *parsed, address, settings_.limits);
        device->phase = phase;
        if (file != nullptr && !file->rows.empty()) {
            // Nobody else sees the device yet: no lock for its series.
            RebuildSeries(*file, device->series);
            device->number = device->series.Cycles();
            device->continuing = true;
        }
        if (devices_.empty() && !scheduler_.joinable()) origin_ = Clock::now();
        // The next moment of its phase.
        const auto interval = Interval();
        const auto offset = std::chrono::duration_cast<Clock::duration>(interval * phase);
        const auto since = Clock::now() - (origin_ + offset);
        const Clock::duration period = interval;
        const auto rounds = since.count() <= 0 ? 0 : (since + period - Clock::duration(1)) / period;
        device->due = origin_ + offset + rounds * interval;
        devices_.emplace(id, std::move(device));
        ++generation_;
    }
    StartThreads();
    return id;
}

void WatchEngine::Remove(DeviceId device) {
    std::shared_ptr<Device> removed;  // its sockets close outside the lock
    const std::lock_guard lock(devicesMutex_);
    const auto found = devices_.find(device);
    if (found == devices_.end()) return;
    removed = std::move(found->second);
    devices_.erase(found);
    ++generation_;
}

void WatchEngine::ReadSeries(DeviceId device,
                             const std::function<void(const Series&)>& read) const {
    std::shared_ptr<Device> found;
    {
        const std::lock_guard lock(devicesMutex_);
        const auto it = devices_.find(device);
        if (it == devices_.end()) return;
        found = it->second;
    }
    const std::lock_guard lock(found->seriesMutex);
    read(found->series);
}

void WatchEngine::StartThreads() {
    if (scheduler_.joinable() || stopping_) return;
    echoes_ = std::make_unique<os::EchoBatch>();
    scheduler_ = std::thread([this] { Schedule(); });
}

void WatchEngine::Stop() {
    stopping_ = true;
    if (scheduler_.joinable()) scheduler_.join();
    // The scheduler started the reader, if any, and has ended.
    if (echoReader_.joinable()) echoReader_.join();
}

void WatchEngine::ReadEchoes() {
    while (!stopping_) {
        KeepArrivals(echoes_->Collect(kEchoSlice));
    }
}

void WatchEngine::KeepArrivals(std::vector<os::EchoArrival> arrivals) {
    if (arrivals.empty()) return;
    const std::lock_guard lock(arrivedMutex_);
    for (os::EchoArrival& arrival : arrivals) arrived_[arrival.ticket] = std::move(arrival);
}

namespace {

// Reads what waits on a socket that no query of a cycle in its wait owns:
// the device's datagrams are late, anyone else's strangers.
void DrainLate(TIdUDPClient& client, const os::Endpoint& device, std::uint64_t& late,
               std::uint64_t& strangers) {
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    for (int read = 0; read < kReadsAtOnce; ++read) {
        std::optional<EIdSocketError> failed;
        const TIdReceived received =
            client.ReceiveWaiting(device, buffer.data(), buffer.size(), failed);
        strangers += received.droppedCount;
        if (failed) continue;  // an error about an earlier query: nothing to credit
        if (!received.received) return;
        ++late;
    }
}

}  // namespace

void WatchEngine::Schedule() {
    std::vector<std::shared_ptr<Device>> devices;
    std::uint64_t generation = ~std::uint64_t{0};
    // Every open query socket, tagged with its device's id and which of its two it is.
    TIdUDPWaitSet sockets;
    std::map<DeviceId, Device*> byId;
    std::vector<std::uint64_t> ready;
    std::deque<Clock::time_point> recentSends;  // within the last kSendWindow
    // Which cycle's echo each ticket is, until it is answered or forgotten.
    std::unordered_map<os::EchoTicket, DeviceId> echoOwners;
    Clock::time_point lastRound;  // the last wake-up that sent or ended a cycle
    // The echoes' answers in the same wait where the system lets it hold
    // their socket: one wake-up for a cycle's two answers, and no thread
    // that wakes for each echo alone. Elsewhere a reader thread waits.
    constexpr std::uint64_t kEchoTag = ~std::uint64_t{0};
    if (!sockets.WatchSocket(echoes_->AnswerSocket(), kEchoTag))
        echoReader_ = std::thread([this] { ReadEchoes(); });
    const auto tagOf = [](const Device& device, std::size_t which) {
        return device.id * 2 + which;
    };
    const auto close = [&](Device& device, std::size_t which) {
        sockets.Unwatch(device.clients[which]);
        device.clients[which].SetActive(false);
    };
    const int port = settings_.port;

    const auto sendCycle = [&](Device& device, Clock::time_point now) {
        device.inFlight = true;
        device.planned = device.due;
        device.started = now;
        device.wallMs = WallClockMs();
        if (device.first && device.continuing) {
            // Where now lies on the rebuilt timeline, after its last cycle.
            std::int64_t timeMs = 0;
            {
                const std::lock_guard lock(device.seriesMutex);
                timeMs = std::max(device.series.TimeAtWall(device.wallMs),
                                  device.series.LastEndMs() + 1);
            }
            device.clock.Begin(device.started, device.wallMs, timeMs);
        } else if (device.first) {
            device.clock.Begin(device.started, device.wallMs);
            const std::lock_guard lock(device.seriesMutex);
            device.series.Begin(device.wallMs, Interval());
        }
        device.echoAnswer.reset();
        device.echoDone = false;
        device.queryDone = false;
        device.query = QueryOutput{};
        device.query.lateReplies = std::exchange(device.carriedLate, 0);
        device.query.strangers = std::exchange(device.carriedStrangers, 0);
        // The echo and the query together.
        device.echo = echoes_->Send(device.address, settings_.echoWaitMs);
        if (device.echo.failed) {
            device.echoDone = true;
            device.echoEnded = device.echo.at;
        }
        TIdUDPClient& client = device.clients[device.turn];
        device.querySent = Clock::now();
        try {
            close(device, device.turn);  // a fresh socket: an earlier query's reply cannot reach it
            client.SetPort(port);
            client.SetHost(device.text);
            client.SetActive(true);
            sockets.Watch(client, tagOf(device, device.turn));
            const std::uint8_t query[] = {kControllerQuery};
            client.SendBuffer(device.Endpoint(port), query, 1);
            device.query.sent = true;
        } catch (const std::exception& error) {
            device.query.failedStep = catalogue::QueryStep::Send;
            device.query.failure = FailureOf(error);
            device.queryDone = true;
            device.queryEnded = Clock::now();
        }
        if (onSend_) onSend_(device.id, device.planned, device.querySent);
    };

    const auto finishCycle = [&](Device& device) {
        device.inFlight = false;
        const Clock::time_point echoDeadline =
            device.echo.at + std::chrono::milliseconds(settings_.echoWaitMs);
        if (!device.echoDone) {
            echoOwners.erase(device.echo.ticket);
            echoes_->Forget(device.echo.ticket);
            device.echoEnded = echoDeadline;
        }
        if (!device.queryDone)
            device.queryEnded =
                device.querySent + std::chrono::milliseconds(settings_.controllerWaitMs);
        // The previous query's socket has had this cycle to hear a late
        // reply; this one's keeps listening until the next cycle ends.
        TIdUDPClient& previous = device.clients[1 - device.turn];
        if (previous.Active()) {
            DrainLate(previous, device.Endpoint(port), device.query.lateReplies,
                      device.query.strangers);
            close(device, 1 - device.turn);
        }
        device.turn = 1 - device.turn;
        const Clock::time_point ended = std::max(device.echoEnded, device.queryEnded);

        EchoOutput echo;
        if (device.echo.failed) {
            JudgeEcho(*device.echo.failed, settings_.echoWaitMs, Clock::duration{}, echo.finding,
                      &echo.facts);
        } else if (device.echoAnswer) {
            echo.replied =
                JudgeEcho(device.echoAnswer->result, settings_.echoWaitMs,
                          device.echoAnswer->at - device.echo.at, echo.finding, &echo.facts);
        } else {
            os::EchoResult timedOut;
            timedOut.outcome = os::EchoOutcome::TimedOut;
            timedOut.sent = true;
            JudgeEcho(timedOut, settings_.echoWaitMs, echoDeadline - device.echo.at, echo.finding,
                      &echo.facts);
        }
        const CycleClock::Placed placed =
            device.clock.Place(device.started, device.wallMs, device.planned, Interval(), false);
        device.first = false;
        CycleRecord record;
        record.number = ++device.number;
        record.wallMs = device.wallMs;
        record.endMs = device.clock.TimeOf(ended);
        Sample& sample = record.sample;
        sample.timeMs = placed.timeMs;
        sample.gapBefore = placed.gap;
        if (device.continuing) sample.gapBefore = Gap::Unknown;
        device.continuing = false;
        EchoVerdict(std::move(echo), sample, record.echo);
        QueryVerdict(device.query, settings_.controllerWaitMs, sample, record.controller);
        {
            const std::lock_guard lock(device.seriesMutex);
            device.series.Append(record);
        }
        // Due an interval after this one was, or at its end where that is later.
        device.due = CycleClock::NextDue(device.planned, Interval(), ended);
        if (onCycle_ && !stopping_) onCycle_(device.id, record);
    };

    const auto readQuery = [&](Device& device, std::size_t which) {
        TIdUDPClient& client = device.clients[which];
        const os::Endpoint endpoint = device.Endpoint(port);
        const bool current = which == device.turn;
        if (!current || !device.inFlight || device.queryDone) {
            // Before the next cycle, or after this one's reply: late.
            std::uint64_t& late = device.inFlight ? device.query.lateReplies : device.carriedLate;
            std::uint64_t& strangers =
                device.inFlight ? device.query.strangers : device.carriedStrangers;
            DrainLate(client, endpoint, late, strangers);
            return;
        }
        QueryOutput& query = device.query;
        // A port unreachable is this cycle's answer from a device that does
        // not listen: the failure comes back, not raised.
        std::optional<EIdSocketError> failed;
        const TIdReceived received =
            client.ReceiveWaiting(endpoint, query.buffer.data(), query.buffer.size(), failed);
        DropStrangers(received, query);
        if (failed) {
            query.failedStep = catalogue::QueryStep::Receive;
            query.failure = FailureOf(*failed);
            device.queryDone = true;
            device.queryEnded = Clock::now();
            return;
        }
        if (received.received) {
            device.queryEnded = Clock::now();
            query.elapsed = device.queryEnded - device.querySent;
            query.reply = received;
            device.queryDone = true;
        }
    };

    // Each device's next moment (its due time, or the end of its cycle's
    // waits) in one heap, so a wake-up touches only the devices it is for,
    // however many are watched. An entry whose stamp is not its device's
    // latest was superseded and is skipped.
    struct Timer {
        Clock::time_point at;
        DeviceId id;
        std::uint64_t stamp;
        bool operator>(const Timer& other) const { return at > other.at; }
    };
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;
    const auto setTimer = [&](Device& device, Clock::time_point at) {
        timers.push(Timer{at, device.id, ++device.timerStamp});
    };
    const auto deadlineOf = [&](const Device& device) {
        return std::max(device.echo.at + std::chrono::milliseconds(settings_.echoWaitMs),
                        device.querySent + std::chrono::milliseconds(settings_.controllerWaitMs));
    };
    // Both probes answered: the cycle ends now, not at its deadline.
    const auto finishIfAnswered = [&](Device& device) {
        if (!device.inFlight || !device.echoDone || !device.queryDone) return;
        finishCycle(device);
        setTimer(device, device.due);
    };
    while (!stopping_) {
        {
            const std::lock_guard lock(devicesMutex_);
            if (generation != generation_) {
                generation = generation_;
                // Those removed leave the wait before their sockets close.
                for (const auto& device : devices) {
                    if (devices_.contains(device->id)) continue;
                    for (std::size_t which = 0; which < 2; ++which)
                        sockets.Unwatch(device->clients[which]);
                    if (device->inFlight) echoOwners.erase(device->echo.ticket);
                }
                std::map<DeviceId, Device*> before = std::move(byId);
                devices.clear();
                byId.clear();
                for (const auto& [id, device] : devices_) {
                    devices.push_back(device);
                    byId[id] = device.get();
                    if (!before.contains(id)) setTimer(*device, device->due);
                }
            }
        }
        // The echoes' answers to the cycles in their waits.
        std::vector<Device*> answered;
        {
            const std::lock_guard lock(arrivedMutex_);
            for (auto entry = arrived_.begin(); entry != arrived_.end();) {
                const auto owner = echoOwners.find(entry->first);
                const auto found =
                    owner == echoOwners.end() ? byId.end() : byId.find(owner->second);
                if (found == byId.end()) {
                    ++entry;
                    continue;
                }
                Device& device = *found->second;
                echoOwners.erase(owner);
                if (device.inFlight && !device.echoDone && device.echo.ticket == entry->first) {
                    device.echoAnswer = entry->second;
                    device.echoDone = true;
                    device.echoEnded = entry->second.at;
                    answered.push_back(&device);
                }
                entry = arrived_.erase(entry);
            }
            // Answers that came just as their wait ended find no cycle.
            const Clock::time_point stale =
                Clock::now() - 2 * std::chrono::milliseconds(settings_.echoWaitMs);
            std::erase_if(arrived_, [stale](const auto& entry) { return entry.second.at < stale; });
        }
        for (Device* device : answered) {
            if (stopping_) break;
            finishIfAnswered(*device);
        }
        // The cycles whose moment came: due ones go out, waits that are
        // over end their cycle.
        Clock::time_point now = Clock::now();
        const Clock::time_point round = now;
        while (!timers.empty() && timers.top().at <= now && !stopping_) {
            const Timer timer = timers.top();
            timers.pop();
            const auto found = byId.find(timer.id);
            if (found == byId.end() || found->second->timerStamp != timer.stamp) continue;
            lastRound = round;
            Device& device = *found->second;
            if (device.inFlight) {
                finishCycle(device);
                setTimer(device, device.due);
                continue;
            }
            while (!recentSends.empty() && recentSends.front() + kSendWindow <= now)
                recentSends.pop_front();
            if (recentSends.size() >= kMostSendsInWindow) {
                setTimer(device, recentSends.front() + kSendWindow);
                continue;
            }
            sendCycle(device, now);
            recentSends.push_back(now);
            if (!device.echo.failed) echoOwners[device.echo.ticket] = device.id;
            setTimer(device, deadlineOf(device));
            finishIfAnswered(device);  // neither probe could go out
            now = Clock::now();
        }
        if (stopping_) break;
        Clock::time_point wake = now + kSchedulerSlice;
        if (!timers.empty())
            wake = std::min(wake, std::max(timers.top().at, lastRound + kTimerTick));
        // One wait on every open query socket.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now());
        sockets.Wait(static_cast<int>(std::max<long long>(left.count(), 0)), ready);
        for (const std::uint64_t tag : ready) {
            if (tag == kEchoTag) {
                KeepArrivals(echoes_->Collect(std::chrono::milliseconds(0)));
                continue;
            }
            const auto found = byId.find(tag / 2);
            if (found == byId.end()) continue;
            readQuery(*found->second, tag % 2);
            if (!stopping_) finishIfAnswered(*found->second);
        }
    }
}

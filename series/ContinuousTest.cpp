#include "ContinuousTest.h"

#include <algorithm>
#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Catalogue.h"
#include "ControllerReply.h"
#include "NetChecks.h"
#include "SeriesCatalogue.h"
#include "dotted_decimal.h"
#include "path_watch.h"

namespace {

// How long a wait runs before it looks whether Stop or Pause was asked.
constexpr std::chrono::milliseconds kSlice{20};

// The echoes broken-off cycles left running, owned by the process so that
// no test waits for them when it stops or goes. Each holds only its own
// result. Made at the first one, after the system layer's statics the echo
// uses, so it is gone (and has waited for the last echo) before they are.
using EchoOutput = ContinuousTest::EchoOutput;

class EchoesOnTheirWay {
  public:
    static EchoesOnTheirWay& Instance() {
        static EchoesOnTheirWay echoes;
        return echoes;
    }
    EchoesOnTheirWay(const EchoesOnTheirWay&) = delete;
    EchoesOnTheirWay& operator=(const EchoesOnTheirWay&) = delete;
    ~EchoesOnTheirWay() { WaitForAll(); }

    void Keep(std::future<EchoOutput> echo) {
        std::vector<std::future<EchoOutput>> ended;
        const std::lock_guard lock(mutex_);
        // Those that ended go (their threads are over, so dropping them is quick).
        for (auto it = echoes_.begin(); it != echoes_.end();) {
            if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                ended.push_back(std::move(*it));
                it = echoes_.erase(it);
            } else {
                ++it;
            }
        }
        echoes_.push_back(std::move(echo));
    }

    void WaitForAll() {
        std::vector<std::future<EchoOutput>> echoes;
        {
            const std::lock_guard lock(mutex_);
            echoes.swap(echoes_);
        }
        for (std::future<EchoOutput>& echo : echoes) echo.wait();
    }

  private:
    EchoesOnTheirWay() = default;
    std::mutex mutex_;
    std::vector<std::future<EchoOutput>> echoes_;  // guarded by mutex_
};

}  // namespace

void ContinuousTest::WaitForEchoesOnTheirWay() {
    EchoesOnTheirWay::Instance().WaitForAll();
}

ContinuousTest::ContinuousTest(ContinuousSettings settings)
    : settings_(std::move(settings)), intervalMs_(0), series_(settings_.limits) {
    const auto destination = os::ParseDottedDecimal(settings_.address);
    if (!destination)
        throw std::invalid_argument(catalogue::SeriesAddressInvalid(
            settings_.address, InvalidAddressReason(settings_.address)));
    destination_ = *destination;
    if (settings_.port < 1 || settings_.port > 0xFFFF)
        throw std::invalid_argument(catalogue::SeriesPortInvalid(settings_.port));
    SetInterval(settings_.interval);
}

ContinuousTest::~ContinuousTest() {
    Stop();
    if (worker_.joinable()) worker_.join();
}

void ContinuousTest::SetOnCycle(CycleHandler handler) {
    onCycle_ = std::move(handler);
}

void ContinuousTest::SetOnPathSnapshot(PathHandler handler) {
    onPath_ = std::move(handler);
}

void ContinuousTest::SetInterval(std::chrono::milliseconds interval) {
    intervalMs_ = std::max(interval, kShortestSeriesInterval).count();
}

std::chrono::milliseconds ContinuousTest::Interval() const {
    return std::chrono::milliseconds(intervalMs_.load());
}

RunState ContinuousTest::State() const {
    const std::lock_guard lock(controlMutex_);
    return state_;
}

void ContinuousTest::BeginSeries() {
    {
        const std::lock_guard lock(seriesMutex_);
        series_.Begin(WallClockMs(), Interval());
        pathEventsTaken_ = 0;
    }
    firstCycle_ = true;
    continuing_ = false;
    number_ = 0;
    CloseSockets();
    const std::lock_guard lock(controlMutex_);
    stopRequested_ = false;
    pauseRequested_ = false;
    interrupted_ = false;
    state_ = RunState::Running;
}

void ContinuousTest::Start() {
    Stop();
    if (worker_.joinable()) worker_.join();  // stopped from its own handler
    BeginSeries();
    worker_ = std::thread([this] { Loop(0); });
}

void ContinuousTest::StartContinuing(const SeriesFile& file) {
    Stop();
    if (worker_.joinable()) worker_.join();
    if (file.interval) SetInterval(*file.interval);
    BeginSeries();
    if (!file.rows.empty()) {
        const std::lock_guard lock(seriesMutex_);
        RebuildSeries(file, series_);
        number_ = series_.Cycles();
        continuing_ = true;
    }
    worker_ = std::thread([this] { Loop(0); });
}

void ContinuousTest::Pause() {
    {
        const std::lock_guard lock(controlMutex_);
        if (state_ != RunState::Running) return;
        pauseRequested_ = true;
        interrupted_ = true;
        state_ = RunState::Paused;
    }
    control_.notify_all();
}

void ContinuousTest::Resume() {
    {
        const std::lock_guard lock(controlMutex_);
        if (state_ != RunState::Paused) return;
        pauseRequested_ = false;
        interrupted_ = false;
        state_ = RunState::Running;
    }
    control_.notify_all();
}

void ContinuousTest::Stop() {
    {
        const std::lock_guard lock(controlMutex_);
        stopRequested_ = true;
        pauseRequested_ = false;
        interrupted_ = true;
        state_ = RunState::Stopped;
    }
    control_.notify_all();
    // From the handler on the worker itself, the loop ends after it returns.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::uint64_t ContinuousTest::RunCycles(std::uint64_t count) {
    return RunCycles(count, Interval());
}

std::uint64_t ContinuousTest::RunCycles(std::uint64_t count, std::chrono::milliseconds interval) {
    if (worker_.joinable()) {
        if (State() != RunState::Stopped || worker_.get_id() == std::this_thread::get_id())
            throw std::logic_error(catalogue::SeriesAlreadyRunning());
        worker_.join();
    }
    SetInterval(interval);
    BeginSeries();
    const std::uint64_t done = count == 0 ? 0 : Loop(count);
    const std::lock_guard lock(controlMutex_);
    state_ = RunState::Stopped;
    return done;
}

void ContinuousTest::ReadSeries(const std::function<void(const Series&)>& read) const {
    const std::lock_guard lock(seriesMutex_);
    read(series_);
}

void ContinuousTest::CloseSockets() {
    for (TIdUDPClient& client : clients_) client.SetActive(false);
}

// limit 0: until Stop.
std::uint64_t ContinuousTest::Loop(std::uint64_t limit) {
    // Changes between two cycles are observed when the system reports them;
    // ended (and its thread with it) before the loop returns.
    const os::PathChangeListener listener([this] { ObservePathChange(); });
    std::uint64_t done = 0;
    bool paused = false;
    Clock::time_point planned = Clock::now();
    while (limit == 0 || done < limit) {
        {
            std::unique_lock lock(controlMutex_);
            control_.wait_until(lock, planned,
                                [this] { return stopRequested_ || pauseRequested_; });
            if (stopRequested_) break;
            if (pauseRequested_) {
                control_.wait(lock, [this] { return stopRequested_ || !pauseRequested_; });
                if (stopRequested_) break;
                paused = true;
                planned = Clock::now();
                continue;
            }
        }
        CycleRecord record;
        Clock::time_point ended;
        if (!RunCycle(planned, paused, record, ended)) {
            paused = true;  // broken off: the next sample follows a gap
            continue;
        }
        paused = false;
        ++done;
        {
            const std::lock_guard lock(seriesMutex_);
            // The PC's side of the way as the cycle leaves it.
            ObservePathLocked(record.endMs);
            record.events = TakeNewPathEventsLocked();
            series_.Append(record);
        }
        if (onCycle_) onCycle_(record);
        // Due when the cycle's waits allowed, not when the handler or a lock
        // let go: a cycle held up past that is late, and more than two
        // intervals late it follows a gap (CycleClock).
        planned = CycleClock::NextDue(planned, Interval(), ended);
    }
    CloseSockets();
    return done;
}

bool ContinuousTest::RunCycle(CycleClock::Steady planned, bool paused, CycleRecord& record,
                              Clock::time_point& ended) {
    const Clock::time_point started = Clock::now();
    const std::int64_t wallMs = WallClockMs();
    if (firstCycle_ && continuing_) {
        // Where now lies on the rebuilt timeline, after its last cycle.
        std::int64_t timeMs = 0;
        {
            const std::lock_guard lock(seriesMutex_);
            timeMs = std::max(series_.TimeAtWall(wallMs), series_.LastEndMs() + 1);
        }
        clock_.Begin(started, wallMs, timeMs);
    } else if (firstCycle_) {
        clock_.Begin(started, wallMs);
        const std::lock_guard lock(seriesMutex_);
        series_.Begin(wallMs, Interval());
        pathEventsTaken_ = 0;
    }
    // The gateway the route leads through, as last seen; nothing is sent to
    // any other address than that one.
    const std::uint32_t gateway = GatewayOnTheWay();
    // The echoes beside the query, all sent at once.
    std::future<EchoOutput> echo = StartEcho(destination_);
    std::future<EchoOutput> gatewayEcho;
    if (gateway != 0) gatewayEcho = StartEcho(gateway);
    const auto waiting = [](std::future<EchoOutput>& future) {
        return future.valid() && future.wait_for(kSlice) != std::future_status::ready;
    };
    QueryOutput query;
    bool finished = Query(query);
    // Both echoes wait as long as each other: the later one adds no wait.
    while (finished && (waiting(echo) || waiting(gatewayEcho))) finished = !interrupted_;
    if (finished) DrainPrevious(query);
    ended = Clock::now();
    // The previous query's socket has had this cycle to hear a late reply;
    // this one's keeps listening through the next cycle.
    clients_[1 - turn_].SetActive(false);
    turn_ = 1 - turn_;
    if (!finished) {
        // The echoes run on to their end beside whatever comes next.
        if (echo.valid()) EchoesOnTheirWay::Instance().Keep(std::move(echo));
        if (gatewayEcho.valid()) EchoesOnTheirWay::Instance().Keep(std::move(gatewayEcho));
        return false;
    }
    EchoOutput echoOutput;
    if (echo.valid())
        echoOutput = echo.get();
    else
        echoOutput.finding = catalogue::EchoNotStarted();

    const CycleClock::Placed placed =
        clock_.Place(started, wallMs, planned, Interval(), paused && !firstCycle_);
    firstCycle_ = false;
    record.number = ++number_;
    record.wallMs = wallMs;
    record.endMs = clock_.TimeOf(ended);
    Sample& sample = record.sample;
    sample.timeMs = placed.timeMs;
    sample.gapBefore = placed.gap;
    if (continuing_) sample.gapBefore = Gap::Unknown;
    continuing_ = false;
    EchoVerdict(std::move(echoOutput), sample, record.echo);
    if (gateway != 0) {
        // Without a thread for it, the gateway's echo counts as failed, as the device's does.
        const bool echoStarted = gatewayEcho.valid();
        const EchoOutput gatewayOutput = echoStarted ? gatewayEcho.get() : EchoOutput{};
        GatewayVerdict(gatewayOutput, echoStarted, sample);
    }
    QueryVerdict(query, settings_.controllerWaitMs, sample, record.controller);
    return true;
}

std::future<ContinuousTest::EchoOutput> ContinuousTest::StartEcho(os::IPAddr destination) const {
    try {
        return std::async(std::launch::async, [destination, waitMs = settings_.echoWaitMs] {
            EchoOutput output;
            try {
                output.replied = PingHost(destination, waitMs, output.finding, &output.facts);
            } catch (const std::exception& error) {
                output.finding = catalogue::EchoFailed(error.what());
            }
            return output;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the echo counts as failed.
        return {};
    }
}

std::uint32_t ContinuousTest::GatewayOnTheWay() {
    const std::lock_guard lock(seriesMutex_);
    // The series' first cycle has seen nothing yet: its snapshot is the
    // first, at the timeline's start.
    if (!series_.Path().Last()) ObservePathLocked(0);
    const os::PathSnapshot& last = *series_.Path().Last();
    return last.route == os::RouteOutcome::Found && last.gateway != destination_ ? last.gateway : 0;
}

void ContinuousTest::ObservePathLocked(std::int64_t timeMs) {
    const os::PathSnapshot snapshot = os::ReadPathSnapshot(destination_);
    series_.ObservePath(snapshot, timeMs, destination_);
    if (onPath_) onPath_(snapshot, timeMs);
}

void ContinuousTest::ObservePathChange() {
    const std::lock_guard lock(seriesMutex_);
    ObservePathLocked(series_.TimeAtWall(WallClockMs()));
}

std::vector<PathEvent> ContinuousTest::TakeNewPathEventsLocked() {
    const PathEventLog& log = series_.Path();
    const std::deque<PathEvent>& events = log.Events();
    const std::uint64_t recorded = log.Forgotten() + events.size();
    // Those no longer listed are lost to the record too.
    const auto fresh = static_cast<std::size_t>(
        std::min<std::uint64_t>(recorded - std::min(pathEventsTaken_, recorded), events.size()));
    pathEventsTaken_ = recorded;
    return {events.end() - static_cast<std::ptrdiff_t>(fresh), events.end()};
}

void ContinuousTest::DrainPrevious(QueryOutput& output) {
    TIdUDPClient& previous = clients_[1 - turn_];
    if (!previous.Active()) return;
    const os::Endpoint device{destination_, static_cast<std::uint16_t>(settings_.port)};
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    // Each read takes one datagram or one error off the socket; the bound
    // only keeps a flood from holding the cycle.
    for (int read = 0; read < 64; ++read) {
        TIdReceived received;
        try {
            received = previous.ReceiveFrom(device, buffer.data(), buffer.size(), 0);
        } catch (const std::exception&) {
            continue;  // an error about the earlier query: nothing to credit
        }
        output.strangers += received.droppedCount;
        if (!received.received) return;
        ++output.lateReplies;
    }
}

bool ContinuousTest::Query(QueryOutput& output) {
    TIdUDPClient& client = clients_[turn_];
    const os::Endpoint device{destination_, static_cast<std::uint16_t>(settings_.port)};
    const auto fail = [&output](catalogue::QueryStep step, const std::exception& error) {
        output.failedStep = step;
        output.failure = FailureOf(error);
    };
    const Clock::time_point sentAt = Clock::now();
    try {
        client.SetActive(false);  // a fresh socket: an earlier query's reply cannot reach it
        client.SetPort(settings_.port);
        client.SetHost(settings_.address);
        client.SetActive(true);
        const std::uint8_t query[] = {kControllerQuery};
        client.SendBuffer(device, query, 1);
        output.sent = true;
    } catch (const std::exception& error) {
        fail(catalogue::QueryStep::Send, error);
    }
    const Clock::time_point deadline =
        sentAt + std::chrono::milliseconds(settings_.controllerWaitMs);
    while (output.sent && !output.failedStep) {
        if (interrupted_) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        TIdReceived received;
        try {
            received = client.ReceiveFrom(device, output.buffer.data(), output.buffer.size(),
                                          static_cast<int>(std::min(left, kSlice).count()));
        } catch (const std::exception& error) {
            fail(catalogue::QueryStep::Receive, error);
            break;
        }
        DropStrangers(received, output);
        if (received.received) {
            output.elapsed = Clock::now() - sentAt;
            output.reply = received;
            break;
        }
        DrainPrevious(output);
    }
    return !interrupted_;
}

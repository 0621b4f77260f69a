// Times the continuous test ("Dauertest") with the real system layer, against
// the controller simulator on 127.0.0.1 only:
//   stop   --port P [--runs N]      Stop, and Pause followed by Stop, while a
//                                   cycle waits on a silent device at port P
//   cpu    --port P [--seconds S]   this process's CPU time while the cycles
//                                   run at 1 s against a device at port P
//   silent --port P [--cycles N]    how long after its 1000 ms wait a silent
//                                   device's cycle ends
//   memory [--cycles N]             growth of a series (its MemoryBytes and
//                                   this process's resident memory) over N
//                                   cycles, twice
//   reopen --file F [--cycles N]    a Verlauf of N cycles at 1 s (default a
//                                   week) written to F, then read back and
//                                   rebuilt as "Verlauf öffnen…" does: the
//                                   time and the series' bytes per cycle
// Prints one line of JSON with the figures.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ContinuousTest.h"
#include "CycleClock.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "bench_support.h"
#include "prepare_echo.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The benchmark never sends anywhere but loopback.
constexpr const char* kDevice = "127.0.0.1";

ContinuousSettings SettingsFor(int port, std::chrono::milliseconds interval) {
    ContinuousSettings settings;
    settings.address = kDevice;
    settings.port = port;
    settings.interval = interval;
    return settings;
}

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::uint64_t CyclesIn(const ContinuousTest& test) {
    std::uint64_t cycles = 0;
    test.ReadSeries([&](const Series& series) { cycles = series.Cycles(); });
    return cycles;
}

// Each run starts a series and stops it somewhere in the first cycle's wait
// for the silent device (150 to 750 ms into it), so no cycle ends on its own.
int Stop(int port, int runs) {
    std::vector<double> stops;
    std::vector<double> pauseCalls;
    std::vector<double> pausedAndStopped;
    std::uint64_t finished = 0;
    for (int i = 0; i < 2 * runs; ++i) {
        const bool pause = i >= runs;
        ContinuousTest test(SettingsFor(port, 1000ms));
        test.Start();
        std::this_thread::sleep_for(150ms + std::chrono::milliseconds(600 * (i % runs) / runs));
        const Clock::time_point start = Clock::now();
        if (pause) {
            // Pause returns at once; the worker leaves the wait on its own.
            // Stop after it returns once the worker has ended, which bounds
            // how long the cycles ran on after Pause.
            test.Pause();
            pauseCalls.push_back(MsBetween(start, Clock::now()));
            test.Stop();
            pausedAndStopped.push_back(MsBetween(start, Clock::now()));
        } else {
            test.Stop();
            stops.push_back(MsBetween(start, Clock::now()));
        }
        finished += CyclesIn(test);
    }
    const Figures stop = Summarise(stops);
    const Figures paused = Summarise(pausedAndStopped);
    std::printf(
        "{\"mode\":\"stop\",\"runs\":%d,\"stop_median_ms\":%.3f,\"stop_max_ms\":%.3f,"
        "\"pause_call_max_ms\":%.3f,\"pause_stop_median_ms\":%.3f,\"pause_stop_max_ms\":%.3f,"
        "\"cycles_finished\":%llu}\n",
        runs, stop.median, stop.worst, Summarise(pauseCalls).worst, paused.median, paused.worst,
        static_cast<unsigned long long>(finished));
    return 0;
}

double RusageSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// On-CPU time of all threads, ended ones included, to the nanosecond.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Cpu(int port, int seconds) {
    ContinuousTest test(SettingsFor(port, kDefaultSeriesInterval));
    test.Start();
    std::this_thread::sleep_for(2s);  // the first cycles open what the others reuse
    const std::uint64_t cycles0 = CyclesIn(test);
    const double rusage0 = RusageSeconds();
    const double cpu0 = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double rusage1 = RusageSeconds();
    const double cpu1 = ProcessCpuSeconds();
    const double wall = MsBetween(start, Clock::now()) / 1000;
    const std::uint64_t cycles1 = CyclesIn(test);
    test.Stop();
    std::uint64_t answered = 0;
    test.ReadSeries(
        [&](const Series& series) { answered = series.Stats(Probe::Controller).answered; });
    std::printf(
        "{\"mode\":\"cpu\",\"seconds\":%.1f,\"cycles\":%llu,\"answered\":%llu,"
        "\"rusage_percent\":%.4f,\"cputime_percent\":%.4f}\n",
        wall, static_cast<unsigned long long>(cycles1 - cycles0),
        static_cast<unsigned long long>(answered), (rusage1 - rusage0) / wall * 100,
        (cpu1 - cpu0) / wall * 100);
    return 0;
}

// The interval (0.5 s) is shorter than a silent cycle, so each cycle starts
// as the one before ends: the time between two cycles' handlers is one whole
// cycle, its 1000 ms wait and what comes after it.
int Silent(int port, int cycles) {
    ContinuousTest test(SettingsFor(port, 500ms));
    std::vector<Clock::time_point> ends;
    std::vector<double> timeline;
    std::uint64_t lost = 0;
    test.SetOnCycle([&](const CycleRecord& cycle) {
        ends.push_back(Clock::now());
        timeline.push_back(static_cast<double>(cycle.endMs - cycle.sample.timeMs - 1000));
        if (!cycle.sample.Answered(Probe::Controller)) ++lost;
    });
    test.RunCycles(static_cast<std::uint64_t>(cycles) + 1, 500ms);
    std::vector<double> after;
    for (std::size_t i = 1; i < ends.size(); ++i)
        after.push_back(MsBetween(ends[i - 1], ends[i]) - 1000);
    timeline.erase(timeline.begin());
    const Figures figures = Summarise(after);
    std::printf(
        "{\"mode\":\"silent\",\"cycles\":%zu,\"lost\":%llu,\"after_wait_median_ms\":%.3f,"
        "\"after_wait_max_ms\":%.3f,\"after_wait_min_ms\":%.3f,\"timeline_median_ms\":%.0f}\n",
        after.size(), static_cast<unsigned long long>(lost), figures.median, figures.worst,
        figures.best, Summarise(timeline).median);
    return 0;
}

// Cycles as a day of a plant has them: most answered with varying round
// trips, a loss now and then, an outage of five cycles every hour.
CycleRecord SyntheticCycle(std::uint64_t number, std::int64_t startWallMs) {
    CycleRecord cycle;
    cycle.number = number;
    cycle.sample.timeMs = static_cast<std::int64_t>(number) * 1000;
    // The wall clock runs with the timeline, as it does where nobody sets it.
    cycle.wallMs = startWallMs + cycle.sample.timeMs;
    cycle.endMs = cycle.sample.timeMs + 3;
    const bool outage = number % 3600 < 5;
    const bool lost = outage || number % 97 == 0;
    cycle.sample.echo = outage ? EchoKey::TimedOut : EchoKey::Replied;
    cycle.sample.echoMs = static_cast<float>(0.05 + 0.001 * static_cast<double>(number % 50));
    cycle.sample.controller = lost ? ControllerKey::NoReply : ControllerKey::Accepted;
    cycle.sample.controllerMs =
        lost ? 0.0f : static_cast<float>(0.3 + 0.01 * static_cast<double>(number % 70));
    cycle.sample.replyLength = lost ? 0 : 5;
    cycle.controller.Text = lost ? "Keine Antwort innerhalb von 1000 ms."
                                 : "Antwort von 127.0.0.1:11080 mit 5 Bytes nach 0,4 ms.";
    return cycle;
}

int Memory(int cycles) {
    Series series;
    const std::int64_t startWallMs = WallClockMs();
    series.Begin(startWallMs, 1000ms);
    std::uint64_t number = 0;
    long rss[3] = {};
    std::size_t bytes[3] = {};
    rss[0] = ResidentKiB();
    bytes[0] = series.MemoryBytes();
    for (int round = 1; round <= 2; ++round) {
        for (int i = 0; i < cycles; ++i) series.Append(SyntheticCycle(++number, startWallMs));
        rss[round] = ResidentKiB();
        bytes[round] = series.MemoryBytes();
    }
    std::printf(
        "{\"mode\":\"memory\",\"cycles\":%d,\"series_first_bytes\":%zu,"
        "\"series_second_bytes\":%zu,\"rss_first_bytes\":%ld,\"rss_second_bytes\":%ld,"
        "\"outages\":%llu}\n",
        cycles, bytes[1] - bytes[0], bytes[2] - bytes[1], (rss[1] - rss[0]) * 1024,
        (rss[2] - rss[1]) * 1024,
        static_cast<unsigned long long>(series.Stats(Probe::Controller).outages));
    return 0;
}

int Reopen(const std::string& path, int cycles) {
    {
        const std::unique_ptr<CsvOutput> file = OpenCsvFile(path);
        const std::int64_t startWallMs = WallClockMs() - static_cast<std::int64_t>(cycles) * 1000;
        std::string text = std::string(kCsvHeader) + kCsvLineEnd;
        for (int i = 1; i <= cycles; ++i) {
            const CycleRecord cycle = SyntheticCycle(static_cast<std::uint64_t>(i), startWallMs);
            text += CsvLine(cycle.sample, cycle.wallMs) + kCsvLineEnd;
            if (text.size() > (1 << 20)) {
                file->Write(text);
                text.clear();
            }
        }
        file->Write(text);
    }
    const auto start = Clock::now();
    const SeriesFile file = ReadSeriesFileAt(path);
    Series series;
    RebuildSeries(file, series);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (file.error) throw std::runtime_error(*file.error);
    std::printf("{\"mode\":\"reopen\",\"cycles\":%llu,\"seconds\":%.3f,\"bytes_per_cycle\":%.1f}\n",
                static_cast<unsigned long long>(series.Cycles()), seconds,
                static_cast<double>(series.MemoryBytes()) / static_cast<double>(series.Cycles()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As the programs start: the echo's socket first, then the capability goes.
    os::PrepareEchoSockets(1);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: series_bench stop --port P [--runs N] | cpu --port P [--seconds S] | "
                     "silent --port P [--cycles N] | memory [--cycles N] | "
                     "reopen --file F [--cycles N]\n");
        return 2;
    }
    const std::string mode = argv[1];
    try {
        const int port = std::stoi(Option(argc, argv, "--port", "0"));
        if (mode == "stop") return Stop(port, std::stoi(Option(argc, argv, "--runs", "6")));
        if (mode == "cpu") return Cpu(port, std::stoi(Option(argc, argv, "--seconds", "60")));
        if (mode == "silent") return Silent(port, std::stoi(Option(argc, argv, "--cycles", "8")));
        if (mode == "memory") return Memory(std::stoi(Option(argc, argv, "--cycles", "100000")));
        if (mode == "reopen")
            return Reopen(Option(argc, argv, "--file", "verlauf.csv"),
                          std::stoi(Option(argc, argv, "--cycles", "604800")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "series_bench: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "series_bench: unknown mode %s\n", mode.c_str());
    return 2;
}

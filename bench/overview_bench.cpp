// The overview's engine watching many devices at 1 s on loopback only: half
// of them answered by a responder process of this bench (one socket per
// device on 127.0.86.x), the other half silent (nothing listens there).
//   overview_bench [--devices N] [--seconds S] [--port P] [--keep FOLDER]
// With --keep, every cycle also goes to its device's kept file in FOLDER
// (the overview's KeepingWriter, the state folder set to FOLDER), so the
// CPU and the lateness include the keeping's thread.
// Prints one line of JSON: this process's CPU in % of one core, how late
// each cycle's probes went out against its due time (median, p99, worst),
// the most queries sent within any 10 ms, and the series' memory per
// device-hour (a series' bytes per cycle, of the cycles seen, times 3600).
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include "KeepingWriter.h"
#include "WatchEngine.h"
#include "dotted_decimal.h"
#include "prepare_echo.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string AddressOf(int device) {
    return "127.0.86." + std::to_string(10 + device);
}

// The answering half, in a process of its own so that its CPU is not ours:
// each even device's address answers the query with "!" and four bytes.
pid_t StartResponder(int devices, int port) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return started ? child : -1;
    }
    ::close(ready[0]);
    std::vector<pollfd> sockets;
    for (int device = 0; device < devices; device += 2) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(port));
        at.sin_addr.s_addr = *os::ParseDottedDecimal(AddressOf(device));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ::_exit(2);
        sockets.push_back(pollfd{fd, POLLIN, 0});
    }
    if (::write(ready[1], "r", 1) != 1) ::_exit(2);
    const std::array<std::uint8_t, 5> reply{'!', 1, 2, 3, 4};
    for (;;) {
        if (::poll(sockets.data(), sockets.size(), -1) <= 0) continue;
        for (pollfd& socket : sockets) {
            if ((socket.revents & POLLIN) == 0) continue;
            std::array<std::uint8_t, 64> query{};
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t length = ::recvfrom(socket.fd, query.data(), query.size(), 0,
                                              reinterpret_cast<sockaddr*>(&from), &size);
            if (length == 1 && query[0] == 0xF5)
                ::sendto(socket.fd, reply.data(), reply.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), size);
        }
    }
}

// "--name value" from the command line, or the fallback.
std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    os::PrepareEchoSockets(1);
    try {
        const int devices = std::stoi(Option(argc, argv, "--devices", "200"));
        const int seconds = std::stoi(Option(argc, argv, "--seconds", "60"));
        const int port = std::stoi(Option(argc, argv, "--port", "11080"));
        const std::string keepFolder = Option(argc, argv, "--keep", "");
        if (!keepFolder.empty()) ::setenv("XDG_STATE_HOME", keepFolder.c_str(), 1);
        const pid_t responder = StartResponder(devices, port);
        if (responder < 0) throw std::runtime_error("no responder");

        WatchSettings settings;
        settings.port = port;
        WatchEngine engine(settings);
        std::mutex mutex;
        std::vector<double> lateMs;
        std::vector<Clock::time_point> sends;
        // The cycles of an answered and of a silent device, for the memory.
        std::map<DeviceId, std::vector<CycleRecord>> kept;
        engine.SetOnSend([&](DeviceId, Clock::time_point due, Clock::time_point sent) {
            const std::lock_guard lock(mutex);
            lateMs.push_back(std::chrono::duration<double, std::milli>(sent - due).count());
            sends.push_back(sent);
        });
        std::uint64_t accepted = 0;
        std::uint64_t cycles = 0;
        std::unique_ptr<KeepingWriter> keeping;
        if (!keepFolder.empty())
            keeping = std::make_unique<KeepingWriter>(
                os::SystemUserFiles(), std::string(), [](const std::string& sentence) {
                    std::fprintf(stderr, "%s\n", sentence.c_str());
                });
        engine.SetOnCycle([&](DeviceId device, const CycleRecord& record) {
            if (keeping) keeping->Append(device, record);
            const std::lock_guard lock(mutex);
            ++cycles;
            if (record.sample.controller == ControllerKey::Accepted) ++accepted;
            if (device <= 2) kept[device].push_back(record);
        });
        const Clock::time_point start = Clock::now();
        const double cpuStart = CpuSeconds();
        for (int device = 0; device < devices; ++device) {
            const DeviceId id = engine.Add(AddressOf(device));
            if (!keeping) continue;
            SeriesFileInfo info;
            info.address = AddressOf(device);
            info.interval = settings.interval;
            keeping->Start(id, info, WallClockMs());
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu = CpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        engine.Stop();
        keeping.reset();
        ::kill(responder, SIGTERM);
        ::waitpid(responder, nullptr, 0);

        // The most sends within any 10 ms.
        std::sort(sends.begin(), sends.end());
        std::size_t burst = 0;
        for (std::size_t first = 0, last = 0; last < sends.size(); ++last) {
            while (sends[last] - sends[first] >= 10ms) ++first;
            burst = std::max(burst, last - first + 1);
        }
        // Each device's cycles over and over in a series of its own: what
        // the second 100,000 add (its fixed blocks then count by what they
        // hold), per cycle times 3600; the larger of the two devices.
        constexpr int kCycles = 100000;
        std::size_t perHour = 0;
        std::size_t empty = 0;
        for (const auto& [device, records] : kept) {
            if (records.empty()) continue;
            Series series;
            series.Begin(0, 1000ms);
            empty = series.MemoryBytes();
            std::size_t first = 0;
            for (int cycle = 0; cycle < 2 * kCycles; ++cycle) {
                if (cycle == kCycles) first = series.MemoryBytes();
                CycleRecord record = records[static_cast<std::size_t>(cycle) % records.size()];
                record.sample.timeMs = cycle * 1000LL;
                record.endMs = record.sample.timeMs + 900;
                record.wallMs = record.sample.timeMs;  // a clock that never jumps
                series.Append(record);
            }
            const std::size_t hour = (series.MemoryBytes() - first) * 3600 / kCycles;
            perHour = std::max(perHour, hour);
        }
        std::printf(
            "{\"devices\":%d,\"seconds\":%.1f,\"cycles\":%llu,\"accepted\":%llu,"
            "\"cpu_percent\":%.2f,\"late_median_ms\":%.2f,\"late_p99_ms\":%.2f,"
            "\"late_max_ms\":%.2f,\"most_sends_in_10ms\":%zu,\"bytes_per_device_hour\":%zu,"
            "\"empty_series_bytes\":%zu,\"kept\":%s}\n",
            devices, wall, static_cast<unsigned long long>(cycles),
            static_cast<unsigned long long>(accepted), 100.0 * cpu / wall, Percentile(lateMs, 0.5),
            Percentile(lateMs, 0.99), Percentile(lateMs, 1.0), burst, perHour, empty,
            !keepFolder.empty() ? "true" : "false");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "overview_bench: %s\n", error.what());
        return 1;
    }
}

// A Dauertest kept as it runs: how long one cycle's line takes to write,
// the periodic sync included, and how big the file grows per day at one
// cycle a second. 10,000 cycles a second apart of the cycles' clock (a sync
// every ten), into a folder on the disk given (the syncs must reach a disk,
// not a RAM disk). Prints JSON.
//   keeping_bench --folder DIR [--cycles N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CycleClock.h"
#include "SeriesKeeping.h"
#include "bench_support.h"
#include "user_files.h"

int main(int argc, char** argv) {
    const std::string folder = Option(argc, argv, "--folder", "");
    const int cycles = std::stoi(Option(argc, argv, "--cycles", "10000"));
    if (folder.empty() || cycles < 2) {
        std::fprintf(stderr, "keeping_bench --folder DIR [--cycles N]\n");
        return 2;
    }
    // The state folder is $XDG_STATE_HOME/linkwart.
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    os::UserFiles& files = os::SystemUserFiles();
    SeriesFileInfo info;
    info.address = "192.168.0.50";
    info.interval = std::chrono::milliseconds(1000);
    info.version = "bench";
    const std::int64_t start = WallClockMs();
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(cycles));
    std::string path;
    {
        SeriesKeeping keeping(files, info, start);
        if (keeping.Failure()) {
            std::fprintf(stderr, "%s\n", keeping.Failure()->c_str());
            return 1;
        }
        path = keeping.Path();
        for (int n = 1; n <= cycles; ++n) {
            CycleRecord cycle;
            cycle.number = static_cast<std::uint64_t>(n);
            cycle.wallMs = start + 1000LL * (n - 1) + (n % 7);
            Sample& sample = cycle.sample;
            // Mostly answered, as a healthy device: round trips of a LAN.
            sample.echo = n % 97 == 0 ? EchoKey::TimedOut : EchoKey::Replied;
            sample.echoMs = sample.echo == EchoKey::Replied ? 0.2f + 0.001f * (n % 500) : 0.0f;
            sample.controller = ControllerKey::Accepted;
            sample.controllerMs = 0.7f + 0.002f * (n % 300);
            sample.replyLength = 5;
            const long long began = NowNs();
            if (keeping.Append(cycle)) {
                std::fprintf(stderr, "%s\n", keeping.Failure()->c_str());
                return 1;
            }
            micros.push_back(MillisecondsSince(began) * 1000.0);
        }
    }
    const auto bytes = std::filesystem::file_size(path);
    const Figures figures = Summarise(micros);
    const double perDay = static_cast<double>(bytes) / cycles * 86400.0;
    std::printf(
        "{\"cycles\":%d,\"append_median_us\":%.2f,\"append_max_us\":%.2f,"
        "\"file_bytes\":%llu,\"bytes_per_line\":%.1f,\"mb_per_day\":%.2f}\n",
        cycles, figures.median, figures.worst, static_cast<unsigned long long>(bytes),
        static_cast<double>(bytes) / cycles, perDay / 1e6);
    std::filesystem::remove(path);
    return 0;
}

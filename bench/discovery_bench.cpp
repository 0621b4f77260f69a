// The search for controllers, timed in-process: how long Cancel() takes to
// stop a running search (from the call until the worker has ended and the
// result is handed over). Run it inside a network namespace of the bench's
// own only; it searches exactly the network given.
//   discovery_bench cancel --network 198.18.16.0/20 --after 200 --runs 20
// Prints one JSON object: median_ms, max_ms, runs, found (responders kept).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Discovery.h"
#include "IPHelper.h"
#include "os.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
    std::string network;
    std::size_t after = 200;  // hosts asked before the cancel
    int runs = 20;
};

// One search, cancelled once `after` hosts were asked: the milliseconds from
// Cancel() until Wait() returned, and how many responders the result kept.
std::pair<double, std::size_t> CancelOnce(const Arguments& arguments) {
    const IpAddrTableScan scan = ReadIpAddrTable();
    discovery::Settings settings;
    settings.plan = discovery::MakePlan(scan.rows, {arguments.network}, [](std::uint32_t index) {
        return os::InterfaceName(index);
    });
    if (settings.plan.error) {
        std::fprintf(stderr, "discovery_bench: %s\n", settings.plan.error->c_str());
        std::exit(2);
    }
    discovery::Discovery search(settings);
    std::mutex mutex;
    std::condition_variable reached;
    bool far = false;
    std::size_t kept = 0;
    search.SetOnProgress([&](const discovery::Progress& progress) {
        if (progress.asked < arguments.after) return;
        const std::lock_guard lock(mutex);
        far = true;
        reached.notify_one();
    });
    search.SetOnFinished([&](const discovery::Result& result) { kept = result.responders.size(); });
    search.Start();
    {
        std::unique_lock lock(mutex);
        reached.wait(lock, [&] { return far; });
    }
    const auto start = Clock::now();
    search.Cancel();
    search.Wait();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return {ms, kept};
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] != "cancel") {
        std::fprintf(stderr,
                     "usage: discovery_bench cancel --network CIDR [--after N] [--runs N]\n");
        return 2;
    }
    for (std::size_t i = 1; i + 1 < words.size(); i += 2) {
        if (words[i] == "--network") arguments.network = words[i + 1];
        if (words[i] == "--after") arguments.after = std::stoul(words[i + 1]);
        if (words[i] == "--runs") arguments.runs = std::stoi(words[i + 1]);
    }
    std::vector<double> times;
    std::size_t found = 0;
    for (int run = 0; run < arguments.runs; ++run) {
        const auto [ms, kept] = CancelOnce(arguments);
        times.push_back(ms);
        found = kept;
    }
    std::sort(times.begin(), times.end());
    std::printf("{\"median_ms\": %.3f, \"max_ms\": %.3f, \"runs\": %d, \"found\": %zu}\n",
                times[times.size() / 2], times.back(), arguments.runs, found);
    return 0;
}

/*
 * Checks addresses concurrently: threads claim indices from a shared atomic counter and each
 * writes only its own index's slot, so the results keep the addresses' order.
 */
#include "parallel_runs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace check {

std::vector<AddressRun> RunAll(const std::vector<std::string>& addresses, int runsAtOnce,
                               const std::function<AddressRun(const std::string&)>& run,
                               std::stop_token stop) {
    std::vector<AddressRun> runs(addresses.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // next++ hands each index to exactly one thread; a stop is tested before claiming, so
        // later slots stay default.
        for (std::size_t i; !stop.stop_requested() && (i = next++) < addresses.size();) {
            try {
                runs[i] = run(addresses[i]);
            } catch (const std::exception& error) {
                // Each run reports its own failure; the others go on.
                runs[i].record.address = addresses[i];
                runs[i].failure = error.what();
            }
        }
    };
    // Three addresses with runsAtOnce 64 start three threads; runsAtOnce 0 or one address runs
    // inline on the caller.
    const std::size_t threads =
        std::min<std::size_t>(addresses.size(), static_cast<std::size_t>(std::max(runsAtOnce, 1)));
    if (threads <= 1) {
        work();
        return runs;
    }
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < threads; ++i) workers.emplace_back(work);
    workers.clear();  // joins them
    return runs;
}

}  // namespace check

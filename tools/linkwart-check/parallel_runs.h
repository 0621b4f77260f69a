// Several addresses checked at the same time.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "check_run.h"

namespace check {

// Runs run for every address, at most runsAtOnce at a time, each on a thread
// of its own; the results in the order of the addresses. Once stop is
// requested no further address starts (its result stays empty).
std::vector<AddressRun> RunAll(const std::vector<std::string>& addresses, int runsAtOnce,
                               const std::function<AddressRun(const std::string&)>& run,
                               std::stop_token stop = {});

}  // namespace check

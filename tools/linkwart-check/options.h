// The command line of linkwart-check, as the Monitoring Plugins conventions
// name the options; addresses may also follow the options as they did.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Discovery.h"
#include "thresholds.h"

namespace check {

// How many addresses are checked at the same time; the others wait for a
// free place. Each run holds two sockets (echo and query) for up to two
// seconds.
inline constexpr int kRunsAtOnce = 64;

// The bounds of -p and --interval: a cycle waits up to a second for its
// replies, so a shorter interval only queues cycles; a day of cycles at
// the shortest interval is the most a check may ask for.
inline constexpr int kMostPackets = 100000;
inline constexpr std::chrono::milliseconds kShortestInterval{200};
inline constexpr std::chrono::milliseconds kLongestInterval{3600 * 1000};
inline constexpr std::chrono::milliseconds kLongestTimeout{24 * 3600 * 1000};

enum class Output { Plugin, Json, Prometheus };

struct Options {
    Output output = Output::Plugin;
    bool help = false;
    bool version = false;
    std::vector<std::string> addresses;  // in the order given, each once
    int packets = 1;                     // cycles per address
    std::chrono::milliseconds interval{1000};
    std::optional<std::chrono::milliseconds> timeout;  // none: the run's own length
    // --csv: the cycles of the one address as the Dauertest window saves them.
    std::optional<std::string> csvPath;
    // --read: a saved Verlauf's statistics and outages instead of a check.
    std::optional<std::string> readPath;
    Thresholds thresholds;
    // --discover: the search for controllers instead of the checks; what
    // follows the options are networks then, not addresses.
    bool discover = false;
    bool large = false;  // networks larger than /20 confirmed
    double rate = discovery::kDefaultRate;
    std::vector<std::string> networks;  // CIDRs in the order given, each once
};

// The options of either mode, or one line for standard error naming the
// problem: one parser reads them all.
struct ParseResult {
    std::optional<Options> options;
    std::string error;
};
ParseResult ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace check

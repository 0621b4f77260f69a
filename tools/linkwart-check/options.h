// The command line of linkwart-check.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace check {

// How many addresses are checked at the same time; the others wait for a
// free place. Each run holds two sockets (echo and query) for up to two
// seconds.
inline constexpr int kRunsAtOnce = 64;

struct Options {
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> addresses;  // in the order given, each once
};

// The options, or one line for standard error naming the problem.
struct ParseResult {
    std::optional<Options> options;
    std::string error;
};
ParseResult ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace check

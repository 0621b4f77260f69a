// What a check saw, kept next to its Boolean verdict so a lamp can say why
// it shows what it shows.
//
// Findings are built here, in the portable core, from data the check already
// has (codes, addresses, bytes, times on the monotonic clock), so both
// systems word the same event the same way. Nothing is ever sent only to
// explain a verdict.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Finding {
    std::string Text;                // one short German sentence
    std::vector<std::string> Facts;  // the facts behind it, one per line

    bool operator==(const Finding&) const = default;
    // The sentence, then each fact on a line of its own.
    std::string Describe() const;
};

// A check that has not run since start-up or since the last edit.
Finding NotCheckedFinding();

// "0,4 ms": milliseconds with one decimal, as German writes them.
std::string MillisecondsText(std::chrono::steady_clock::duration elapsed);

// Bytes as "21 00 00 00 CC": the first 16, then "…".
std::string HexBytes(const std::uint8_t* bytes, std::size_t count);

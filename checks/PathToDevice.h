// Where the way to the device breaks: the route the system picks, the
// interface's link, the next hop's neighbour (ARP) entry and the kind of
// address typed, read from the system's tables after the echo and put into
// one German sentence with its facts.
//
// Reading sends nothing: the tables already hold what the echo caused.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Finding.h"
#include "RunRecord.h"
#include "route.h"

// What became of the echo, as far as the way to the device matters.
enum class EchoForPath {
    Answered,     // the device answered
    TimedOut,     // the request went out; nothing came back in time
    RouterError,  // a router reported the device unreachable
    NotSent,      // the system sent nothing (no permission, refused, no route)
};

// Reads route, link and neighbour for the destination, once the echo has
// run. addresses: this PC's, as the run's interface scan read them;
// sinceEcho: the time since the echo request went out.
PathFacts ReadPathToDevice(std::uint32_t destination, const std::vector<LocalAddress>& addresses,
                           std::chrono::milliseconds sinceEcho);

// What became of the run's echo, from its verdict and facts.
EchoForPath EchoForPathOf(const RunRecord& record);

// The sentence (empty when nothing needs saying: then the facts only
// describe the way) and the facts of the way to the device. addresses: this
// PC's, as for ReadPathToDevice.
Finding DiagnosePath(const PathFacts& facts, const std::vector<LocalAddress>& addresses,
                     EchoForPath echo);

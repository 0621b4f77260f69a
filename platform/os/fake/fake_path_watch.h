// A scripted stand-in for the path snapshot and its change reports.
#pragma once

#include <cstdint>
#include <vector>

#include "path_watch.h"

namespace os::fake {

struct PathWatchScript {
    PathSnapshot snapshot;             // what ReadPathSnapshot answers
    std::vector<std::uint32_t> reads;  // the destinations asked for
};

// The one scripted snapshot; ResetPathWatch() before each test that scripts it.
PathWatchScript& CurrentPathWatch();
void ResetPathWatch();
// Calls every live listener's onChange on the caller's thread, as a change
// report would.
void ReportPathChange();

}  // namespace os::fake

#include "PathEvents.h"
#include <algorithm>

void PathEventLog::Observe(const os::PathSnapshot& snapshot, std::int64_t timeMs) {
    lastTimeMs_ = std::max(lastTimeMs_, timeMs);
    last_ = snapshot;
}

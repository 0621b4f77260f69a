// The check's time limit (-t): the work runs beside a watch that ends it.
#pragma once

#include <chrono>
#include <functional>

namespace check {

enum class Ending {
    InTime,        // the work finished before the limit
    Stopped,       // the limit came first; the work ended soon after being asked to stop
    StillRunning,  // the limit came first and the work did not end: the process must
};

// Runs work on a thread of its own and waits for it until the deadline.
// Then asks it to stop (stop) and gives it grace to end. A work that ended
// is joined; one that did not keeps its thread, which only the end of the
// process ends (EndNow), so everything the work uses must outlive this call
// until then. The thread's own bookkeeping is shared with it, not on this
// call's stack.
Ending RunUntil(std::function<void()> work, std::chrono::steady_clock::time_point deadline,
                const std::function<void()>& stop, std::chrono::milliseconds grace);

}  // namespace check

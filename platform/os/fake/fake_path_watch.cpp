/*
 * Fakes path snapshots and change reports. Each listener registers its callback in a shared list
 * for its lifetime, and ReportPathChange calls each of them in turn on the caller's thread.
 */
#include "fake_path_watch.h"

#include <algorithm>
#include <mutex>

namespace os {

struct PathChangeListener::State {
    std::function<void()> onChange;
};

namespace {
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<PathChangeListener::State*>& Listeners() {
    static std::vector<PathChangeListener::State*> listeners;
    return listeners;
}
}  // namespace

namespace fake {
PathWatchScript& CurrentPathWatch() {
    static PathWatchScript script;
    return script;
}
void ResetPathWatch() {
    std::lock_guard lock(Mutex());
    // Only the script is cleared; registered listeners stay.
    CurrentPathWatch() = {};
}
void ReportPathChange() {
    std::lock_guard lock(Mutex());
    // The mutex stays held while each callback runs, so a callback must not create or destroy a
    // PathChangeListener.
    for (PathChangeListener::State* listener : Listeners()) listener->onChange();
}
}  // namespace fake

PathSnapshot ReadPathSnapshot(std::uint32_t destination) {
    // Records the destination asked; this does not take the mutex.
    fake::CurrentPathWatch().reads.push_back(destination);
    return fake::CurrentPathWatch().snapshot;
}

PathChangeListener::PathChangeListener(std::function<void()> onChange)
    : state_(std::make_unique<State>(State{std::move(onChange)})) {
    std::lock_guard lock(Mutex());
    Listeners().push_back(state_.get());
}

PathChangeListener::~PathChangeListener() {
    std::lock_guard lock(Mutex());
    // Removal happens under the mutex, so once it is done no report can reach this listener.
    std::erase(Listeners(), state_.get());
}

bool PathChangeListener::Listening() const {
    return true;
}

}  // namespace os

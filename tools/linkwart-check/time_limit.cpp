/*
 * Runs a piece of work on its own thread and waits for it until a deadline, then asks it to stop
 * and allows a grace period. The caller and the worker share one Shared block through a
 * shared_ptr, so a detached worker can still set done after RunUntil has returned.
 */
#include "time_limit.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace check {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::function<void()> work;
};

}  // namespace

Ending RunUntil(std::function<void()> work, std::chrono::steady_clock::time_point deadline,
                const std::function<void()>& stop, std::chrono::milliseconds grace) {
    auto shared = std::make_shared<Shared>();
    shared->work = std::move(work);
    std::thread worker([shared] {
        shared->work();
        // done is set under the mutex, so the caller cannot check the predicate and then miss the
        // notify.
        const std::lock_guard lock(shared->mutex);
        shared->done = true;
        shared->ended.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    if (shared->ended.wait_until(lock, deadline, [&] { return shared->done; })) {
        lock.unlock();
        worker.join();
        return Ending::InTime;
    }
    // stop runs without the lock held; otherwise a stop that waits for the worker would deadlock
    // against the worker taking the mutex.
    lock.unlock();
    if (stop) stop();
    lock.lock();
    const bool ended = shared->ended.wait_for(lock, grace, [&] { return shared->done; });
    lock.unlock();
    if (ended) {
        worker.join();
        return Ending::Stopped;
    }
    // Detaching is required because destroying a joinable std::thread calls std::terminate.
    worker.detach();
    return Ending::StillRunning;
}

}  // namespace check

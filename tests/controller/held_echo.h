// An echo from the fake system that waits as the system's echo call does on
// a silent device, for the tests of what does not wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "fake_os.h"

namespace controller_test {

// An echo that waits, as the system's echo call does on a silent device,
// until the test lets it go (or, should the test fail, five seconds). Shared
// with the echo's thread, which may outlive the test that started it.
struct HeldEcho {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool ended = false;

    static std::shared_ptr<HeldEcho> Install() {
        auto echo = std::make_shared<HeldEcho>();
        os::fake::State& system = os::fake::Current();
        system.echo = {os::EchoOutcome::TimedOut, true, {}, {}, {}, {}, {}};
        system.onEcho = [echo] {
            std::unique_lock lock(echo->mutex);
            echo->entered = true;
            echo->changed.notify_all();
            echo->changed.wait_for(lock, std::chrono::seconds(5), [&] { return echo->released; });
            echo->ended = true;
        };
        return echo;
    }
    bool WaitUntilEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return entered; });
    }
    bool Ended() {
        const std::lock_guard lock(mutex);
        return ended;
    }
    void Release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

}  // namespace controller_test

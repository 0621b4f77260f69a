// The batch of echoes on the fake system: every request is answered with the
// fake's echo at the next collection, except those to its silent
// destinations, which never are.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "echo_batch.h"
#include "fake_os.h"

namespace os {

struct EchoBatch::State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<EchoArrival> pending;  // guarded by mutex
    EchoTicket lastTicket = 0;        // guarded by mutex
};

EchoBatch::EchoBatch() : state_(std::make_unique<State>()) {}

EchoBatch::~EchoBatch() = default;

EchoSent EchoBatch::Send(IPAddr destination, DWORD /*timeoutMs*/) {
    fake::State& system = fake::Current();
    EchoSent sent;
    sent.at = std::chrono::steady_clock::now();
    const std::lock_guard lock(state_->mutex);
    ++system.batchEchoes;
    if (!system.echo.sent) {
        sent.failed = system.echo;
        return sent;
    }
    sent.ticket = ++state_->lastTicket;
    if (system.silentEchoes.contains(destination) || system.echo.outcome == EchoOutcome::TimedOut)
        return sent;
    EchoResult result = system.echo;
    if (!result.from) result.from = destination;
    state_->pending.push_back(EchoArrival{sent.ticket, result, sent.at});
    state_->arrived.notify_all();
    return sent;
}

int EchoBatch::AnswerSocket() const {
    return -1;  // the answers are made up in Collect
}

void EchoBatch::Forget(EchoTicket ticket) {
    const std::lock_guard lock(state_->mutex);
    std::erase_if(state_->pending,
                  [ticket](const EchoArrival& arrival) { return arrival.ticket == ticket; });
}

std::vector<EchoArrival> EchoBatch::Collect(std::chrono::milliseconds wait) {
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_for(lock, wait, [this] { return !state_->pending.empty(); });
    std::vector<EchoArrival> arrivals(state_->pending.begin(), state_->pending.end());
    state_->pending.clear();
    return arrivals;
}

}  // namespace os

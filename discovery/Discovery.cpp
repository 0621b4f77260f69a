#include "Discovery.h"

#include <utility>

namespace discovery {

Discovery::Discovery(Settings settings) : settings_(std::move(settings)) {}

Discovery::~Discovery() {
    Cancel();
    Wait();
}

void Discovery::SetOnProgress(ProgressHandler handler) {
    onProgress_ = std::move(handler);
}
void Discovery::SetOnResponder(ResponderHandler handler) {
    onResponder_ = std::move(handler);
}
void Discovery::SetOnFinished(FinishedHandler handler) {
    onFinished_ = std::move(handler);
}

void Discovery::Start() {
    if (running_.exchange(true)) return;
    worker_ = std::thread([this] { Work(); });
}

void Discovery::Cancel() {
    shared_.cancel = true;
}

bool Discovery::Running() const {
    return running_;
}

void Discovery::Wait() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

Result Discovery::Run() {
    running_ = true;
    Work();
    return Snapshot();
}

Result Discovery::Snapshot() const {
    const std::lock_guard lock(shared_.mutex);
    Result copy = shared_.result;
    SortResponders(copy.responders);
    return copy;
}

void Discovery::Work() {
    const Result result = Sweep(settings_, onProgress_, onResponder_, shared_).Run();
    // Running until the last handler has had its say: whoever asks in
    // between is not told the search ended before its end was handed on.
    if (onFinished_) onFinished_(result);
    running_ = false;
}

}  // namespace discovery

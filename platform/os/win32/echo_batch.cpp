// Echoes in batches through the system's ICMP service: IcmpSendEcho2 with
// an event of each request's own, so that the call returns at once; the
// collector waits on the events, 64 at a time (the most one wait takes),
// and reads each finished request's buffer with IcmpParseReplies.
#include "echo_batch.h"

#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>

#include <icmpapi.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include "icmp_win32.h"

namespace os {

namespace {

// A request in flight: the system writes into its buffer until its event is set.
struct InFlight {
    EchoTicket ticket = 0;
    ::HANDLE event = nullptr;
    std::vector<unsigned char> replies;
    bool forgotten = false;
};

}  // namespace

struct EchoBatch::State {
    ::HANDLE icmp = INVALID_HANDLE_VALUE;
    unsigned long openError = 0;
    std::mutex mutex;
    std::list<InFlight> inFlight;  // guarded by mutex; a list, so buffers never move
    EchoTicket lastTicket = 0;     // guarded by mutex
};

EchoBatch::EchoBatch() : state_(std::make_unique<State>()) {
    state_->icmp = ::IcmpCreateFile();
    if (state_->icmp == INVALID_HANDLE_VALUE) state_->openError = ::GetLastError();
}

EchoBatch::~EchoBatch() {
    // Closing the handle ends the requests still waiting; their buffers are
    // kept until the system has set their events.
    if (state_->icmp != INVALID_HANDLE_VALUE) ::IcmpCloseHandle(state_->icmp);
    for (InFlight& request : state_->inFlight) {
        ::WaitForSingleObject(request.event, 100);
        ::CloseHandle(request.event);
    }
}

EchoSent EchoBatch::Send(IPAddr destination, DWORD timeoutMs) {
    EchoSent sent;
    sent.at = std::chrono::steady_clock::now();
    if (state_->icmp == INVALID_HANDLE_VALUE) {
        sent.failed = OpenFailureOf(state_->openError);
        return sent;
    }
    const std::lock_guard lock(state_->mutex);
    InFlight& request = state_->inFlight.emplace_back();
    request.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    request.replies.resize(EchoReplySize());
    if (request.event == nullptr) {
        sent.failed = OpenFailureOf(::GetLastError());
        state_->inFlight.pop_back();
        return sent;
    }
    unsigned char noData = 0;  // some versions refuse a null pointer even for no data
    sent.at = std::chrono::steady_clock::now();
    ::SetLastError(0);
    const ::DWORD count = ::IcmpSendEcho2(state_->icmp, request.event, nullptr, nullptr,
                                          destination, &noData, 0, nullptr, request.replies.data(),
                                          static_cast<::DWORD>(request.replies.size()), timeoutMs);
    const unsigned long error = count == 0 ? ::GetLastError() : 0;
    if (count == 0 && error != ERROR_IO_PENDING) {
        // Refused at once: nothing is in flight.
        sent.failed = ResultOfReplies(0, error, request.replies.data());
        ::CloseHandle(request.event);
        state_->inFlight.pop_back();
        return sent;
    }
    request.ticket = ++state_->lastTicket;
    sent.ticket = request.ticket;
    return sent;
}

int EchoBatch::AnswerSocket() const {
    return -1;  // each request's answer sets its own event
}

void EchoBatch::Forget(EchoTicket ticket) {
    const std::lock_guard lock(state_->mutex);
    for (InFlight& request : state_->inFlight)
        if (request.ticket == ticket) request.forgotten = true;
}

std::vector<EchoArrival> EchoBatch::Collect(std::chrono::milliseconds wait) {
    std::vector<EchoArrival> arrivals;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::vector<::HANDLE> events;
        {
            const std::lock_guard lock(state_->mutex);
            for (auto it = state_->inFlight.begin(); it != state_->inFlight.end();) {
                if (::WaitForSingleObject(it->event, 0) != WAIT_OBJECT_0) {
                    if (events.size() < MAXIMUM_WAIT_OBJECTS) events.push_back(it->event);
                    ++it;
                    continue;
                }
                if (!it->forgotten) {
                    const ::DWORD count = ::IcmpParseReplies(
                        it->replies.data(), static_cast<::DWORD>(it->replies.size()));
                    const unsigned long error = count == 0 ? ::GetLastError() : 0;
                    EchoResult result = ResultOfReplies(count, error, it->replies.data());
                    // The system's own timeout is no answer: the caller's wait decides.
                    if (result.outcome != EchoOutcome::TimedOut)
                        arrivals.push_back(
                            EchoArrival{it->ticket, result, std::chrono::steady_clock::now()});
                }
                ::CloseHandle(it->event);
                it = state_->inFlight.erase(it);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!arrivals.empty() || now >= deadline) return arrivals;
        // The oldest requests are the first to end; the others are looked
        // at again within a few milliseconds.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        const ::DWORD slice = static_cast<::DWORD>(std::min<long long>(left, 5));
        if (events.empty())
            ::Sleep(slice);
        else
            ::WaitForMultipleObjects(static_cast<::DWORD>(events.size()), events.data(), FALSE,
                                     slice);
    }
}

}  // namespace os

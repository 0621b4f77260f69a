#include "raw_echo.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

// The errors met here, all in one place.
//   sendto: its errno goes back with the exchange, nothing went out; icmp.cpp
//     says what each one means for the echo.
//   ppoll EINTR: a signal; the reader waits out the rest of its time.
//   ppoll, any other (ENOMEM: no memory for the wait): the echo that was
//     reading fails with it; another waiting echo reads on.
//   recvfrom EAGAIN: nothing more queued on that socket. Any other errno
//     (ENOMEM; a raw ICMP socket without IP_RECVERR reports no errors of its
//     own) leaves that socket until ppoll finds it readable again.
//   recv while emptying the sockets before an echo: EAGAIN ends it, nothing
//     is left; any other errno ends it too, and the reader meets it again.

namespace os {

namespace {

// The most a raw ICMP packet we read needs: an IP header with options, the
// ICMP header, the quoted IP header with options and the quoted ICMP header.
// The rest of a longer one is cut off unread.
constexpr std::size_t kPacketBuffer = 60 + kIcmpHeaderSize + 60 + kIcmpHeaderSize;

// Between echoes the sockets gather every echo reply and ICMP error of the
// host, up to their receive buffer; so many are dropped at most, so that a
// flood cannot hold up the echo that comes next.
constexpr int kMostDiscarded = 1024;

}  // namespace

RawEchoExchange::RawEchoExchange(std::vector<FileDescriptor> sockets)
    : sockets_(std::move(sockets)) {
    for (const FileDescriptor& socket : sockets_)
        polled_.push_back(pollfd{socket.get(), POLLIN, 0});
}

Exchanged RawEchoExchange::Exchange(IPAddr destination, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    Exchanged exchanged;
    Waiter me;
    me.deadline = deadline;
    std::unique_lock lock(mutex_);
    // With no echo in flight nothing queued can be for one.
    if (waiting_.empty()) DiscardQueued();
    me.key = FreeKey();
    exchanged.request = me.key;
    // Listed before the request goes out: whoever reads its answer finds it.
    waiting_.emplace(me.key, &me);
    lock.unlock();

    const auto request = EchoRequest(me.key);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    if (::sendto(sockets_.front().get(), request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        exchanged.sendError = errno;

    lock.lock();
    while (exchanged.sendError == 0 && !me.answer && Clock::now() < deadline) {
        if (reading_) {
            // Woken by the reader with the answer, to read on when the reader
            // leaves, or at the end of this echo's own wait.
            me.wake.wait_until(lock, deadline);
            continue;
        }
        reading_ = true;
        lock.unlock();
        exchanged.waitError = ReadUntil(deadline, me);
        lock.lock();
        reading_ = false;
        if (exchanged.waitError != 0) break;
    }
    waiting_.erase(me.key);
    if (!reading_) WakeNextReader();
    exchanged.answer = std::move(me.answer);
    return exchanged;
}

// A key no echo in flight holds. The sequence numbers come round again only
// after 65536 echoes, far more than are ever in flight at once.
EchoKey RawEchoExchange::FreeKey() const {
    const std::uint16_t identifier = EchoIdentifier();
    for (;;) {
        const EchoKey key{identifier, NextSequence()};
        if (!waiting_.contains(key)) return key;
    }
}

void RawEchoExchange::DiscardQueued() {
    std::array<unsigned char, kPacketBuffer> packet{};
    for (const FileDescriptor& socket : sockets_) {
        for (int read = 0; read < kMostDiscarded; ++read)
            if (::recv(socket.get(), packet.data(), packet.size(), MSG_DONTWAIT) < 0) break;
    }
}

// Reads the sockets, as the one reader, until this echo's answer is in, its
// wait is over, or the wait fails (its errno; 0 otherwise). Hands what it
// reads to the echoes waiting for it.
int RawEchoExchange::ReadUntil(Clock::time_point deadline, const Waiter& reader) {
    std::array<unsigned char, kPacketBuffer> packet{};
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return 0;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
        const timespec timeout{static_cast<std::time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        if (::ppoll(polled_.data(), polled_.size(), &timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (const pollfd& socket : polled_) {
            if (socket.revents == 0) continue;
            for (;;) {
                sockaddr_in source{};
                socklen_t sourceSize = sizeof source;
                const ssize_t received =
                    ::recvfrom(socket.fd, packet.data(), packet.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&source), &sourceSize);
                if (received < 0) break;
                const std::optional<EchoAnswer> answer = ParseRawPacket(
                    packet.data(), static_cast<std::size_t>(received), source.sin_addr.s_addr);
                if (answer && Deliver(*answer, reader)) return 0;
                if (Clock::now() >= deadline) return 0;
            }
        }
    }
}

// Hands an answer to the echo waiting for it; true when that is the reader.
bool RawEchoExchange::Deliver(const EchoAnswer& answer, const Waiter& reader) {
    const std::lock_guard lock(mutex_);
    const auto found = waiting_.find(answer.key);
    // Nobody waits for it any more, or it has its answer already (the same
    // packet read from another socket, a second reply): dropped. So is an
    // answer read after its echo's wait is over, as the ping socket's would be.
    if (found == waiting_.end() || found->second->answer) return false;
    Waiter& waiter = *found->second;
    if (Clock::now() >= waiter.deadline) return false;
    waiter.answer = answer;
    if (&waiter == &reader) return true;
    // While the lock is held: the waiter cannot leave, and its condition
    // variable is still there.
    waiter.wake.notify_one();
    return false;
}

// Someone must read while echoes wait: one of them takes it on.
void RawEchoExchange::WakeNextReader() {
    for (const auto& [key, waiter] : waiting_) {
        if (!waiter->answer) {
            waiter->wake.notify_one();
            return;
        }
    }
}

}  // namespace os

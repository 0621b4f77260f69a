// The raw ICMP sockets of the echo, opened before the toolkit starts, and
// the end of CAP_NET_RAW in this process, as iputils ping gives its
// capabilities up as soon as its sockets exist.
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kept_echo_sockets.h"
#include "net_raw_capability.h"
#include "prepare_echo.h"

// The errors met here, all in one place.
//   Ping socket probed at start: any errno (EACCES or EPERM outside
//     net.ipv4.ping_group_range, EPROTONOSUPPORT or EAFNOSUPPORT without ping
//     sockets, EMFILE and the like) means "not allowed"; the raw socket is
//     tried then, and its errno is the one that counts.
//   The errno a loan without a socket carries, for IcmpCreateFile to name:
//     EPERM   none kept: neither root nor CAP_NET_RAW when the program
//             started, or a ping socket was allowed then, so no raw one was
//             opened, and the capability is gone since
//     EMFILE  every kept socket is lent to an echo still running
//     others  as the raw socket() call gave them at start (EMFILE, ENFILE,
//             ENOBUFS, ENOMEM, EAFNOSUPPORT), or now in a process that never
//             prepared
//   recv while emptying a kept socket: EAGAIN ends it, nothing is left; any
//     other error ends it too, and the echo's own receive meets it again.
//   setsockopt(ICMP_FILTER) fails only on kernels without the filter: the
//     socket serves unfiltered.

namespace os {

namespace {

struct KeptSocket {
    int fd;
    bool lent;
};

// The kept sockets live as long as the program and are never closed.
struct Pool {
    std::mutex mutex;
    bool prepared = false;
    std::vector<KeptSocket> sockets;
    int error = 0;  // errno that explains why none is kept
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Whether this user may open a ping socket that reports ICMP errors, which is
// what the echo takes before a raw socket. Any failure counts as "no"; a raw
// socket is then tried, and its own errno is the one kept.
bool PingSocketAllowed() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return false;
    const int on = 1;
    const bool reportsErrors = ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) == 0;
    ::close(fd);
    return reportsErrors;
}

// Wake only for echo replies and the errors the echo reads, not for every
// ICMP packet the host gets. A kernel that refuses the filter still serves:
// the echo sorts out the rest, only with more wake-ups.
void FilterIcmpTypes(int fd) {
    icmp_filter filter{};
    filter.data =
        ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_TIME_EXCEEDED));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

int OpenRawSocket() {
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// A kept socket hears every echo reply and error of the host between two
// runs; the run wants only what comes after its own request.
void DiscardQueued(int fd) {
    std::array<unsigned char, 1500> packet{};
    while (::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT) >= 0) {
    }
}

[[noreturn]] void Stop(const char* why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
    std::abort();
}

// Capabilities belong to each thread: a thread that exists before the drop
// would keep them. /proc missing: nothing to tell, go on.
void RequireSingleThread() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Threads:") && std::stoi(line.substr(8)) != 1)
            Stop("the echo sockets must be prepared before the first thread starts");
    }
}

}  // namespace

void PrepareEchoSockets(std::size_t count) {
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    if (pool.prepared) return;
    RequireSingleThread();
    if (!PingSocketAllowed()) {
        // The only calls that need the capability: raised for them, lowered
        // at the end of this block.
        const RaisedNetRawCapability raised;
        while (pool.sockets.size() < count) {
            const int fd = OpenRawSocket();
            if (fd < 0) {
                pool.error = errno;
                break;
            }
            pool.sockets.push_back(KeptSocket{fd, false});
        }
    }
    DropNetRawCapability();
    for (const KeptSocket& kept : pool.sockets) FilterIcmpTypes(kept.fd);
    if (pool.sockets.empty() && pool.error == 0) pool.error = EPERM;
    pool.prepared = true;
}

RawSocketLoan BorrowRawSocket() {
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    if (!pool.prepared) {
        const int fd = OpenRawSocket();
        if (fd < 0) return RawSocketLoan{{}, errno};
        FilterIcmpTypes(fd);
        return RawSocketLoan{LentRawSocket(fd, LentRawSocket::kOpenedOnDemand), 0};
    }
    if (pool.sockets.empty()) return RawSocketLoan{{}, pool.error};
    for (std::size_t slot = 0; slot < pool.sockets.size(); ++slot) {
        KeptSocket& kept = pool.sockets[slot];
        if (kept.lent) continue;
        kept.lent = true;
        DiscardQueued(kept.fd);
        return RawSocketLoan{LentRawSocket(kept.fd, slot), 0};
    }
    return RawSocketLoan{{}, EMFILE};
}

LentRawSocket::~LentRawSocket() {
    GiveBack();
}

LentRawSocket::LentRawSocket(LentRawSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), slot_(other.slot_) {}

LentRawSocket& LentRawSocket::operator=(LentRawSocket&& other) noexcept {
    if (this != &other) {
        GiveBack();
        fd_ = std::exchange(other.fd_, -1);
        slot_ = other.slot_;
    }
    return *this;
}

void LentRawSocket::GiveBack() {
    if (fd_ < 0) return;
    if (slot_ == kOpenedOnDemand) {
        ::close(fd_);
    } else {
        Pool& pool = ThePool();
        const std::lock_guard lock(pool.mutex);
        pool.sockets[slot_].lent = false;
    }
    fd_ = -1;
}

}  // namespace os

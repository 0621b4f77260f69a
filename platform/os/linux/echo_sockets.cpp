// The raw ICMP sockets of the echo, opened before the toolkit starts, and
// the end of CAP_NET_RAW in this process, as iputils ping gives its
// capabilities up as soon as its sockets exist.
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
//   The errno the echo names when it finds no raw socket:
//     EPERM   none kept: neither root nor CAP_NET_RAW when the program
//             started, or a ping socket was allowed then, so no raw one was
//             opened, and the capability is gone since
//     others  as the raw socket() call gave them at start (EMFILE, ENFILE,
//             ENOBUFS, ENOMEM, EAFNOSUPPORT), or now in a process that never
//             prepared
//   setsockopt(ICMP_FILTER) fails only on kernels without the filter: the
//     socket serves unfiltered.

namespace os {

namespace {

// The kept sockets live as long as the program, and as long as an echo on
// them runs.
struct Pool {
    std::mutex mutex;
    bool prepared = false;
    std::shared_ptr<RawEchoExchange> shared;
    int error = 0;  // errno that explains why none is kept
    // One more for the batches of echoes, which read theirs alone.
    std::shared_ptr<FileDescriptor> batch;
    bool batchLent = false;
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

void PrepareEchoSockets(std::size_t rawSockets) {
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    if (pool.prepared) return;
    RequireSingleThread();
    std::vector<FileDescriptor> kept;
    if (!PingSocketAllowed()) {
        // The only calls that need the capability: raised for them, lowered
        // at the end of this block.
        const RaisedNetRawCapability raised;
        while (kept.size() < std::max<std::size_t>(rawSockets, 1)) {
            FileDescriptor socket(OpenRawSocket());
            if (!socket.valid()) {
                pool.error = errno;
                break;
            }
            kept.push_back(std::move(socket));
        }
        if (!kept.empty()) {
            FileDescriptor socket(OpenRawSocket());
            if (socket.valid()) pool.batch = std::make_shared<FileDescriptor>(std::move(socket));
        }
    }
    DropNetRawCapability();
    for (const FileDescriptor& socket : kept) FilterIcmpTypes(socket.get());
    if (pool.batch) FilterIcmpTypes(pool.batch->get());
    if (!kept.empty())
        pool.shared = std::make_shared<RawEchoExchange>(std::move(kept));
    else if (pool.error == 0)
        pool.error = EPERM;
    pool.prepared = true;
}

RawEchoSockets RawSocketsForEcho() {
    Pool& pool = ThePool();
    {
        const std::lock_guard lock(pool.mutex);
        if (pool.prepared) return RawEchoSockets{pool.shared, pool.shared ? 0 : pool.error};
    }
    FileDescriptor socket(OpenRawSocket());
    if (!socket.valid()) return RawEchoSockets{nullptr, errno};
    FilterIcmpTypes(socket.get());
    std::vector<FileDescriptor> own;
    own.push_back(std::move(socket));
    return RawEchoSockets{std::make_shared<RawEchoExchange>(std::move(own)), 0};
}

BatchRawSocket RawSocketForBatch() {
    Pool& pool = ThePool();
    {
        const std::lock_guard lock(pool.mutex);
        if (pool.prepared) {
            if (!pool.batch) return BatchRawSocket{nullptr, pool.error != 0 ? pool.error : EPERM};
            if (pool.batchLent) return BatchRawSocket{nullptr, EBUSY};
            pool.batchLent = true;
            // Given back when the batch lets go of it.
            const std::shared_ptr<const FileDescriptor> lent(
                pool.batch.get(), [kept = pool.batch](const FileDescriptor*) {
                    Pool& owner = ThePool();
                    const std::lock_guard giveBack(owner.mutex);
                    owner.batchLent = false;
                });
            return BatchRawSocket{lent, 0};
        }
    }
    FileDescriptor socket(OpenRawSocket());
    if (!socket.valid()) return BatchRawSocket{nullptr, errno};
    FilterIcmpTypes(socket.get());
    return BatchRawSocket{std::make_shared<const FileDescriptor>(std::move(socket)), 0};
}

}  // namespace os

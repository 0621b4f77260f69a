// Sockets start-up: Linux needs none, so "ready" means an IPv4 datagram
// socket can be had right now.
#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "errno_code.h"
#include "os.h"

namespace os {

SocketsResult StartSockets() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        ::close(probe);
        return {SocketsOutcome::Ready, std::nullopt};
    }
    const int error = errno;
    switch (error) {
        case EAFNOSUPPORT:  // no IPv4 in this kernel: the layer is not there
        case EPROTONOSUPPORT:
            return {SocketsOutcome::LayerMissing, ErrnoCode(error)};
        case EACCES:  // a security module refuses this program sockets
        case EPERM:
            return {SocketsOutcome::NotPermitted, ErrnoCode(error)};
        default:  // EMFILE, ENFILE, ENOBUFS, ENOMEM: no socket to be had now
            return {SocketsOutcome::NoSocket, ErrnoCode(error)};
    }
}

}  // namespace os

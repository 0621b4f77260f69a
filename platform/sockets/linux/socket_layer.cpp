#include "socket_layer.h"

#include <sys/socket.h>

#include <array>

namespace os {

sockaddr_in SocketAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = endpoint.address;
    return address;
}

Endpoint EndpointOf(const sockaddr_in& address) {
    return Endpoint{address.sin_addr.s_addr, ntohs(address.sin_port)};
}

void DiscardErrorQueue(int fd) {
    std::array<char, 512> control{};
    // Bounded: the queue holds one entry per ICMP error, and new ones may
    // arrive while it is read.
    for (int read = 0; read < 64; ++read) {
        msghdr message{};
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    }
}

}  // namespace os

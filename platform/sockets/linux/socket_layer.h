// What the datagram client and the search share of Linux's sockets: the
// socket address of an endpoint and back, and the error queue that
// IP_RECVERR fills.
#pragma once

#include <netinet/in.h>

#include "endpoint.h"

namespace os {

sockaddr_in SocketAddress(const Endpoint& endpoint);
// The sender a receive named; check its family apart.
Endpoint EndpointOf(const sockaddr_in& address);

// With IP_RECVERR an ICMP error about an earlier datagram stays on the
// socket's error queue after a receive or send has reported it, and poll
// keeps flagging POLLERR until it is read from there: a later wait would
// never sleep again. Takes what waits there off, unread.
void DiscardErrorQueue(int fd);

}  // namespace os

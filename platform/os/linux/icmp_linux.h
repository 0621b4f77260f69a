// Linux only: the ICMP socket the echo uses, and which kind it is.
#pragma once

#include <memory>

#include "os.h"

namespace os {

enum class IcmpSocketKind { None, Datagram, Raw };

// An ICMP socket for echo requests, opened as the echo opens it: a ping
// socket where the system allows it, else a raw one (with CAP_NET_RAW
// raised only for that call), and closed by the destructor.
class IcmpSocket {
  public:
    IcmpSocket();
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Datagram: an unprivileged ping socket; Raw: the fallback that needs
    // CAP_NET_RAW; None: no socket could be opened.
    IcmpSocketKind Kind() const;
    // One request without payload; without a socket, why there is none.
    EchoResult Echo(IPAddr destination, DWORD timeoutMs);

  private:
    struct Endpoint;
    std::unique_ptr<Endpoint> state_;
};

}  // namespace os

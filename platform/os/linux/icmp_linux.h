// Linux only: the ICMP socket the echo uses, and which kind it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "file_descriptor.h"
#include "icmp_wire.h"
#include "os.h"

namespace os {

enum class IcmpSocketKind { None, Datagram, Raw };

// One echo, and the sequence numbers behind it: the request's, and the one
// the packet that answered carries (a reply's own, or that of the request an
// ICMP error quotes).
struct EchoExchange {
    EchoResult result;
    std::uint16_t sequence = 0;
    std::optional<std::uint16_t> answeredSequence;
};

// What the echo sends and receives with: a ping socket of its own where the
// system allows it, which gets only the replies and errors of its own
// requests; else the raw ICMP sockets the program opened at start, shared
// with every other echo at the same time (a process that never prepared them
// opens a raw socket of its own, with the privilege it holds). The ping
// socket, or one of its own, is closed by the destructor.
class IcmpSocket {
  public:
    IcmpSocket();
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket&) = delete;
    IcmpSocket& operator=(const IcmpSocket&) = delete;

    // Datagram: an unprivileged ping socket; Raw: the fallback that needs
    // CAP_NET_RAW, or needed it at start; None: no socket to be had.
    IcmpSocketKind Kind() const;
    // One request without payload; without a socket, why there is none.
    EchoResult Echo(IPAddr destination, DWORD timeoutMs);
    EchoExchange Exchange(IPAddr destination, DWORD timeoutMs);

  private:
    struct Endpoint;
    std::unique_ptr<Endpoint> state_;
};

// The parts of the echo that the batch of echoes (echo_batch.cpp) shares.
// A ping socket's echo reply or the ICMP error about one of its requests,
// whatever its sequence; none for anything else or nothing to read.
std::optional<EchoAnswer> ReadPingSocketReply(int fd);
std::optional<EchoAnswer> ReadPingSocketError(int fd);
// Whether a raw socket may serve where the ping socket failed this way.
bool RawSocketMayServe(int pingSocketError);
// A ping socket reports the ICMP errors about our requests only on its error
// queue. Without that a router's "host unreachable" reads as a timeout: the
// verdict is the same, only later and with another reason.
bool ReportErrors(const FileDescriptor& pingSocket);
// Why there is no socket, as the echo reports it.
EchoOutcome OpenFailureOf(int error);
// The neutral result of one exchange.
EchoResult ResultOf(const Exchanged& exchanged);

}  // namespace os

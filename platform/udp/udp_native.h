// The calls beneath the datagram client, made once per system (each
// system's udp.cpp, which also defines TIdUDPClient::Native, the client's
// constructor and destructor); IdUDPClient.cpp writes the rest once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "IdUDPClient.h"
#include "endpoint.h"
#include "os.h"

namespace udp {

using Native = TIdUDPClient::Native;

// The failures the shared part raises, each as the system's own error.
enum class Fault {
    NotConnected,   // no socket is open
    NoDestination,  // not a dotted-decimal address, or no port
    TooLarge,       // a datagram longer than the buffer
};
[[noreturn]] void Raise(Fault fault);
// "Socket Error # <code>" with the system's description, its name where it
// has none.
[[noreturn]] void RaiseSocketError(int code);
// The same error, made without raising it.
EIdSocketError SocketErrorOf(int code);

// ---- Each system's terms ------------------------------------------------------

// The system's code for each fault.
struct FaultCodes {
    int notConnected;
    int noDestination;
    int tooLarge;
};
extern const FaultCodes kFaultCodes;
// The codes that mean more than "failed", and what they mean.
struct CodeMeaning {
    int code;
    os::SocketFailure failure;
};
std::span<const CodeMeaning> CodeMeanings();
// A code's name and the system's text.
os::SystemCode SystemCodeOf(int code);

// ---- Each system's calls ------------------------------------------------------

bool IsOpen(const Native& native);
// Whether a socket was had, and why not.
struct Opened {
    bool open = false;
    os::SocketUnavailable why;
};
// Raises when the broadcast option cannot be set; the socket then stays
// open.
Opened Open(Native& native, bool broadcast);
// Closes the socket (where the system wants it, shut down first); never
// raises.
void Close(Native& native);

struct Sent {
    std::size_t bytes = 0;
    bool tooLarge = false;  // the system refused the size
};
// Raises every other failure of the send.
Sent Send(Native& native, const os::Endpoint& to, const std::uint8_t* buffer, std::size_t size);

// One wait up to timeoutMs (0 or more); false when nothing came or the wait
// failed.
bool Wait(Native& native, int timeoutMs);

// The wait for many sockets (TIdUDPWaitSet), each system's own; its
// udp.cpp defines the set's Native, constructor and destructor.
using WaitSetNative = TIdUDPWaitSet::Native;
void Watch(WaitSetNative& set, Native& native, std::uint64_t tag);
void Unwatch(WaitSetNative& set, Native& native);
bool WatchSocket(WaitSetNative& set, int socket, std::uint64_t tag);
// Appends the tags of the sockets with something to read.
void WaitSet(WaitSetNative& set, int timeoutMs, std::vector<std::uint64_t>& ready);

// Whether Read returns at once when nothing waits, so that a caller that
// waited already need not wait again before it reads.
extern const bool kReadNeverBlocks;

struct Arrival {
    int error = 0;           // the system's code of a failure that names no sender
    bool arrived = false;    // false: woken, but nothing to read
    std::size_t length = 0;  // the datagram's length, where it fitted
    bool tooLarge = false;   // longer than the buffer
    bool ipv4 = false;       // the sender is an IPv4 endpoint
    os::Endpoint sender;
};
// Reads the datagram that waits. A failure that names no sender (a port
// unreachable, ...) comes back as its code.
Arrival Read(Native& native, std::uint8_t* buffer, std::size_t size);

}  // namespace udp

// The system services the checks and the address table call.
//
// Each service returns a neutral result: what happened, as an outcome the
// core names; the facts; and the system's own code and name in that
// system's terms (errno on Linux; the Windows Sockets error, the IP status or
// the Win32 error on Windows). The Windows files make the Windows calls the
// program is built on and translate their results; the Linux files work with
// Linux's own interfaces. Tests link the fake instead. The types are our own
// so that callers never include a system header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using IPAddr = std::uint32_t;  // IPv4 address in network byte order

// ---- The system's own words -------------------------------------------------

enum class SystemKind { Linux, Windows };
// The system this build runs on; the fake can be either.
SystemKind ThisSystem();

// A code as the system reported it.
struct SystemCode {
    long number = 0;   // errno; or the Windows Sockets error, IP status or Win32 error
    std::string name;  // "EHOSTUNREACH", "WSAENOBUFS", "IP_DEST_HOST_UNREACHABLE"; may be empty
    std::string text;  // the system's description in its own language, UTF-8; may be empty
};

// ---- Sockets start-up -------------------------------------------------------

enum class SocketsOutcome {
    Ready,
    LayerMissing,        // the sockets layer is not there (WSASYSNOTREADY; no IPv4 in the kernel)
    VersionUnsupported,  // WSAVERNOTSUPPORTED
    VersionUnusable,     // WSAEINVAL: the program cannot use the version asked for
    TooManyPrograms,     // WSAEPROCLIM; counted as ready, as the start-up rule says
    StartedWithError,    // another start-up code; counted as ready
    NoSocket,            // no IPv4 datagram socket to be had: descriptors or memory used up
    NotPermitted,        // a security rule refuses this program a socket
};
struct SocketsResult {
    SocketsOutcome outcome = SocketsOutcome::Ready;
    std::optional<SystemCode> code;  // for every outcome but Ready
};
// Windows: WSAStartup for version 1.1 (and its WSACleanup). Linux: whether an
// IPv4 datagram socket can be had right now.
SocketsResult StartSockets();

// Why a socket of the datagram client or the search could not be had.
struct SocketUnavailable {
    // Set when the sockets layer did not start for it (Windows: the start-up
    // of Winsock 2 failed); never on Linux.
    std::optional<SocketsOutcome> startUp;
    std::optional<SystemCode> code;  // the system's code, where it gave one
};

// ---- Network presence -------------------------------------------------------

struct NetworkResult {
    bool present = false;
    // The interfaces other than loopback that are up and running; empty
    // where the system names none (Windows: the metric carries no names).
    std::vector<std::string> interfacesUp;
};
// Windows: GetSystemMetrics(SM_NETWORK). Linux: an interface other than
// loopback is up and running.
NetworkResult ReadNetworkPresence();

// ---- Internet state ---------------------------------------------------------

struct DefaultRoute {
    IPAddr gateway = 0;  // network byte order; 0 for a route without gateway
    std::string interfaceName;
};
struct InternetResult {
    bool connected = false;
    // How, where the system says (Windows' connection flags).
    bool lan = false;
    bool modem = false;
    bool proxy = false;
    bool offline = false;
    bool routesRead = false;            // the routing table could be read
    std::optional<DefaultRoute> route;  // the IPv4 default route, when there is one
};
// Windows: InternetGetConnectedState, and the default route from the IPv4
// routing table. Linux: connected when an IPv4 default route exists.
InternetResult ReadInternetState();

// ---- ICMP echo --------------------------------------------------------------

enum class EchoOutcome {
    Replied,              // the destination's own echo reply
    TimedOut,             // nothing came within the wait
    NetUnreachable,       // an ICMP "destination unreachable" about our request: net,
    HostUnreachable,      //   host,
    ProtocolUnreachable,  //   protocol,
    PortUnreachable,      //   port,
    OtherUnreachable,     //   or another code (such as "prohibited by filter")
    TtlExpired,           // an ICMP "time exceeded" about our request
    OtherError,           // another error about our request
    NoRoute,              // not sent: this PC has no route to the destination
    Prohibited,           // not sent: a route or the firewall forbids it
    Discarded,            // not sent: a "blackhole" route swallows it
    NotPermitted,         // no ICMP for this program at all
    NoResources,          // no ICMP socket or handle: descriptors or memory used up
    Failed,               // any other failure
};
struct EchoResult {
    EchoOutcome outcome = EchoOutcome::Failed;
    bool sent = false;                // the request went out
    std::optional<IPAddr> from;       // who answered: the destination or a router
    std::optional<std::uint8_t> ttl;  // of that answer, where the system gives it
    std::optional<int> icmpType;      // of an ICMP error, where the system gives it
    std::optional<int> icmpCode;
    std::optional<SystemCode> code;  // the system's code, for every outcome but Replied
};
// One echo request without payload, waiting up to timeoutMs for the answer.
// Any number may run at the same time, from any thread; each gets the answer
// to its own request. Windows: IcmpCreateFile, IcmpSendEcho, IcmpCloseHandle,
// a handle per call. Linux: a ping socket per call, or the raw ICMP sockets
// kept from the program's start, which every echo shares.
EchoResult Echo(IPAddr destination, DWORD timeoutMs);

// ---- Datagram client failures ------------------------------------------------

// What a failed send or receive of the datagram client means; the client
// raises its socket errors with it.
enum class SocketFailure {
    Other,
    PortUnreachable,     // an ICMP port unreachable answered the query
    TooLarge,            // a datagram longer than the buffer
    NotPermitted,        // a broadcast address without the broadcast option, a firewall
    NetworkUnreachable,  // no route to the network
    HostUnreachable,     // no route to the host
};

// ---- IPv4 address table -----------------------------------------------------

inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

// One row is 24 bytes; the table is a 32-bit count followed by the rows.
struct MIB_IPADDRROW {
    DWORD dwAddr;  // network byte order
    DWORD dwIndex;
    DWORD dwMask;  // network byte order
    DWORD dwBCastAddr;
    DWORD dwReasmSize;
    std::uint16_t unused1;
    std::uint16_t wType;
};
static_assert(sizeof(MIB_IPADDRROW) == 24);

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};
inline constexpr ULONG kIpAddrTableHeaderSize = sizeof(DWORD);

// table may be null when *size is 0. Stores the needed size back and returns
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, ULONG* size, BOOL order);

// ---- Message texts ----------------------------------------------------------

// The system's text for a code that GetIpAddrTable returned, as UTF-8 and
// as the system ends it; empty when the system has none.
std::string SystemMessage(DWORD code);

// The name of an interface by its index; empty when the system gives none.
std::string InterfaceName(DWORD index);

// This computer's name.
std::string ComputerName();

}  // namespace os

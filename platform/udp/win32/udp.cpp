// The datagram client's calls over Windows Sockets 2. The sockets library
// is loaded when the client is created and started for the client's whole
// life, so a system without it is reported once, at start-up.
#include "IdUDPClient.h"
#include "socket_layer.h"
#include "system_text.h"
#include "udp_native.h"

#include <algorithm>
#include <climits>

namespace {

os::SocketFailure FailureOf(int code) {
    switch (code) {
        case WSAECONNRESET:  // Windows after an ICMP port unreachable
            return os::SocketFailure::PortUnreachable;
        case WSAEMSGSIZE:
            return os::SocketFailure::TooLarge;
        case WSAEACCES:  // a broadcast address without the broadcast option
            return os::SocketFailure::NotPermitted;
        case WSAENETUNREACH:
            return os::SocketFailure::NetworkUnreachable;
        case WSAEHOSTUNREACH:
            return os::SocketFailure::HostUnreachable;
        default:
            return os::SocketFailure::Other;
    }
}

// "Socket Error # <code>" with the system's description of the code, as
// for every other text of the system. Where the system has none, the code's
// name stands in its place, and the code's system text stays empty.
[[noreturn]] void RaiseSocketError(int code) {
    os::SystemCode system = win32::WinsockCode(code);
    const std::string description = !system.text.empty()   ? system.text
                                    : !system.name.empty() ? system.name
                                                           : "Unknown error";
    throw EIdSocketError(code, description, FailureOf(code), system.name, system.text);
}

}  // namespace

struct TIdUDPClient::Native {
    win32::Winsock2 winsock;  // outlives the socket
    win32::OwnedSocket socket;
};

TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {
    const win32::Winsock2& winsock = native_->winsock;
    // A failed start-up is not reported here: the first socket then fails
    // and says so.
    if (!winsock.Loaded())
        throw EIdWinsockStubError("Error on loading Winsock2 library (" + winsock.Library() +
                                  "): " + win32::SystemText(winsock.LoadError()));
}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

namespace udp {

void Raise(Fault fault) {
    switch (fault) {
        case Fault::NotConnected:
            RaiseSocketError(WSAENOTCONN);
        case Fault::NoDestination:
            RaiseSocketError(WSAEDESTADDRREQ);
        case Fault::TooLarge:
            break;
    }
    RaiseSocketError(WSAEMSGSIZE);
}

bool IsOpen(const Native& native) {
    return native.socket.valid();
}

bool Open(Native& native, bool broadcast) {
    const win32::Winsock2Calls& api = native.winsock.Calls();
    native.socket = win32::OwnedSocket(api, api.socket(AF_INET, SOCK_DGRAM, 0));
    if (!native.socket.valid()) return false;
    const BOOL option = broadcast ? TRUE : FALSE;
    if (api.setsockopt(native.socket.get(), SOL_SOCKET, SO_BROADCAST,
                       reinterpret_cast<const char*>(&option), sizeof option) == SOCKET_ERROR)
        RaiseSocketError(api.WSAGetLastError());
    return true;
}

void Close(Native& native) {
    native.winsock.Calls().shutdown(native.socket.get(), SD_SEND);
    native.socket.reset();
}

Sent Send(Native& native, const os::Endpoint& to, const std::uint8_t* buffer, std::size_t size) {
    const win32::Winsock2Calls& api = native.winsock.Calls();
    if (size > static_cast<std::size_t>(INT_MAX)) return Sent{0, true};
    const sockaddr_in address = win32::SocketAddress(to);
    const int sent = api.sendto(native.socket.get(), reinterpret_cast<const char*>(buffer),
                                static_cast<int>(size), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent != SOCKET_ERROR) return Sent{static_cast<std::size_t>(sent), false};
    const int code = api.WSAGetLastError();
    if (code == WSAEMSGSIZE) return Sent{0, true};
    RaiseSocketError(code);  // WSAEACCES for broadcast without SO_BROADCAST, ...
}

bool Wait(Native& native, int timeoutMs) {
    fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = native.socket.get();
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return native.winsock.Calls().select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

Arrival Read(Native& native, std::uint8_t* buffer, std::size_t size) {
    const win32::Winsock2Calls& api = native.winsock.Calls();
    sockaddr_in from{};
    int fromSize = sizeof from;
    const int capacity = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int length = api.recvfrom(native.socket.get(), reinterpret_cast<char*>(buffer), capacity,
                                    0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    const int error = length == SOCKET_ERROR ? api.WSAGetLastError() : 0;
    // An oversize datagram still names its sender; other failures do not
    // (WSAECONNRESET after a port unreachable, ...).
    if (length == SOCKET_ERROR && error != WSAEMSGSIZE) RaiseSocketError(error);
    Arrival arrival;
    arrival.arrived = true;
    arrival.tooLarge = length == SOCKET_ERROR;
    arrival.length = arrival.tooLarge ? size : static_cast<std::size_t>(length);
    arrival.ipv4 = from.sin_family == AF_INET;
    arrival.sender = win32::EndpointOf(from);
    return arrival;
}

}  // namespace udp

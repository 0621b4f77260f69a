// The datagram client's calls over Windows Sockets 2. The sockets library
// is loaded when the client is created and started for the client's whole
// life, so a system without it is reported once, at start-up.
#include "IdUDPClient.h"
#include "socket_layer.h"
#include "system_text.h"
#include "udp_native.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <vector>

struct TIdUDPClient::Native {
    win32::Winsock2 winsock;  // outlives the socket
    win32::OwnedSocket socket;
};

TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {
    const win32::Winsock2& winsock = native_->winsock;
    // A failed start-up is not reported here: the first activation then
    // finds no socket and names the start-up's code.
    if (!winsock.Loaded())
        throw EIdWinsockStubError("Error on loading Winsock2 library (" + winsock.Library() +
                                  "): " + win32::SystemText(winsock.LoadError()));
}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

namespace udp {

const FaultCodes kFaultCodes{WSAENOTCONN, WSAEDESTADDRREQ, WSAEMSGSIZE};
const bool kReadNeverBlocks = false;  // a blocking socket: select first

std::span<const CodeMeaning> CodeMeanings() {
    static constexpr CodeMeaning meanings[] = {
        {WSAECONNRESET, os::SocketFailure::PortUnreachable},  // after an ICMP port unreachable
        {WSAEMSGSIZE, os::SocketFailure::TooLarge},
        {WSAEACCES, os::SocketFailure::NotPermitted},  // broadcast without the option
        {WSAENETUNREACH, os::SocketFailure::NetworkUnreachable},
        {WSAEHOSTUNREACH, os::SocketFailure::HostUnreachable},
    };
    return meanings;
}

// The system's description of the code, as for every other text of the
// system.
os::SystemCode SystemCodeOf(int code) {
    return win32::WinsockCode(code);
}

bool IsOpen(const Native& native) {
    return native.socket.valid();
}

Opened Open(Native& native, bool broadcast) {
    // Without the start-up no socket can be had; its code says why.
    const win32::Winsock2& winsock = native.winsock;
    if (!winsock.Started())
        return Opened{false,
                      {win32::StartUpOutcome(winsock.StartError()),
                       win32::WinsockCode(winsock.StartError())}};
    const win32::Winsock2Calls& api = winsock.Calls();
    native.socket = win32::OwnedSocket(api, api.socket(AF_INET, SOCK_DGRAM, 0));
    if (!native.socket.valid())
        return Opened{false, {std::nullopt, win32::WinsockCode(api.WSAGetLastError())}};
    const BOOL option = broadcast ? TRUE : FALSE;
    if (api.setsockopt(native.socket.get(), SOL_SOCKET, SO_BROADCAST,
                       reinterpret_cast<const char*>(&option), sizeof option) == SOCKET_ERROR)
        RaiseSocketError(api.WSAGetLastError());
    return Opened{true, {}};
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

}  // namespace udp

struct TIdUDPWaitSet::Native {
    std::map<std::uint64_t, udp::Native*> watched;
    std::map<const udp::Native*, std::uint64_t> tags;  // the other way
};

TIdUDPWaitSet::TIdUDPWaitSet() : native_(std::make_unique<Native>()) {}

TIdUDPWaitSet::~TIdUDPWaitSet() = default;

namespace udp {

void Watch(WaitSetNative& set, Native& native, std::uint64_t tag) {
    set.watched[tag] = &native;
    set.tags[&native] = tag;
}

void Unwatch(WaitSetNative& set, Native& native) {
    const auto found = set.tags.find(&native);
    if (found == set.tags.end()) return;
    set.watched.erase(found->second);
    set.tags.erase(found);
}

// The echoes' answers come as events, which select cannot wait on.
bool WatchSocket(WaitSetNative& /*set*/, int /*socket*/, std::uint64_t /*tag*/) {
    return false;
}

// select takes any number of sockets where the set is made large enough
// (FD_SETSIZE is only the size of the header's own set).
void WaitSet(WaitSetNative& set, int timeoutMs, std::vector<std::uint64_t>& ready) {
    if (set.watched.empty()) {
        ::Sleep(static_cast<DWORD>(timeoutMs));
        return;
    }
    // The count, then the sockets: room for the count's slot and its padding.
    std::vector<SOCKET> storage(set.watched.size() + 2);
    auto* readable = reinterpret_cast<fd_set*>(storage.data());
    readable->fd_count = 0;
    SOCKET* sockets = readable->fd_array;
    std::map<SOCKET, std::uint64_t> tags;
    for (const auto& [tag, native] : set.watched) {
        sockets[readable->fd_count++] = native->socket.get();
        tags[native->socket.get()] = tag;
    }
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const win32::Winsock2Calls& api = set.watched.begin()->second->winsock.Calls();
    if (api.select(0, readable, nullptr, nullptr, &timeout) <= 0) return;
    // select leaves only the ready sockets in the set.
    for (u_int k = 0; k < readable->fd_count; ++k) ready.push_back(tags[sockets[k]]);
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
    if (length == SOCKET_ERROR && error != WSAEMSGSIZE) {
        Arrival failed;
        failed.error = error;
        return failed;
    }
    Arrival arrival;
    arrival.arrived = true;
    arrival.tooLarge = length == SOCKET_ERROR;
    arrival.length = arrival.tooLarge ? size : static_cast<std::size_t>(length);
    arrival.ipv4 = from.sin_family == AF_INET;
    arrival.sender = win32::EndpointOf(from);
    return arrival;
}

}  // namespace udp

// The search's sockets on Windows: Winsock 2 datagram sockets, non-blocking,
// waited on with select. Its neighbour table is read in neighbours.cpp.
#include "discovery_services.h"
#include "os.h"
#include "system_code.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <memory>

namespace os {

namespace {

const char* WsaName(int code) {
    switch (code) {
        case WSAENOBUFS:
            return "WSAENOBUFS";
        case WSAEWOULDBLOCK:
            return "WSAEWOULDBLOCK";
        case WSAEHOSTUNREACH:
            return "WSAEHOSTUNREACH";
        case WSAENETUNREACH:
            return "WSAENETUNREACH";
        case WSAECONNRESET:
            return "WSAECONNRESET";
        case WSAEACCES:
            return "WSAEACCES";
        case WSAEADDRNOTAVAIL:
            return "WSAEADDRNOTAVAIL";
        case WSAEMFILE:
            return "WSAEMFILE";
        case WSAEMSGSIZE:
            return "WSAEMSGSIZE";
        default:
            return "";
    }
}

SystemCode WsaCode(int code) {
    return WindowsCode(static_cast<unsigned long>(code), WsaName(code));
}

// Winsock 2, loaded by name as the datagram client loads it: the program
// imports no WS2_32.DLL, so that a PC without it still shows the window and
// reports the failure where it belongs.
struct Winsock2 {
    decltype(&::WSAStartup) WSAStartup = nullptr;
    decltype(&::WSACleanup) WSACleanup = nullptr;
    decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
    decltype(&::WSAIoctl) WSAIoctl = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::ioctlsocket) ioctlsocket = nullptr;
    decltype(&::setsockopt) setsockopt = nullptr;
    decltype(&::bind) bind = nullptr;
    decltype(&::sendto) sendto = nullptr;
    decltype(&::recvfrom) recvfrom = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
    bool loaded = false;
};

template <class F>
bool Resolve(HMODULE library, const char* name, F& function) {
    // Through void(*)(): the one cast between function types GCC accepts silently.
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

// Loaded once and kept for the process's life (a known DLL, from the
// system folder).
const Winsock2& Sockets() {
    static const Winsock2 api = [] {
        Winsock2 functions;
        const HMODULE library = ::LoadLibraryW(L"ws2_32.dll");
        functions.loaded = library != nullptr &&
                           Resolve(library, "WSAStartup", functions.WSAStartup) &&
                           Resolve(library, "WSACleanup", functions.WSACleanup) &&
                           Resolve(library, "WSAGetLastError", functions.WSAGetLastError) &&
                           Resolve(library, "WSAIoctl", functions.WSAIoctl) &&
                           Resolve(library, "socket", functions.socket) &&
                           Resolve(library, "ioctlsocket", functions.ioctlsocket) &&
                           Resolve(library, "setsockopt", functions.setsockopt) &&
                           Resolve(library, "bind", functions.bind) &&
                           Resolve(library, "sendto", functions.sendto) &&
                           Resolve(library, "recvfrom", functions.recvfrom) &&
                           Resolve(library, "select", functions.select) &&
                           Resolve(library, "closesocket", functions.closesocket);
        return functions;
    }();
    return api;
}

// htons and ntohs without the library: Windows runs little-endian.
std::uint16_t SwapBytes(std::uint16_t value) {
    return static_cast<std::uint16_t>(((value & 0xFF) << 8) | (value >> 8));
}

}  // namespace

struct DiscoverySocket::Native {
    // Winsock 2.2 for the socket's life: the start-up is counted.
    struct Started {
        bool ok = false;
        Started() {
            WSADATA data{};
            ok = Sockets().loaded && Sockets().WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }
        ~Started() {
            if (ok) Sockets().WSACleanup();
        }
        Started(const Started&) = delete;
        Started& operator=(const Started&) = delete;
    } started;
    SOCKET socket = INVALID_SOCKET;
    ~Native() {
        if (socket != INVALID_SOCKET) Sockets().closesocket(socket);
    }
};

DiscoverySocket::DiscoverySocket() = default;
DiscoverySocket::~DiscoverySocket() = default;
DiscoverySocket::DiscoverySocket(DiscoverySocket&&) noexcept = default;
DiscoverySocket& DiscoverySocket::operator=(DiscoverySocket&&) noexcept = default;

std::optional<SystemCode> DiscoverySocket::Open(std::uint32_t localAddress, bool broadcast) {
    auto native = std::make_unique<Native>();
    if (!native->started.ok) return WsaCode(WSASYSNOTREADY);
    native->socket = Sockets().socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (native->socket == INVALID_SOCKET) return WsaCode(Sockets().WSAGetLastError());
    u_long nonBlocking = 1;
    if (Sockets().ioctlsocket(native->socket, FIONBIO, &nonBlocking) != 0)
        return WsaCode(Sockets().WSAGetLastError());
    const BOOL on = TRUE;
    if (broadcast && Sockets().setsockopt(native->socket, SOL_SOCKET, SO_BROADCAST,
                                          reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return WsaCode(Sockets().WSAGetLastError());
    // A port unreachable for one host must not fail the reads of the others
    // (Windows reports it as WSAECONNRESET on the next receive).
    BOOL report = FALSE;
    ::DWORD returned = 0;
    Sockets().WSAIoctl(native->socket, _WSAIOW(IOC_VENDOR, 12) /* SIO_UDP_CONNRESET */, &report,
                       sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    const int receiveBuffer = 1 << 20;
    Sockets().setsockopt(native->socket, SOL_SOCKET, SO_RCVBUF,
                         reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = localAddress;
    if (Sockets().bind(native->socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) !=
        0)
        return WsaCode(Sockets().WSAGetLastError());
    native_ = std::move(native);
    return std::nullopt;
}

bool DiscoverySocket::IsOpen() const {
    return native_ != nullptr && native_->socket != INVALID_SOCKET;
}

DiscoverySend DiscoverySocket::SendTo(const Endpoint& to, const std::uint8_t* bytes,
                                      std::size_t size) {
    DiscoverySend result;
    if (!IsOpen()) {
        result.outcome = DiscoverySendOutcome::Refused;
        result.code = WsaCode(WSAENOTSOCK);
        return result;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = SwapBytes(to.port);
    destination.sin_addr.s_addr = to.address;
    if (Sockets().sendto(native_->socket, reinterpret_cast<const char*>(bytes),
                         static_cast<int>(size), 0, reinterpret_cast<const sockaddr*>(&destination),
                         sizeof destination) >= 0)
        return result;
    const int error = Sockets().WSAGetLastError();
    switch (error) {
        case WSAENOBUFS:      // no buffer space
        case WSAEWOULDBLOCK:  // the send buffer is full
            result.outcome = DiscoverySendOutcome::TryLater;
            break;
        case WSAECONNRESET:  // an earlier datagram's port unreachable
            result.outcome = DiscoverySendOutcome::Again;
            break;
        default:  // WSAEACCES (broadcast without the option), WSAENETUNREACH, ...
            result.outcome = DiscoverySendOutcome::Refused;
            break;
    }
    result.code = WsaCode(error);
    return result;
}

std::optional<DiscoveryDatagram> DiscoverySocket::Read(std::size_t keep) {
    if (!IsOpen()) return std::nullopt;
    // Windows cuts a datagram longer than the buffer (WSAEMSGSIZE) without
    // naming its length: the buffer takes any datagram whole.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        sockaddr_in from{};
        int fromSize = sizeof from;
        const int length = Sockets().recvfrom(
            native_->socket, reinterpret_cast<char*>(buffer.data()),
            static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length >= 0) {
            DiscoveryDatagram datagram;
            datagram.from = Endpoint{from.sin_addr.s_addr, SwapBytes(from.sin_port)};
            datagram.length = static_cast<std::size_t>(length);
            buffer.resize(std::min(datagram.length, keep));
            datagram.bytes = std::move(buffer);
            return datagram;
        }
        const int error = Sockets().WSAGetLastError();
        // WSAECONNRESET: a port unreachable about an earlier datagram, where
        // SIO_UDP_CONNRESET is not honoured (Wine); the host did not answer.
        if (error == WSAECONNRESET || error == WSAENETRESET) continue;
        return std::nullopt;  // WSAEWOULDBLOCK: nothing waits
    }
}

bool WaitForDatagrams(std::span<DiscoverySocket* const> sockets, std::chrono::microseconds wait) {
    fd_set readable;
    FD_ZERO(&readable);
    int count = 0;
    for (DiscoverySocket* socket : sockets) {
        if (socket == nullptr || !socket->IsOpen() || count == FD_SETSIZE) continue;
        FD_SET(socket->native_->socket, &readable);
        ++count;
    }
    const auto clamped = wait.count() < 0 ? 0 : wait.count();
    timeval timeout{};
    timeout.tv_sec = static_cast<long>(clamped / 1000000);
    timeout.tv_usec = static_cast<long>(clamped % 1000000);
    if (count == 0) {
        ::Sleep(static_cast<::DWORD>(clamped / 1000));
        return false;
    }
    return Sockets().select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace os

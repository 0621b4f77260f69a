// The search's sockets on Windows: Winsock 2 datagram sockets (loaded as the
// datagram client loads them), non-blocking, waited on with select. Its
// neighbour table is read in neighbours.cpp.
#include "discovery_services.h"
#include "os.h"
#include "socket_layer.h"
#include "system_code.h"

#include <algorithm>
#include <memory>

namespace os {

namespace {

SystemCode WsaCode(int code) {
    return win32::WinsockCode(code);
}

}  // namespace

struct DiscoverySocket::Native {
    win32::Winsock2 winsock;  // loaded and started for the socket's life
    win32::OwnedSocket socket;
    // Windows cuts a datagram longer than the buffer (WSAEMSGSIZE) without
    // naming its length: the buffer takes any datagram whole. Kept for the
    // socket's life, not made for every datagram.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(65536);
    const win32::Winsock2Calls& api() const { return winsock.Calls(); }
};

DiscoverySocket::DiscoverySocket() = default;
DiscoverySocket::~DiscoverySocket() = default;
DiscoverySocket::DiscoverySocket(DiscoverySocket&&) noexcept = default;
DiscoverySocket& DiscoverySocket::operator=(DiscoverySocket&&) noexcept = default;

std::optional<SocketUnavailable> DiscoverySocket::Open(std::uint32_t localAddress, bool broadcast) {
    auto native = std::make_unique<Native>();
    const win32::Winsock2& winsock = native->winsock;
    const win32::Winsock2Calls& api = native->api();
    const auto refused = [&api] {
        return SocketUnavailable{std::nullopt, WsaCode(api.WSAGetLastError())};
    };
    if (!winsock.Loaded())
        return SocketUnavailable{std::nullopt, WindowsCode(winsock.LoadError(), "")};
    if (!winsock.Started())
        return SocketUnavailable{win32::StartUpOutcome(winsock.StartError()),
                                 WsaCode(winsock.StartError())};
    native->socket = win32::OwnedSocket(api, api.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const SOCKET socket = native->socket.get();
    if (!native->socket.valid()) return refused();
    u_long nonBlocking = 1;
    if (api.ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return refused();
    const BOOL on = TRUE;
    if (broadcast && api.setsockopt(socket, SOL_SOCKET, SO_BROADCAST,
                                    reinterpret_cast<const char*>(&on), sizeof on) != 0)
        return refused();
    // A port unreachable for one host must not fail the reads of the others.
    BOOL report = FALSE;
    ::DWORD returned = 0;
    api.WSAIoctl(socket, win32::kUdpConnectionResetIoctl, &report, sizeof report, nullptr, 0,
                 &returned, nullptr, nullptr);
    const int receiveBuffer = 1 << 20;
    api.setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveBuffer),
                   sizeof receiveBuffer);
    const sockaddr_in local = win32::SocketAddress(Endpoint{localAddress, 0});
    if (api.bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return refused();
    native_ = std::move(native);
    return std::nullopt;
}

bool DiscoverySocket::IsOpen() const {
    return native_ != nullptr && native_->socket.valid();
}

DiscoverySend DiscoverySocket::SendTo(const Endpoint& to, const std::uint8_t* bytes,
                                      std::size_t size) {
    DiscoverySend result;
    if (!IsOpen()) {
        result.outcome = DiscoverySendOutcome::Refused;
        result.code = WsaCode(WSAENOTSOCK);
        return result;
    }
    const sockaddr_in destination = win32::SocketAddress(to);
    if (native_->api().sendto(
            native_->socket.get(), reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0,
            reinterpret_cast<const sockaddr*>(&destination), sizeof destination) >= 0)
        return result;
    const int error = native_->api().WSAGetLastError();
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
    std::vector<std::uint8_t>& buffer = native_->buffer;
    for (;;) {
        sockaddr_in from{};
        int fromSize = sizeof from;
        const int length = native_->api().recvfrom(
            native_->socket.get(), reinterpret_cast<char*>(buffer.data()),
            static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length >= 0) {
            DiscoveryDatagram datagram;
            datagram.from = win32::EndpointOf(from);
            datagram.length = static_cast<std::size_t>(length);
            datagram.bytes.assign(
                buffer.begin(),
                buffer.begin() + static_cast<std::ptrdiff_t>(std::min(datagram.length, keep)));
            return datagram;
        }
        const int error = native_->api().WSAGetLastError();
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
    const win32::Winsock2Calls* api = nullptr;
    for (DiscoverySocket* socket : sockets) {
        if (socket == nullptr || !socket->IsOpen() || count == FD_SETSIZE) continue;
        FD_SET(socket->native_->socket.get(), &readable);
        api = &socket->native_->api();
        ++count;
    }
    const auto clamped = wait.count() < 0 ? 0 : wait.count();
    timeval timeout{};
    timeout.tv_sec = static_cast<long>(clamped / 1000000);
    timeout.tv_usec = static_cast<long>(clamped % 1000000);
    if (api == nullptr) {
        ::Sleep(static_cast<::DWORD>(clamped / 1000));
        return false;
    }
    return api->select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace os

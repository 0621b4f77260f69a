// The datagram client over Windows Sockets 2. The sockets library is loaded
// when the client is created and started for the client's whole life, so a
// system without it is reported once, at start-up.
#include "IdUDPClient.h"
#include "dotted_decimal.h"
#include "sockets_library.h"
#include "system_text.h"
#include "wide_text.h"

// After our own headers: the system's defines the error codes as macros.
#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace {

constexpr std::string_view kDefaultLibrary = "WS2_32.DLL";

// The library the next client loads; empty for the system's own. Only a
// test sets it (UseSocketsLibrary).
std::string& SocketsLibrary() {
    static std::string name;
    return name;
}

const char* NameOf(int code) {
    switch (code) {
        case WSAEINTR:
            return "WSAEINTR";
        case WSAEACCES:
            return "WSAEACCES";
        case WSAEFAULT:
            return "WSAEFAULT";
        case WSAEINVAL:
            return "WSAEINVAL";
        case WSAEMFILE:
            return "WSAEMFILE";
        case WSAEWOULDBLOCK:
            return "WSAEWOULDBLOCK";
        case WSAENOTSOCK:
            return "WSAENOTSOCK";
        case WSAEDESTADDRREQ:
            return "WSAEDESTADDRREQ";
        case WSAEMSGSIZE:
            return "WSAEMSGSIZE";
        case WSAEPROTONOSUPPORT:
            return "WSAEPROTONOSUPPORT";
        case WSAEAFNOSUPPORT:
            return "WSAEAFNOSUPPORT";
        case WSAEADDRNOTAVAIL:
            return "WSAEADDRNOTAVAIL";
        case WSAENETDOWN:
            return "WSAENETDOWN";
        case WSAENETUNREACH:
            return "WSAENETUNREACH";
        case WSAENETRESET:
            return "WSAENETRESET";
        case WSAECONNRESET:
            return "WSAECONNRESET";
        case WSAENOBUFS:
            return "WSAENOBUFS";
        case WSAENOTCONN:
            return "WSAENOTCONN";
        case WSAESHUTDOWN:
            return "WSAESHUTDOWN";
        case WSAETIMEDOUT:
            return "WSAETIMEDOUT";
        case WSAECONNREFUSED:
            return "WSAECONNREFUSED";
        case WSAEHOSTUNREACH:
            return "WSAEHOSTUNREACH";
        case WSASYSNOTREADY:
            return "WSASYSNOTREADY";
        case WSANOTINITIALISED:
            return "WSANOTINITIALISED";
        default:
            return "";
    }
}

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
    const std::string text = win32::SystemText(static_cast<DWORD>(code));
    const std::string name = NameOf(code);
    const std::string description = !text.empty() ? text : !name.empty() ? name : "Unknown error";
    throw EIdSocketError(code, description, FailureOf(code), name, text);
}

struct LibraryDeleter {
    void operator()(HMODULE library) const { ::FreeLibrary(library); }
};
using Library = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter>;

// The functions the client takes from the library.
struct Winsock {
    decltype(&::WSAStartup) WSAStartup = nullptr;
    decltype(&::WSACleanup) WSACleanup = nullptr;
    decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::setsockopt) setsockopt = nullptr;
    decltype(&::sendto) sendto = nullptr;
    decltype(&::recvfrom) recvfrom = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::shutdown) shutdown = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
};

template <class F>
bool Resolve(HMODULE library, const char* name, F& function) {
    // Through void(*)(): the one cast between function types GCC accepts silently.
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

// htons and ntohs without calling into the library: Windows runs little-endian.
std::uint16_t NetworkOrder(std::uint16_t value) {
    return static_cast<std::uint16_t>(((value & 0xFF) << 8) | (value >> 8));
}

}  // namespace

struct TIdUDPClient::Native {
    Library library;
    Winsock api;
    bool started = false;
    SOCKET socket = INVALID_SOCKET;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native() {
        if (socket != INVALID_SOCKET) api.closesocket(socket);
        if (started) api.WSACleanup();
        // library is released last, after every call into it.
    }
};

void win32::UseSocketsLibrary(const std::string& library) {
    SocketsLibrary() = library;
}

TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {
    const std::string name =
        SocketsLibrary().empty() ? std::string(kDefaultLibrary) : SocketsLibrary();
    // WS2_32.DLL is a known DLL: it always comes from the system folder.
    native_->library.reset(::LoadLibraryW(win32::Wide(name).c_str()));
    HMODULE library = native_->library.get();
    Winsock& api = native_->api;
    const bool loaded =
        library != nullptr && Resolve(library, "WSAStartup", api.WSAStartup) &&
        Resolve(library, "WSACleanup", api.WSACleanup) &&
        Resolve(library, "WSAGetLastError", api.WSAGetLastError) &&
        Resolve(library, "socket", api.socket) && Resolve(library, "setsockopt", api.setsockopt) &&
        Resolve(library, "sendto", api.sendto) && Resolve(library, "recvfrom", api.recvfrom) &&
        Resolve(library, "select", api.select) && Resolve(library, "shutdown", api.shutdown) &&
        Resolve(library, "closesocket", api.closesocket);
    if (!loaded) {
        const DWORD error = ::GetLastError();
        throw EIdWinsockStubError("Error on loading Winsock2 library (" + name +
                                  "): " + win32::SystemText(error));
    }
    // A failed start-up is not reported here: the first socket then fails
    // and says so.
    WSADATA data{};
    native_->started = api.WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

bool TIdUDPClient::Active() const {
    return native_->socket != INVALID_SOCKET;
}

void TIdUDPClient::SetActive(bool active) {
    if (active == Active()) return;
    Native& n = *native_;
    if (!active) {
        // Closing never raises: there is nothing a caller could do about it.
        n.api.shutdown(n.socket, SD_SEND);
        n.api.closesocket(n.socket);
        n.socket = INVALID_SOCKET;
        return;
    }
    const SOCKET socket = n.api.socket(AF_INET, SOCK_DGRAM, 0);
    if (socket == INVALID_SOCKET) throw EIdException("Cannot allocate socket.");
    n.socket = socket;
    // The socket stays open and the client active when this fails.
    const BOOL broadcast = broadcastEnabled_ ? TRUE : FALSE;
    if (n.api.setsockopt(socket, SOL_SOCKET, SO_BROADCAST,
                         reinterpret_cast<const char*>(&broadcast),
                         sizeof broadcast) == SOCKET_ERROR)
        RaiseSocketError(n.api.WSAGetLastError());
}

void TIdUDPClient::SendBuffer(const std::string& host, int port, const std::uint8_t* buffer,
                              std::size_t size) {
    if (!Active()) RaiseSocketError(WSAENOTCONN);
    const auto address = os::ParseDottedDecimal(host);
    // Only dotted-decimal addresses: no name is ever looked up.
    if (!address || port < 0 || port > 0xFFFF) RaiseSocketError(WSAEDESTADDRREQ);
    SendBuffer(os::Endpoint{*address, static_cast<std::uint16_t>(port)}, buffer, size);
}

void TIdUDPClient::SendBuffer(const os::Endpoint& destination, const std::uint8_t* buffer,
                              std::size_t size) {
    Native& n = *native_;
    if (!Active()) RaiseSocketError(WSAENOTCONN);
    if (size > static_cast<std::size_t>(INT_MAX)) throw EIdException("Package Size Too Big.");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = NetworkOrder(destination.port);
    std::memcpy(&to.sin_addr, &destination.address, sizeof destination.address);
    const int sent =
        n.api.sendto(n.socket, reinterpret_cast<const char*>(buffer), static_cast<int>(size), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent == SOCKET_ERROR) {
        const int code = n.api.WSAGetLastError();
        if (code == WSAEMSGSIZE) throw EIdException("Package Size Too Big.");
        RaiseSocketError(code);  // WSAEACCES for broadcast without SO_BROADCAST, ...
    }
    if (static_cast<std::size_t>(sent) != size) throw EIdException("Not all bytes sent.");
}

int TIdUDPClient::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    Native& n = *native_;
    if (!Active()) RaiseSocketError(WSAENOTCONN);
    fd_set readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = n.socket;
    const int wait = timeoutMs < 0 ? 0 : timeoutMs;
    timeval timeout{wait / 1000, (wait % 1000) * 1000};
    // One wait; a failed wait counts as no datagram.
    if (n.api.select(0, &readable, nullptr, nullptr, &timeout) <= 0) return 0;

    sockaddr_in from{};  // read and dropped
    int fromSize = sizeof from;
    const int capacity = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    const int length = n.api.recvfrom(n.socket, reinterpret_cast<char*>(buffer), capacity, 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
    // Every failure raises: WSAEMSGSIZE for a datagram longer than the
    // buffer, WSAECONNRESET after a port unreachable, ...
    if (length == SOCKET_ERROR) RaiseSocketError(n.api.WSAGetLastError());
    return length;
}

TIdReceived TIdUDPClient::ReceiveFrom(const std::string& host, int port, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    if (!Active()) RaiseSocketError(WSAENOTCONN);
    const auto address = os::ParseDottedDecimal(host);
    if (!address || port < 0 || port > 0xFFFF) RaiseSocketError(WSAEDESTADDRREQ);
    return ReceiveFrom(os::Endpoint{*address, static_cast<std::uint16_t>(port)}, buffer, size,
                       timeoutMs);
}

TIdReceived TIdUDPClient::ReceiveFrom(const os::Endpoint& expected, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    Native& n = *native_;
    if (!Active()) RaiseSocketError(WSAENOTCONN);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const int capacity = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    TIdReceived result;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const long wait = left.count() < 0 ? 0 : static_cast<long>(left.count());
        fd_set readable{};
        readable.fd_count = 1;
        readable.fd_array[0] = n.socket;
        timeval timeout{wait / 1000, (wait % 1000) * 1000};
        // A failed wait counts as no datagram, as in ReceiveBuffer.
        if (n.api.select(0, &readable, nullptr, nullptr, &timeout) <= 0) return result;

        sockaddr_in from{};
        int fromSize = sizeof from;
        const int length = n.api.recvfrom(n.socket, reinterpret_cast<char*>(buffer), capacity, 0,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
        const int error = length == SOCKET_ERROR ? n.api.WSAGetLastError() : 0;
        // An oversize datagram still names its sender; other failures do not.
        const bool named = length != SOCKET_ERROR || error == WSAEMSGSIZE;
        if (!named) RaiseSocketError(error);  // WSAECONNRESET after a port unreachable, ...
        std::uint32_t fromAddress = 0;
        std::memcpy(&fromAddress, &from.sin_addr, sizeof fromAddress);
        const os::Endpoint sender{fromAddress, NetworkOrder(from.sin_port)};
        if (from.sin_family != AF_INET || !(sender == expected)) {
            // Not the device's answer, whatever it holds: the wait goes on.
            result.Drop(sender);
            continue;
        }
        if (length == SOCKET_ERROR) RaiseSocketError(error);  // WSAEMSGSIZE
        result.received = true;
        result.length = length;
        result.sender = sender;
        return result;
    }
}

// Winsock 2 loaded by name; see socket_layer.h.
#include "socket_layer.h"

#include <mutex>
#include <utility>

#include "sockets_library.h"
#include "wide_text.h"

namespace win32 {

namespace {

// The library the next users load; empty for the system's own. Only a test
// sets it (UseSocketsLibrary), while the search's worker may be loading.
struct Choice {
    std::mutex mutex;
    std::string library;
};
Choice& SocketsLibraryChoice() {
    static Choice choice;
    return choice;
}

std::string SocketsLibrary() {
    Choice& choice = SocketsLibraryChoice();
    const std::lock_guard lock(choice.mutex);
    return choice.library.empty() ? std::string("WS2_32.DLL") : choice.library;
}

template <class F>
bool Resolve(HMODULE library, const char* name, F& function) {
    // Through void(*)(): the one cast between function types GCC accepts silently.
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
    return function != nullptr;
}

}  // namespace

void UseSocketsLibrary(const std::string& library) {
    Choice& choice = SocketsLibraryChoice();
    const std::lock_guard lock(choice.mutex);
    choice.library = library;
}

Winsock2::Winsock2() : library_(SocketsLibrary()) {
    // WS2_32.DLL is a known DLL: it always comes from the system folder.
    module_.reset(::LoadLibraryW(Wide(library_).c_str()));
    const HMODULE m = module_.get();
    Winsock2Calls& c = calls_;
    loaded_ = m != nullptr && Resolve(m, "WSAStartup", c.WSAStartup) &&
              Resolve(m, "WSACleanup", c.WSACleanup) &&
              Resolve(m, "WSAGetLastError", c.WSAGetLastError) &&
              Resolve(m, "WSAIoctl", c.WSAIoctl) && Resolve(m, "socket", c.socket) &&
              Resolve(m, "ioctlsocket", c.ioctlsocket) && Resolve(m, "setsockopt", c.setsockopt) &&
              Resolve(m, "bind", c.bind) && Resolve(m, "sendto", c.sendto) &&
              Resolve(m, "recvfrom", c.recvfrom) && Resolve(m, "select", c.select) &&
              Resolve(m, "shutdown", c.shutdown) && Resolve(m, "closesocket", c.closesocket);
    if (!loaded_) {
        loadError_ = ::GetLastError();
        calls_ = Winsock2Calls{};
        return;
    }
    WSADATA data{};
    startError_ = calls_.WSAStartup(MAKEWORD(2, 2), &data);
    started_ = startError_ == 0;
}

Winsock2::~Winsock2() {
    if (started_) calls_.WSACleanup();
}

OwnedSocket::OwnedSocket(OwnedSocket&& other) noexcept
    : calls_(other.calls_), socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
        reset();
        calls_ = other.calls_;
        socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    }
    return *this;
}

void OwnedSocket::reset() {
    if (socket_ != INVALID_SOCKET && calls_ != nullptr) calls_->closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

namespace {
// htons and ntohs without calling into the library: Windows runs little-endian.
std::uint16_t SwapBytes(std::uint16_t value) {
    return static_cast<std::uint16_t>(((value & 0xFF) << 8) | (value >> 8));
}
}  // namespace

sockaddr_in SocketAddress(const os::Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = SwapBytes(endpoint.port);
    address.sin_addr.s_addr = endpoint.address;
    return address;
}

os::Endpoint EndpointOf(const sockaddr_in& address) {
    return os::Endpoint{address.sin_addr.s_addr, SwapBytes(address.sin_port)};
}

}  // namespace win32

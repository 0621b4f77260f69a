// Winsock 2 as the datagram client and the search use it. The program
// imports no WS2_32.DLL: it loads it by name, so that a PC without it still
// reports the failure where it belongs. One table of the functions it
// calls, the names of the error codes it meets, and the socket address of
// an endpoint.
#pragma once

// os.h first: the system's headers define the error codes as macros.
#include "endpoint.h"
#include "os.h"
#include "socket_errors.h"

#include <winsock2.h>

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace win32 {

// The functions taken from the library.
struct Winsock2Calls {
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
    decltype(&::shutdown) shutdown = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
};

// The library loaded (WS2_32.DLL, or the one a test named) and version 2.2
// started for this object's life. The system counts both, so each user
// holds its own. Never raises: Loaded() and Started() say how far it got.
class Winsock2 {
  public:
    Winsock2();
    ~Winsock2();
    Winsock2(const Winsock2&) = delete;
    Winsock2& operator=(const Winsock2&) = delete;

    // The library and every function in Winsock2Calls were found.
    bool Loaded() const { return loaded_; }
    // Why not (GetLastError of the load or the look-up); 0 once loaded.
    unsigned long LoadError() const { return loadError_; }
    // The file name asked for, as the system was given it.
    const std::string& Library() const { return library_; }
    bool Started() const { return started_; }
    // What WSAStartup returned when it failed (WSASYSNOTREADY, ...); 0 once
    // started or when the library did not load.
    int StartError() const { return startError_; }
    const Winsock2Calls& Calls() const { return calls_; }

  private:
    struct LibraryFree {
        void operator()(HMODULE library) const { ::FreeLibrary(library); }
    };
    // Released last, after every call into it.
    std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree> module_;
    std::string library_;
    Winsock2Calls calls_;
    unsigned long loadError_ = 0;
    int startError_ = 0;
    bool loaded_ = false;
    bool started_ = false;
};

// A socket that closes itself through the library it came from.
class OwnedSocket {
  public:
    OwnedSocket() = default;
    OwnedSocket(const Winsock2Calls& calls, SOCKET socket) : calls_(&calls), socket_(socket) {}
    ~OwnedSocket() { reset(); }
    OwnedSocket(OwnedSocket&& other) noexcept;
    OwnedSocket& operator=(OwnedSocket&& other) noexcept;
    SOCKET get() const { return socket_; }
    bool valid() const { return socket_ != INVALID_SOCKET; }
    void reset();

  private:
    const Winsock2Calls* calls_ = nullptr;
    SOCKET socket_ = INVALID_SOCKET;
};

// Stops a datagram socket from reporting an earlier datagram's ICMP port
// unreachable as a failure of its next receive. Not in every SDK's headers.
inline constexpr DWORD kUdpConnectionResetIoctl = _WSAIOW(IOC_VENDOR, 12);

sockaddr_in SocketAddress(const os::Endpoint& endpoint);
// The sender a receive named; check its family apart.
os::Endpoint EndpointOf(const sockaddr_in& address);

}  // namespace win32

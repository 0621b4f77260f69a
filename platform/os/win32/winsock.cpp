// Sockets start-up: Windows Sockets 1.1 from wsock32.dll, as the checks ask.
// os.h comes first: the system header defines the error codes as macros.
#include "os.h"

#include <windows.h>
#include <winsock.h>

#include "system_code.h"

namespace os {

SocketsResult StartSockets() {
    ::WSADATA data{};
    const int result = ::WSAStartup(0x0101, &data);
    // Start-ups are counted: a cleanup after a failed start-up would undo
    // someone else's (the datagram client keeps one for the window's life).
    if (result == 0) {
        ::WSACleanup();
        return {SocketsOutcome::Ready, std::nullopt};
    }
    switch (result) {
        case WSASYSNOTREADY:
            return {SocketsOutcome::LayerMissing, WindowsCode(result, "WSASYSNOTREADY")};
        case WSAVERNOTSUPPORTED:
            return {SocketsOutcome::VersionUnsupported, WindowsCode(result, "WSAVERNOTSUPPORTED")};
        case WSAEINVAL:
            return {SocketsOutcome::VersionUnusable, WindowsCode(result, "WSAEINVAL")};
        case WSAEPROCLIM:
            return {SocketsOutcome::TooManyPrograms, WindowsCode(result, "WSAEPROCLIM")};
        case WSAEFAULT:
            return {SocketsOutcome::StartedWithError, WindowsCode(result, "WSAEFAULT")};
        case WSAEINPROGRESS:
            return {SocketsOutcome::StartedWithError, WindowsCode(result, "WSAEINPROGRESS")};
        default:
            return {SocketsOutcome::StartedWithError, WindowsCode(result, nullptr)};
    }
}

}  // namespace os

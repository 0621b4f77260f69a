// Sockets start-up: Windows Sockets 1.1 from wsock32.dll, as the checks ask.
// os.h comes first: the system header defines the error codes as macros.
#include "os.h"

#include <windows.h>
#include <winsock.h>

#include "socket_errors.h"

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
    return {win32::StartUpOutcome(result), win32::WinsockCode(result)};
}

}  // namespace os

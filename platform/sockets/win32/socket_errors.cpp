// The Windows Sockets errors the client, the search, the simulator and the
// start-up check meet, by name; the rest have only their number and the
// system's text.
#include "socket_errors.h"

#include <winsock2.h>

#include "system_text.h"

namespace win32 {

// Maps each Windows Sockets code that the client, the search, the simulator and the start-up check
// meet to its macro name. Any other number, 0 included, falls to the default and gives an empty
// string, which WinsockCode passes on as the name.
const char* WinsockErrorName(int code) {
    switch (code) {
        case WSAEINTR:
            return "WSAEINTR";
        case WSAEACCES:
            return "WSAEACCES";
        case WSAEFAULT:
            return "WSAEFAULT";
        case WSAEINPROGRESS:
            return "WSAEINPROGRESS";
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
        case WSAEADDRINUSE:
            return "WSAEADDRINUSE";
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
        case WSAEPROCLIM:
            return "WSAEPROCLIM";
        case WSASYSNOTREADY:
            return "WSASYSNOTREADY";
        case WSAVERNOTSUPPORTED:
            return "WSAVERNOTSUPPORTED";
        case WSANOTINITIALISED:
            return "WSANOTINITIALISED";
        default:
            return "";
    }
}

// Combines the number, the tabled name and the system's text. The int is cast to DWORD for the
// message-table lookup, and SystemText strips the line end and final full stop, so the text stays
// empty where the system has none.
os::SystemCode WinsockCode(int code) {
    return os::SystemCode{code, WinsockErrorName(code), SystemText(static_cast<DWORD>(code))};
}

// Maps a WSAStartup result to an outcome. 0 maps to Ready, so a caller may pass any result
// through. The four start-up codes each get their own outcome, and every other code falls to
// StartedWithError.
os::SocketsOutcome StartUpOutcome(int code) {
    switch (code) {
        case 0:
            return os::SocketsOutcome::Ready;
        case WSASYSNOTREADY:
            return os::SocketsOutcome::LayerMissing;
        case WSAVERNOTSUPPORTED:
            return os::SocketsOutcome::VersionUnsupported;
        // WSAEINVAL gets its own outcome here rather than falling to the default with the other
        // codes.
        case WSAEINVAL:
            return os::SocketsOutcome::VersionUnusable;
        case WSAEPROCLIM:
            return os::SocketsOutcome::TooManyPrograms;
        default:  // WSAEFAULT, WSAEINPROGRESS, ...
            return os::SocketsOutcome::StartedWithError;
    }
}

}  // namespace win32

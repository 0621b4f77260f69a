// The Windows Sockets errors the client, the search and the simulator meet,
// by name; the rest have only their number and the system's text.
#include "socket_layer.h"
#include "system_text.h"

namespace win32 {

const char* WinsockErrorName(int code) {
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
        case WSASYSNOTREADY:
            return "WSASYSNOTREADY";
        case WSANOTINITIALISED:
            return "WSANOTINITIALISED";
        default:
            return "";
    }
}

os::SystemCode WinsockCode(int code) {
    return os::SystemCode{code, WinsockErrorName(code), SystemText(static_cast<DWORD>(code))};
}

}  // namespace win32

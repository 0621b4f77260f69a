// sockets_stub.dll: a sockets library that loads but does not start, for
// the tests only. It exports every function the loader looks up
// (platform/sockets/win32/socket_layer.cpp); WSAStartup returns the code
// named by LINKWART_STUB_STARTUP_ERROR (WSASYSNOTREADY, 10091, by default)
// and every other function fails without touching its arguments. No sockets
// header: the types are plain integers and pointers of the sizes the calls
// pass, so that the 32-bit calls take as much off the stack as they were
// given.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

namespace {

using Socket = std::uintptr_t;
constexpr Socket kNoSocket = ~Socket{0};
constexpr int kFailed = -1;
constexpr int kNotStarted = 10093;     // WSANOTINITIALISED
constexpr int kLayerNotReady = 10091;  // WSASYSNOTREADY

}  // namespace

extern "C" {

__declspec(dllexport) int __stdcall WSAStartup(unsigned short, void*) {
    char text[16] = {};
    const DWORD length =
        ::GetEnvironmentVariableA("LINKWART_STUB_STARTUP_ERROR", text, sizeof text);
    if (length == 0 || length >= sizeof text) return kLayerNotReady;
    int code = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) code = code * 10 + (*c - '0');
    return code;
}

__declspec(dllexport) int __stdcall WSACleanup() {
    return kFailed;
}

__declspec(dllexport) int __stdcall WSAGetLastError() {
    return kNotStarted;
}

__declspec(dllexport) int __stdcall WSAIoctl(Socket, unsigned long, void*, unsigned long, void*,
                                             unsigned long, unsigned long*, void*, void*) {
    return kFailed;
}

__declspec(dllexport) Socket __stdcall socket(int, int, int) {
    return kNoSocket;
}

__declspec(dllexport) int __stdcall ioctlsocket(Socket, long, unsigned long*) {
    return kFailed;
}

__declspec(dllexport) int __stdcall setsockopt(Socket, int, int, const char*, int) {
    return kFailed;
}

__declspec(dllexport) int __stdcall bind(Socket, const void*, int) {
    return kFailed;
}

__declspec(dllexport) int __stdcall sendto(Socket, const char*, int, int, const void*, int) {
    return kFailed;
}

__declspec(dllexport) int __stdcall recvfrom(Socket, char*, int, int, void*, int*) {
    return kFailed;
}

__declspec(dllexport) int __stdcall select(int, void*, void*, void*, const void*) {
    return kFailed;
}

__declspec(dllexport) int __stdcall shutdown(Socket, int) {
    return kFailed;
}

__declspec(dllexport) int __stdcall closesocket(Socket) {
    return kFailed;
}

}  // extern "C"

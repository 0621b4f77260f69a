// Linked into the tests' own build of linkwart.exe, never into the program
// that ships: the environment chooses the sockets library, and the message
// boxes go to the standard error stream, so a test can make the start-up fail
// and read the box without a user.
//
//   LINKWART_WINSOCK_LIBRARY     the library the datagram client loads
//   LINKWART_ERRORBOX_TO_STDERR  1: title and text of every box on stderr
#include <windows.h>

#include <string>

#include "sockets_library.h"
#include "win32_ui.h"

namespace {

std::wstring Environment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length =
            ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

void ToErrorStream(const std::string& title, const std::string& text) {
    const std::string report = title + "\r\n" + text + "\r\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), report.data(), static_cast<DWORD>(report.size()),
                &written, nullptr);
}

// Before wWinMain: both seams only keep what they are given.
const bool g_seamsSet = [] {
    if (const std::wstring library = Environment(L"LINKWART_WINSOCK_LIBRARY"); !library.empty())
        win32::UseSocketsLibrary(win32::Utf8(library));
    if (Environment(L"LINKWART_ERRORBOX_TO_STDERR") == L"1")
        win32::SendMessageBoxesTo(&ToErrorStream);
    return true;
}();

}  // namespace

// Holds the Wine desktop of a prefix open while the tests run, with a
// message-only window (nothing on screen), until it is ended (test.sh).
//
// The first program to run in a Wine prefix starts the prefix's system programs
// (services.exe and the rest), the first one that needs a desktop starts the
// desktop process (explorer.exe), and they inherit that program's output. A
// test that started them would hold CTest's pipe open for as long as the
// Wine server runs, and CTest would count it as running (its slot and its
// locks taken) until then, or until its time is up. Started here first,
// with the output going nowhere, no test ever starts them.
//
// Usage: desktop_keeper READY-FILE   (made once the desktop is there)
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    // A message-only window needs the desktop process as much as any other.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          nullptr, nullptr);
    if (window == nullptr) return 1;
    const HANDLE ready = ::CreateFileW(commandLine, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}

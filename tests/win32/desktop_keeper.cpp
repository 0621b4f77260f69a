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
// The first window a program makes waits for the desktop process, but only
// ten seconds. A program that gave up has no display driver for the rest of
// its life: a message-only window still works, any other fails. On a busy
// machine a fresh prefix's desktop can take longer; so the keeper makes
// (and at once destroys) a hidden top-level window before it says "ready",
// and ends with 2 when it cannot: its caller starts it again, and the next
// one finds the desktop further on. Once a keeper could, every program of
// the prefix can.
//
// Usage: desktop_keeper READY-FILE   (made once windows can be made)
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          nullptr, nullptr);
    if (window == nullptr) return 1;
    // Never shown: nothing appears on the display.
    const HWND probe = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                         nullptr, nullptr);
    if (probe == nullptr) return 2;
    ::DestroyWindow(probe);
    const HANDLE ready = ::CreateFileW(commandLine, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}

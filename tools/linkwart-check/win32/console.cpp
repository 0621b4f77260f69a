#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace check {

namespace {
UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage() {
    if (g_consoleCodePage != 0 && g_consoleCodePage != CP_UTF8)
        ::SetConsoleOutputCP(g_consoleCodePage);
}
}  // namespace

void PrepareProcess() {
    // A console shows the report's umlauts only in the UTF-8 code page; a
    // pipe or file gets the bytes unchanged either way. The console belongs
    // to the shell too, so it gets its code page back at exit.
    g_consoleCodePage = ::GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && g_consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void EndNow(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreConsoleCodePage();
    // ExitProcess through the C run-time's _exit: the other threads end
    // with the process, atexit handlers do not run.
    std::_Exit(exitCode);
}

}  // namespace check

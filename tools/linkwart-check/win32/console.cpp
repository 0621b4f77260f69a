#include <windows.h>

#include <cstdio>

#include "console.h"

namespace check {

void PrepareProcess(int) {
    // A console shows the report's umlauts only in the UTF-8 code page; a
    // pipe or file gets the bytes unchanged either way.
    ::SetConsoleOutputCP(CP_UTF8);
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace check

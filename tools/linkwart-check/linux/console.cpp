#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "prepare_echo.h"

namespace check {

void PrepareProcess() {
    // Any number of echoes at once share the raw socket kept where ping
    // sockets are not allowed: one serves them all.
    os::PrepareEchoSockets();
    // The system's own texts ("Systemmeldung: ...") in the user's language and
    // encoding, as the window gets them; numbers keep the C locale, since
    // performance data must be read by machines.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void EndNow(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

}  // namespace check

#include <cstdio>

#include "console.h"
#include "prepare_echo.h"

namespace check {

void PrepareProcess(int echoesAtOnce) {
    // Concurrent echoes each need a raw socket of their own where ping
    // sockets are not allowed: a raw socket reads every ICMP packet.
    os::PrepareEchoSockets(static_cast<std::size_t>(echoesAtOnce));
}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace check

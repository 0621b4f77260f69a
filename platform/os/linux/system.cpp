// The computer's name, and errno values as the system words them.
#include <unistd.h>

#include <array>
#include <cstring>

#include "errno_code.h"
#include "os.h"

namespace os {

SystemKind ThisSystem() {
    return SystemKind::Linux;
}

SystemCode ErrnoCode(int error) {
    SystemCode code;
    code.number = error;
    if (const char* name = ::strerrorname_np(error)) code.name = name;
    // The GNU strerror_r: thread-safe, in the language of LC_MESSAGES, and
    // UTF-8 under a UTF-8 locale.
    std::array<char, 256> buffer{};
    code.text = ::strerror_r(error, buffer.data(), buffer.size());
    return code;
}

std::string ComputerName() {
    std::array<char, 256> name{};
    // The name may fill the buffer without a terminator: the last byte stays 0.
    if (::gethostname(name.data(), name.size() - 1) != 0) return std::string();
    return name.data();
}

}  // namespace os

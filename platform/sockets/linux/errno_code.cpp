// errno values as the system words them.
#include "errno_code.h"

#include <array>
#include <cstring>

namespace os {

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

}  // namespace os

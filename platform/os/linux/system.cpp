// The computer's name.
#include <unistd.h>

#include <array>

#include "os.h"

namespace os {

SystemKind ThisSystem() {
    return SystemKind::Linux;
}

std::string ComputerName() {
    std::array<char, 256> name{};
    // The name may fill the buffer without a terminator: the last byte stays 0.
    if (::gethostname(name.data(), name.size() - 1) != 0) return std::string();
    return name.data();
}

}  // namespace os

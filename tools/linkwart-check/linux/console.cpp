#include <cstdio>

#include "console.h"

namespace check {

void PrepareProcess(int) {}

bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace check

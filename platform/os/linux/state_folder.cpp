#include "state_folder.h"

#include <cstdlib>

namespace os {

std::string StateFolder() {
    // A relative XDG_STATE_HOME is invalid by the base directory rules and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/linkwart";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/linkwart";
    return {};
}

}  // namespace os

// The folder where the program keeps what it wrote for the user (kept
// Verlauf files): $XDG_STATE_HOME/linkwart (default ~/.local/state/linkwart)
// on Linux, %LOCALAPPDATA%\Linkwart on Windows.
#pragma once

#include <string>

namespace os {

// UTF-8; empty when the environment names no such place. Made by nobody
// here: it may not exist.
std::string StateFolder();

}  // namespace os

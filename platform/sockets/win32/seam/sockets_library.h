// Which sockets library the Windows datagram client and the search load.
#pragma once

#include <string>

namespace win32 {

// For tests only: the clients and search sockets created from now on load
// the named library in place of WS2_32.DLL, so a test can make their
// start-up fail; an empty name restores the system's own. The program
// itself never calls it.
void UseSocketsLibrary(const std::string& library);

}  // namespace win32

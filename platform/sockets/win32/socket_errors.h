// The Windows Sockets error codes in neutral terms. Includes no system
// header, so that the Windows Sockets 1.1 start-up (winsock.h) and the
// Winsock 2 users share it.
#pragma once

#include "os.h"

namespace win32 {

// The name of a Windows Sockets error ("WSAECONNRESET"); "" for one not
// tabled.
const char* WinsockErrorName(int code);
// The code with its name and the system's text (empty where it has none).
os::SystemCode WinsockCode(int code);
// What a failed WSAStartup's code means, for any version asked for.
os::SocketsOutcome StartUpOutcome(int code);

}  // namespace win32

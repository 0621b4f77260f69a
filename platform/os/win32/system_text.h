// The system's own text for a Windows code (a system error, a Windows
// Sockets error, an IP status), from its message table in the system's
// language, as UTF-8. Every part of the Windows build that shows such a
// text takes it from here.
#pragma once

#include <string>

namespace win32 {

// The whole text as the system gives it, line end included; empty when the
// system has none for the code.
std::string SystemMessageText(unsigned long code);

// The same without its line end and final full stop, to stand inside a
// sentence or after a label; empty when the system has none.
std::string SystemText(unsigned long code);

}  // namespace win32

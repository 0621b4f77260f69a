// A Windows code with its name and the system's own text.
#pragma once

#include "os.h"

namespace os {

// text from FormatMessageW, in the system's language; empty when it has none.
SystemCode WindowsCode(unsigned long number, const char* name);

}  // namespace os

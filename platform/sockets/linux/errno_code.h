// An errno value in Linux's own terms: its name and the C library's text in
// the user's language.
#pragma once

#include "os.h"

namespace os {

SystemCode ErrnoCode(int error);

}  // namespace os

// What the console program needs from the system it runs on.
#pragma once

#include <string>

namespace check {

// Called first in main, before anything else runs: prepares the process for
// up to echoesAtOnce echoes at the same time and gives up what it need not
// keep. Standard output takes UTF-8.
void PrepareProcess(int echoesAtOnce);

// Writes the text to standard output as it is (UTF-8); false when that failed.
bool WriteOut(const std::string& text);

}  // namespace check

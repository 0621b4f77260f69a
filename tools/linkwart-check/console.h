// What the console program needs from the system it runs on.
#pragma once

#include <string>

namespace check {

// Called first in main, before anything else runs: prepares the process for
// any number of echoes at the same time and gives up what it need not keep.
// Standard output takes UTF-8.
void PrepareProcess();

// Writes the text to standard output as it is (UTF-8); false when that failed.
bool WriteOut(const std::string& text);

// Ends the process now with the exit code, whatever its other threads are
// doing (a run the time limit cut off may still wait for a reply): standard
// output and error flushed, the console as it was found, no destructors of
// objects those threads may still use.
[[noreturn]] void EndNow(int exitCode);

}  // namespace check

// The plugin states of the Monitoring Plugins conventions.
#pragma once

namespace check {

// The plugin states with their exit codes.
enum class State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

}  // namespace check

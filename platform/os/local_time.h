// Calendar time of an instant, safe to call from any thread: the C
// library's own localtime and gmtime share one buffer for all threads.
#pragma once

#include <ctime>

namespace os {

// The instant in this computer's time zone.
std::tm LocalCalendarTime(std::time_t when);
// The instant in UTC.
std::tm UtcCalendarTime(std::time_t when);

}  // namespace os

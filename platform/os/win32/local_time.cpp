#include "local_time.h"

namespace os {

// The Microsoft run-time's forms, whose arguments come in the other order
// than C11's.
std::tm LocalCalendarTime(std::time_t when) {
    std::tm calendar{};
    ::localtime_s(&calendar, &when);
    return calendar;
}

std::tm UtcCalendarTime(std::time_t when) {
    std::tm calendar{};
    ::gmtime_s(&calendar, &when);
    return calendar;
}

}  // namespace os

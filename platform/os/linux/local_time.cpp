/*
 * Converts a time_t to calendar fields in the local zone or in UTC, using the reentrant calls.
 */
#include "local_time.h"

namespace os {

std::tm LocalCalendarTime(std::time_t when) {
    std::tm calendar{};
    ::localtime_r(&when, &calendar);
    return calendar;
}

std::tm UtcCalendarTime(std::time_t when) {
    std::tm calendar{};
    ::gmtime_r(&when, &calendar);
    return calendar;
}

}  // namespace os

// The time zone the texts of a test are read in, whatever the machine's:
// TZ as the C library reads it ("CET-1": UTC+1 without summer time).
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

inline void SetTestTimeZone(const char* zone = "CET-1") {
#ifdef _WIN32
    _putenv(("TZ=" + std::string(zone)).c_str());
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

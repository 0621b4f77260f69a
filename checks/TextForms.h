// The written forms that every window, report and console output shares, so
// that one value reads the same wherever it is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// "2,1": a number with the given decimals, as German writes it.
std::string DecimalComma(double value, int decimals);

// "2.100": a number with the given decimals and a full stop, for
// machine-read numbers that keep their width (JSON, time stamps).
std::string PointDecimal(double value, int decimals);

// "20", "0.125": at most three decimals and none that are needless, with a
// full stop, for machine-read numbers (performance data, JSON).
std::string TrimmedNumber(double value);

// "20", "0,5": the same as German writes it, for texts people read.
std::string TrimmedDecimalComma(double value);

// "02-00-5E-10-00-01": a MAC address as the system's own tools write it on
// Windows, in capitals with hyphens.
std::string MacText(const std::array<std::uint8_t, 6>& mac);

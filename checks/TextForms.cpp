#include "TextForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Fixed decimals with a full stop whatever the C locale says (a Qt program
// runs in the user's), rounded as printf rounds.
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    // The widest double has 309 digits before the point.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                       std::clamp(decimals, 0, 20));
    std::string result(text, written.ptr);
    // "-0,0" says nothing a reader needs.
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos)
        result.erase(0, 1);
    return result;
}

}  // namespace

std::string PointDecimal(double value, int decimals) {
    return Fixed(value, decimals);
}

std::string DecimalComma(double value, int decimals) {
    std::string result = Fixed(value, decimals);
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

std::string TrimmedNumber(double value) {
    std::string result = Fixed(value, 3);
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') result.pop_back();
        if (result.back() == '.') result.pop_back();
    }
    return result;
}

std::string TrimmedDecimalComma(double value) {
    std::string result = TrimmedNumber(value);
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

std::string MacText(const std::array<std::uint8_t, 6>& mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) text += '-';
        text += kDigits[mac[i] >> 4];
        text += kDigits[mac[i] & 0x0F];
    }
    return text;
}

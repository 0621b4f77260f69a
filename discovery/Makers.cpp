/*
 * Looks up maker names for a set of MAC prefixes in the first readable IEEE list, parsing each
 * line with CsvEntry for a .csv file and TextEntry otherwise. Both parsers reduce a line to a
 * 24-bit prefix and a trimmed name, or nothing when the line is not an entry.
 */
#include "Makers.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

namespace discovery {

namespace {

// Six hexadecimal digits, nothing else.
std::optional<std::uint32_t> Hex(const std::string& text) {
    // Exactly six digits are needed; "00000C" accumulates digit by digit to 12.
    if (text.size() != 6) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

using Entry = std::optional<std::pair<std::uint32_t, std::string>>;

// "MA-L,00000C,Cisco Systems, Inc,address": the maker may hold commas only
// inside quotes.
Entry CsvEntry(const std::string& line) {
    // Five characters of "MA-L,", six hex digits and the separator at index 11 make 12, so the
    // maker starts at index 12.
    if (line.rfind("MA-L,", 0) != 0 || line.size() < 12) return std::nullopt;
    const auto value = Hex(line.substr(5, 6));
    if (!value) return std::nullopt;
    const std::string rest = line.substr(12);
    std::string maker;
    if (!rest.empty() && rest[0] == '"') {
        // A quoted name runs to the next quote; without a closing quote it takes the rest of the
        // line.
        const auto close = rest.find('"', 1);
        maker = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        maker = rest.substr(0, rest.find(','));
    }
    return std::make_pair(*value, Trim(maker));
}

// "00-00-0C   (hex)\t\tCisco Systems, Inc"
Entry TextEntry(const std::string& line) {
    const auto mark = line.find("(hex)");
    if (mark == std::string::npos || line.size() < 8) return std::nullopt;
    // The digits before "(hex)" lose their hyphens, so "00-00-0C" becomes "00000C", and the name
    // is the trimmed text after the mark.
    std::string digits = Trim(line.substr(0, mark));
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    const auto value = Hex(digits);
    if (!value) return std::nullopt;
    return std::make_pair(*value, Trim(line.substr(mark + 5)));
}

}  // namespace

std::uint32_t OuiOf(const std::array<std::uint8_t, 6>& mac) {
    // The first three bytes form the prefix, so 00-30-DE-01-02-03 gives 0x0030DE.
    return (std::uint32_t{mac[0]} << 16) | (std::uint32_t{mac[1]} << 8) | mac[2];
}

std::map<std::uint32_t, std::string> MakersOf(const std::set<std::uint32_t>& prefixes,
                                              const std::vector<std::string>& files) {
    std::map<std::uint32_t, std::string> makers;
    // With no prefixes to look up, no file is opened.
    if (prefixes.empty()) return makers;
    for (const std::string& file : files) {
        std::ifstream in(file);
        // A file that cannot be opened is skipped, and the next one is tried.
        if (!in) continue;
        const bool csv = file.size() >= 4 && file.compare(file.size() - 4, 4, ".csv") == 0;
        std::string line;
        // Reading stops once every wanted prefix has a name.
        while (std::getline(in, line) && makers.size() < prefixes.size()) {
            const Entry entry = csv ? CsvEntry(line) : TextEntry(line);
            // emplace keeps the first name found for a prefix that appears more than once.
            if (entry && prefixes.contains(entry->first))
                makers.emplace(entry->first, entry->second);
        }
        // The first file that opens is the only one read, even if some prefixes are still without
        // a name.
        return makers;  // the first list there is the one read
    }
    return makers;
}

}  // namespace discovery

/*
 * Splits one CSV line into trimmed fields, where a field in double quotes may hold the separator
 * and a doubled quote stands for one, and writes one field back in quotes when it would otherwise
 * be misread.
 */
#include "CsvFields.h"

namespace {

// Only spaces and tabs are stripped, from both ends; other whitespace stays.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::vector<std::string>> SplitCsvFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    for (;;) {
        std::string field;
        while (i < line.size() && line[i] == ' ') ++i;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                // The line ended inside quotes, so the quote is open and the whole line is
                // rejected.
                if (i >= line.size()) return std::nullopt;
                if (line[i] == '"') {
                    // A doubled quote inside quotes gives one: "a""b" reads as a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Anything between the closing quote and the separator is kept, as
            // spreadsheets do.
            while (i < line.size() && line[i] != separator) field += line[i++];
        } else {
            while (i < line.size() && line[i] != separator) field += line[i++];
        }
        fields.push_back(std::string(Trimmed(field)));
        // A separator at the line's end still yields one more empty field: "a;" gives "a" and "".
        if (i >= line.size()) return fields;
        ++i;  // the separator
    }
}

std::string CsvField(std::string_view text, char separator) {
    // Quoted when it holds the separator, a quote, CR or LF, or starts or ends with a space or
    // tab; an empty field stays unquoted.
    const bool quoted =
        text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos ||
        (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' ||
                           text.back() == '\t'));
    if (!quoted) return std::string(text);
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + "\"";
}

// One line of a CSV text split into its fields and a field written back,
// as RFC 4180 has them and spreadsheets write them: a field in double quotes
// may hold the separator, and doubled quotes inside stand for one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fields of line, each trimmed of spaces and tabs around it; nothing
// when a quote is left open (a line cut off).
std::optional<std::vector<std::string>> SplitCsvFields(std::string_view line, char separator);

// The field as a line holds it: in double quotes where it holds the
// separator, a quote, a line break or space at either end.
std::string CsvField(std::string_view text, char separator = ';');

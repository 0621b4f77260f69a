// The run record as a JSON document: schema docs/linkwart-check.schema.json.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "check_run.h"
#include "state.h"

namespace check {

// Raised with every change to the document that a reader of the previous
// version could misread; a new optional member keeps it.
inline constexpr int kJsonSchemaVersion = 1;

// settings: the thresholds the states were judged by and the cycles asked
// for; timeout: the limit given, if any.
std::string RunsAsJson(const std::string& version, const RunHeader& header,
                       const std::vector<AddressRun>& runs, const CheckSettings& settings = {},
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// A JSON string literal of UTF-8 text, quotes included. Bytes that are not
// UTF-8 become U+FFFD, so the document stays valid whatever a system text holds.
std::string JsonString(const std::string& text);

}  // namespace check

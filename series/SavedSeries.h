// Saved Verlauf files as the window offers them for reopening: the address
// a file is shown under, and a quick look at a file (address, first and
// last time) that reads its beginning and its end only, whatever its size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SeriesFileReader.h"

// The address from the file's own first line, else from a kept file's name
// ("dauertest-192.168.0.50-20261213-082811.csv"), else "?".
std::string SavedSeriesAddress(const SeriesFileInfo& info, const std::string& path);
// The address a kept file's name holds; empty for any other name.
std::string AddressFromFileName(const std::string& path);

struct SeriesFileGlance {
    std::string path;
    std::string address;                      // as SavedSeriesAddress has it
    std::optional<std::int64_t> firstWallMs;  // the first line's time
    std::optional<std::int64_t> lastWallMs;   // the last whole line's time
};

// Reads the lines up to the first sample and the last whole line; no times
// where those cannot be read.
SeriesFileGlance GlanceSeriesFile(const std::string& path);

// The .csv files of folder (UTF-8), the newest first (by their first time;
// those without one last, by name). None for a folder that does not exist.
std::vector<SeriesFileGlance> ListSavedSeries(const std::string& folder);

// "Linkwart – Verlauf 192.168.0.50 (13.12.2026 08:28 – 14.12.2026 07:10)":
// the window's title for a reopened file.
std::string SavedSeriesTitle(const SeriesFile& file, const std::string& path);

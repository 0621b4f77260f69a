// --csv's file: a Verlauf Linkwart wrote before (the window's, a kept one,
// an earlier --csv) is appended to, after the gap the time between shows;
// any other path gets a new file as the window saves it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SeriesCsv.h"
#include "user_files.h"

namespace check {

class CsvTarget {
  public:
    // Raises CsvError with the user's sentence.
    explicit CsvTarget(const std::string& path);
    // One finished cycle, written at once. Raises CsvError.
    void Append(const CycleRecord& cycle);
    bool Appending() const { return appended_ != nullptr; }

  private:
    std::string path_;
    std::optional<SeriesCsvFile> fresh_;
    std::unique_ptr<os::Appender> appended_;
};

}  // namespace check

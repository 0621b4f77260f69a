#include "csv_target.h"

#include "SeriesFileReader.h"

namespace check {

CsvTarget::CsvTarget(const std::string& path) : path_(path) {
    os::UserFiles& files = os::SystemUserFiles();
    const std::optional<std::string> text = files.ReadText(path);
    // A file that names its columns is a Verlauf; one without (missing,
    // empty, something else) is replaced, as before.
    if (text && !ReadSeriesFile(*text).error) {
        if (!text->empty() && text->back() != '\n')
            // Lines after a cut one would leave it in the middle, where no
            // reader takes it.
            throw CsvError("Die Datei „" + path +
                           "“ endet mitten in einer Zeile; an sie wird nicht angehängt.");
        try {
            appended_ = files.OpenAppend(path);
        } catch (const os::FileError& error) {
            throw CsvError(error.what());
        }
        return;
    }
    fresh_.emplace(path, Series());
}

void CsvTarget::Append(const CycleRecord& cycle) {
    if (fresh_) {
        fresh_->Append(cycle);
        return;
    }
    try {
        appended_->Append(CsvLine(cycle.sample, cycle.wallMs) + kCsvLineEnd);
    } catch (const os::FileError& error) {
        throw CsvError(error.what());
    }
}

}  // namespace check

/*
 * Keeps the user's files as a map from path to text inside FakeUserFiles, with switches a test can
 * flip to make calls fail. Appenders write straight into that map, so a switch flipped after
 * opening still takes effect.
 */
#include "fake_user_files.h"

namespace os::fake {
namespace {

class FakeAppender final : public Appender {
  public:
    // Holds a reference, so an appender must not outlive its FakeUserFiles.
    FakeAppender(FakeUserFiles& files, std::string path) : files_(files), path_(std::move(path)) {}
    void Append(std::string_view text) override {
        // Checked on each Append, so setting failWrite after OpenAppend makes later writes fail
        // while the earlier text stays.
        if (files_.failWrite)
            throw FileError("Schreiben in die Datei „" + path_ +
                            "“ fehlgeschlagen: der Datenträger ist voll.");
        files_.files[path_].append(text);
        ++files_.appends[path_];
    }
    void Sync() override {
        ++files_.syncs[path_];
        // Records the file's current text, so a test can compare what was written with what a sync
        // kept.
        files_.synced[path_] = files_.files[path_];
    }

  private:
    FakeUserFiles& files_;
    std::string path_;
};

std::string FolderOf(const std::string& path) {
    // Both slash kinds count; a path without either has the empty folder.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void FakeUserFiles::CreateFolders(const std::string& folder) {
    if (failCreate)
        throw FileError("Anlegen des Ordners „" + folder +
                        "“ fehlgeschlagen: keine Schreibrechte.");
    folders.insert(folder);
}

std::vector<std::string> FakeUserFiles::FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& [path, text] : files)
        if (FolderOf(path) == folder) names.push_back(path.substr(folder.size() + 1));
    return names;
}

bool FakeUserFiles::SyncFileSystem(const std::string& /*folder*/) {
    if (!syncsFileSystem) return false;
    ++fileSystemSyncs;
    // One disk in memory: everything on it.
    for (const auto& [path, text] : files) synced[path] = text;
    return true;
}

std::unique_ptr<Appender> FakeUserFiles::OpenAppend(const std::string& path) {
    if (failOpen)
        throw FileError("Öffnen der Datei „" + path + "“ fehlgeschlagen: keine Schreibrechte.");
    // Creates an empty file on open, so ReadText and FilesIn see it before any Append.
    files[path];
    return std::make_unique<FakeAppender>(*this, path);
}

std::optional<std::string> FakeUserFiles::ReadText(const std::string& path) {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
}

}  // namespace os::fake

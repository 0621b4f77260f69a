// The user's own files: the folders the program keeps its files in, the
// disk's free space, the PC's name, whether a process still runs, and a file
// that only grows (a kept Verlauf). UTF-8 paths on every system. Errors are
// a FileError whose what() is the sentence the user reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file written only at its end.
class Appender {
  public:
    virtual ~Appender() = default;
    // The whole text in one write, so that a process killed meanwhile
    // leaves whole lines or none. Raises FileError.
    virtual void Append(std::string_view text) = 0;
    // Until the text is on the disk, not only in the system's cache.
    // Raises FileError.
    virtual void Sync() = 0;
};

// The system's services; a test hands a fake (platform/os/fake) instead.
class UserFiles {
  public:
    virtual ~UserFiles() = default;
    // The folder for what the program keeps by itself (Linux:
    // $XDG_STATE_HOME/linkwart, else ~/.local/state/linkwart; Windows:
    // %LOCALAPPDATA%\Linkwart). Not made yet. Raises FileError when the
    // system names none.
    virtual std::string StateFolder() = 0;
    // The folder for settings ($XDG_CONFIG_HOME/linkwart, %APPDATA%\Linkwart).
    virtual std::string ConfigFolder() = 0;
    // Makes the folder and those above it where missing. Raises FileError.
    virtual void CreateFolders(const std::string& folder) = 0;
    // Writes everything written to the folder's file system out to the
    // disk, every file's at once (Linux: syncfs); false where the system
    // has no such call for a user (Windows) or it failed: each file is then
    // synced on its own (Appender::Sync).
    virtual bool SyncFileSystem(const std::string& folder) = 0;
    // Bytes free for this user on the folder's disk; none when unknown.
    virtual std::optional<std::uint64_t> FreeBytes(const std::string& folder) = 0;
    // The names of the plain files in the folder; empty when it cannot be read.
    virtual std::vector<std::string> FilesIn(const std::string& folder) = 0;
    // Opens the file for appending, made where missing. Raises FileError.
    virtual std::unique_ptr<Appender> OpenAppend(const std::string& path) = 0;
    // A small file's whole text; none when it cannot be read.
    virtual std::optional<std::string> ReadText(const std::string& path) = 0;
    // False when the file was not there or could not be removed.
    virtual bool Remove(const std::string& path) = 0;
    virtual std::uint64_t ProcessId() = 0;
    // Whether a process with this id runs now.
    virtual bool ProcessAlive(std::uint64_t id) = 0;
    // The PC's name, UTF-8; empty when unknown.
    virtual std::string ComputerName() = 0;
    // Shows the folder in the system's file manager; false when that failed.
    virtual bool OpenFolder(const std::string& folder) = 0;
};

// The real services of this system.
UserFiles& SystemUserFiles();

// folder + the system's separator + name.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace os

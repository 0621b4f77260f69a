// The user's files in memory, for tests that must make the disk fill up or a
// write fail on demand, and count what was synced.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "user_files.h"

namespace os::fake {

class FakeUserFiles final : public UserFiles {
  public:
    // What the fake answers; change it at any time.
    std::string stateFolder = "/state/linkwart";
    std::optional<std::uint64_t> freeBytes = 1ULL << 40;
    bool failCreate = false;       // CreateFolders raises
    bool failOpen = false;         // OpenAppend raises
    bool failWrite = false;        // Append of an open file raises
    bool syncsFileSystem = false;  // SyncFileSystem serves (as on Linux)
    std::uint64_t processId = 100;
    std::set<std::uint64_t> alive{100};
    std::string computerName = "testpc";

    // What was done: the files' text, the folders made, Append and Sync calls
    // per file, and the text each file held at its last Sync.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::map<std::string, int> appends;
    std::map<std::string, int> syncs;
    std::map<std::string, std::string> synced;
    std::set<std::string> opened;  // folders shown in the file manager
    int fileSystemSyncs = 0;       // SyncFileSystem calls that served

    std::string StateFolder() override { return stateFolder; }
    std::string ConfigFolder() override { return "/config/linkwart"; }
    void CreateFolders(const std::string& folder) override;
    // Every file's text counts as synced, as on a real disk.
    bool SyncFileSystem(const std::string& folder) override;
    std::optional<std::uint64_t> FreeBytes(const std::string&) override { return freeBytes; }
    std::vector<std::string> FilesIn(const std::string& folder) override;
    std::unique_ptr<Appender> OpenAppend(const std::string& path) override;
    std::optional<std::string> ReadText(const std::string& path) override;
    bool Remove(const std::string& path) override { return files.erase(path) == 1; }
    std::uint64_t ProcessId() override { return processId; }
    bool ProcessAlive(std::uint64_t id) override { return alive.count(id) == 1; }
    std::string ComputerName() override { return computerName; }
    bool OpenFolder(const std::string& folder) override {
        opened.insert(folder);
        return true;
    }
};

}  // namespace os::fake

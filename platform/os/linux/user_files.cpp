// The user's files on Linux: the XDG folders, POSIX calls.
#include "user_files.h"

#include "os.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace os {
namespace {

// Why a file call failed, as the end of a German sentence. Every errno the
// user's files meet is worded here:
//  ENOSPC, EDQUOT: the disk or the user's quota is full;
//  EACCES, EPERM: no rights to the folder or file;
//  EROFS: the disk is mounted read-only;
//  ENOENT, ENOTDIR: a folder on the way is missing or is a file;
//  EIO: the disk failed or was pulled;
//  anything else by its number.
std::string Reason(int code) {
    switch (code) {
        case ENOSPC:
        case EDQUOT:
            return "der Datenträger ist voll";
        case EACCES:
        case EPERM:
            return "keine Schreibrechte";
        case EROFS:
            return "der Datenträger ist schreibgeschützt";
        case ENOENT:
        case ENOTDIR:
            return "der Ordner fehlt";
        case EIO:
            return "der Datenträger meldet einen Fehler";
        default:
            return "Systemfehler " + std::to_string(code);
    }
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int code) {
    throw FileError(what + " „" + path + "“ " + "fehlgeschlagen: " + Reason(code) + ".");
}

// An environment variable's value when it is an absolute path (the XDG
// rules ignore relative ones).
std::optional<std::string> AbsoluteFrom(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::string XdgFolder(const char* variable, const char* fallback) {
    if (auto folder = AbsoluteFrom(variable)) return JoinPath(*folder, "linkwart");
    const auto home = AbsoluteFrom("HOME");
    if (!home) throw FileError("Der Ordner des Benutzers ist unbekannt: HOME ist nicht gesetzt.");
    return JoinPath(JoinPath(*home, fallback), "linkwart");
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

class AppendFile final : public Appender {
  public:
    explicit AppendFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_.Get() < 0) Fail("Öffnen der Datei", path_, errno);
    }

    void Append(std::string_view text) override {
        // One write holds the whole text; only a short write (a signal, a
        // nearly full disk) takes a second.
        while (!text.empty()) {
            const ssize_t written = ::write(fd_.Get(), text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR) continue;  // interrupted before writing anything
                Fail("Schreiben in die Datei", path_, errno);
            }
            if (written == 0) Fail("Schreiben in die Datei", path_, ENOSPC);
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void Sync() override {
        if (::fsync(fd_.Get()) != 0) Fail("Sichern der Datei", path_, errno);
    }

  private:
    std::string path_;
    FileDescriptor fd_;
};

class LinuxUserFiles final : public UserFiles {
  public:
    std::string StateFolder() override { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
    std::string ConfigFolder() override { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

    void CreateFolders(const std::string& folder) override {
        for (std::size_t end = 1; end <= folder.size(); ++end) {
            if (end != folder.size() && folder[end] != '/') continue;
            const std::string upTo = folder.substr(0, end);
            // EEXIST: there already (a file in its place fails at the next step).
            if (::mkdir(upTo.c_str(), 0700) != 0 && errno != EEXIST)
                Fail("Anlegen des Ordners", upTo, errno);
        }
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) Fail("Anlegen des Ordners", folder, errno);
        if (!S_ISDIR(info.st_mode)) Fail("Anlegen des Ordners", folder, ENOTDIR);
    }

    bool SyncFileSystem(const std::string& folder) override {
        const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // EIO and the like: the caller syncs each file and sees the error there.
        return fd.Get() >= 0 && ::syncfs(fd.Get()) == 0;
    }

    std::optional<std::uint64_t> FreeBytes(const std::string& folder) override {
        struct statvfs disk {};
        if (::statvfs(folder.c_str(), &disk) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    }

    std::vector<std::string> FilesIn(const std::string& folder) override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return names;
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
        while (const dirent* entry = ::readdir(dir)) {
            // The entry's own type where the file system gives it: a folder
            // of thousands of kept files is listed without a stat for each.
            // Links and unknown types are looked at.
            if (entry->d_type == DT_REG) {
                names.emplace_back(entry->d_name);
                continue;
            }
            if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
                names.emplace_back(entry->d_name);
        }
        return names;
    }

    std::unique_ptr<Appender> OpenAppend(const std::string& path) override {
        return std::make_unique<AppendFile>(path);
    }

    std::optional<std::string> ReadText(const std::string& path) override {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) return std::nullopt;
        std::string text;
        std::array<char, 4096> block{};
        for (;;) {
            const ssize_t got = ::read(fd.Get(), block.data(), block.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::nullopt;
            if (got == 0) return text;
            text.append(block.data(), static_cast<std::size_t>(got));
        }
    }

    bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    std::uint64_t ProcessId() override { return static_cast<std::uint64_t>(::getpid()); }

    bool ProcessAlive(std::uint64_t id) override {
        if (id == 0 || id > static_cast<std::uint64_t>(INT32_MAX)) return false;
        // Signal 0 only asks; EPERM: it runs, as another user's.
        if (::kill(static_cast<pid_t>(id), 0) == 0) return true;
        return errno == EPERM;
    }

    // The one reading of the name, which the window compares with a file's.
    std::string ComputerName() override { return os::ComputerName(); }

    bool OpenFolder(const std::string& folder) override {
        // xdg-open in a grandchild, so that no child is left to be waited for.
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            if (::fork() == 0) {
                ::execlp("xdg-open", "xdg-open", folder.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

}  // namespace

UserFiles& SystemUserFiles() {
    static LinuxUserFiles files;
    return files;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

}  // namespace os

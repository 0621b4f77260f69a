// The user's files on Windows: the known folders, UTF-16 paths at the
// system's boundary.
#include "user_files.h"

#include "os.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "wide_text.h"

namespace os {
namespace {

// Why a file call failed, as the end of a German sentence. Every code the
// user's files meet is worded here:
//  ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL: the disk is full;
//  ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION: no
//    rights, or another program holds the file;
//  ERROR_WRITE_PROTECT: a write-protected disk;
//  ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND: a folder on the way is missing;
//  ERROR_NOT_READY, ERROR_DEV_NOT_EXIST: the disk was pulled;
//  anything else by its number.
std::string Reason(::DWORD code) {
    switch (code) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "der Datenträger ist voll";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "keine Schreibrechte oder die Datei ist von einem anderen Programm belegt";
        case ERROR_WRITE_PROTECT:
            return "der Datenträger ist schreibgeschützt";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            return "der Ordner fehlt";
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
            return "der Datenträger ist nicht mehr verbunden";
        default:
            return "Systemfehler " + std::to_string(code);
    }
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, ::DWORD code) {
    throw FileError(what + " „" + path + "“ fehlgeschlagen: " + Reason(code) + ".");
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

  private:
    HANDLE handle_;
};

struct TaskMemory {
    void operator()(wchar_t* memory) const { ::CoTaskMemFree(memory); }
};
struct FindHandle {
    void operator()(void* search) const { ::FindClose(search); }
};

std::string KnownFolder(const KNOWNFOLDERID& id, const wchar_t* variable) {
    // %LOCALAPPDATA% (%APPDATA%) as the user's environment has it, so that whoever
    // starts the program can point it elsewhere; without it the shell's
    // known folder.
    std::array<wchar_t, MAX_PATH> value{};
    const ::DWORD length = ::GetEnvironmentVariableW(variable, value.data(), value.size());
    if (length > 0 && length < value.size())
        return JoinPath(win32::Utf8(std::wstring_view(value.data(), length)), "Linkwart");
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
    const std::unique_ptr<wchar_t, TaskMemory> freed(path);
    if (SUCCEEDED(result) && path != nullptr) return JoinPath(win32::Utf8(path), "Linkwart");
    throw FileError("Der Ordner des Benutzers ist unbekannt.");
}

class AppendFile final : public Appender {
  public:
    explicit AppendFile(const std::string& path)
        : path_(path),
          handle_(::CreateFileW(win32::Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_.Get() == INVALID_HANDLE_VALUE)
            Fail("Öffnen der Datei", path_, ::GetLastError());
    }

    void Append(std::string_view text) override {
        // FILE_APPEND_DATA alone: every write goes to the file's end. One
        // write holds the whole text; only a short one takes a second.
        while (!text.empty()) {
            ::DWORD written = 0;
            const ::DWORD size = static_cast<::DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
            if (!::WriteFile(handle_.Get(), text.data(), size, &written, nullptr))
                Fail("Schreiben in die Datei", path_, ::GetLastError());
            if (written == 0) Fail("Schreiben in die Datei", path_, ERROR_DISK_FULL);
            text.remove_prefix(written);
        }
    }

    void Sync() override {
        if (!::FlushFileBuffers(handle_.Get())) Fail("Sichern der Datei", path_, ::GetLastError());
    }

  private:
    std::string path_;
    Handle handle_;
};

class WindowsUserFiles final : public UserFiles {
  public:
    std::string StateFolder() override {
        return KnownFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA");
    }
    std::string ConfigFolder() override { return KnownFolder(FOLDERID_RoamingAppData, L"APPDATA"); }

    void CreateFolders(const std::string& folder) override {
        const std::wstring wide = win32::Wide(folder);
        for (std::size_t end = 1; end <= wide.size(); ++end) {
            if (end != wide.size() && wide[end] != L'\\' && wide[end] != L'/') continue;
            const std::wstring upTo = wide.substr(0, end);
            if (upTo.size() == 2 && upTo[1] == L':') continue;  // a drive
            // ERROR_ALREADY_EXISTS: there already; checked as a folder below.
            if (!::CreateDirectoryW(upTo.c_str(), nullptr)) {
                const ::DWORD code = ::GetLastError();
                if (code != ERROR_ALREADY_EXISTS)
                    Fail("Anlegen des Ordners", win32::Utf8(upTo), code);
            }
        }
        const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            Fail("Anlegen des Ordners", folder, ERROR_PATH_NOT_FOUND);
    }

    // Flushing a whole volume takes an administrator's rights.
    bool SyncFileSystem(const std::string& /*folder*/) override { return false; }

    std::optional<std::uint64_t> FreeBytes(const std::string& folder) override {
        ULARGE_INTEGER free{};
        if (!::GetDiskFreeSpaceExW(win32::Wide(folder).c_str(), &free, nullptr, nullptr))
            return std::nullopt;
        return free.QuadPart;
    }

    std::vector<std::string> FilesIn(const std::string& folder) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW(win32::Wide(JoinPath(folder, "*")).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        const std::unique_ptr<void, FindHandle> closer(search);
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(win32::Utf8(found.cFileName));
        } while (::FindNextFileW(search, &found));
        return names;
    }

    std::unique_ptr<Appender> OpenAppend(const std::string& path) override {
        return std::make_unique<AppendFile>(path);
    }

    std::optional<std::string> ReadText(const std::string& path) override {
        const Handle file(::CreateFileW(win32::Wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE) return std::nullopt;
        std::string text;
        std::array<char, 4096> block{};
        for (;;) {
            ::DWORD got = 0;
            if (!::ReadFile(file.Get(), block.data(), block.size(), &got, nullptr))
                return std::nullopt;
            if (got == 0) return text;
            text.append(block.data(), got);
        }
    }

    bool Remove(const std::string& path) override {
        return ::DeleteFileW(win32::Wide(path).c_str()) != 0;
    }

    std::uint64_t ProcessId() override { return ::GetCurrentProcessId(); }

    bool ProcessAlive(std::uint64_t id) override {
        if (id == 0 || id > 0xFFFFFFFFu) return false;
        const HANDLE process =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<::DWORD>(id));
        if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // another user's
        const Handle owned(process);
        ::DWORD code = 0;
        return ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    }

    // The one reading of the name, which the window compares with a file's.
    std::string ComputerName() override { return os::ComputerName(); }

    bool OpenFolder(const std::string& folder) override {
        // Values above 32 mean success.
        const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
            nullptr, L"open", win32::Wide(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    }
};

}  // namespace

UserFiles& SystemUserFiles() {
    static WindowsUserFiles files;
    return files;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
    return folder + '\\' + name;
}

}  // namespace os

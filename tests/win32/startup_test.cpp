// The program's start and end: a sockets library that cannot be loaded is
// reported when the datagram client is created, and the program ends before
// its window shows; otherwise the window shows until it is closed. The
// search loads the same library and reports it in its own words. A library
// that loads but does not start leaves the window, and the first run and the
// search name its failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Discovery.h"
#include "DiscoveryForm.h"
#include "IdUDPClient.h"
#include "Unit1.h"
#include "discovery_services.h"
#include "dotted_decimal.h"
#include "expected_layout.h"
#include "sockets_library.h"
#include "system_text.h"

#include "harness.h"

namespace {

using namespace std::chrono_literals;

// A file of this build; under Wine its Linux path is on drive Z:.
std::wstring BuiltFile(const char* built) {
    std::wstring path = win32::Wide(built);
    if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// linkwart.exe of this build with the test seams (program_seams.cpp).
std::wstring ProgramPath() {
    return BuiltFile(LINKWART_PROGRAM);
}

// A sockets library that loads but whose start-up fails (sockets_stub.cpp).
std::string StubLibrary() {
    return win32::Utf8(BuiltFile(LINKWART_SOCKETS_STUB));
}

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// linkwart.exe running with its standard streams on a pipe; ended when the
// object goes, if it has not ended by itself.
class Program {
  public:
    // socketsLibrary and the error box on the error stream: the test build's
    // seams; an empty name leaves the first unset.
    explicit Program(const std::string& socketsLibrary) {
        if (!socketsLibrary.empty())
            ::SetEnvironmentVariableW(L"LINKWART_WINSOCK_LIBRARY",
                                      win32::Wide(socketsLibrary).c_str());
        ::SetEnvironmentVariableW(L"LINKWART_ERRORBOX_TO_STDERR", L"1");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
            reader_.reset(readEnd);
            ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        }
        const Handle writer(writeEnd);  // the child keeps the only other write end

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        PROCESS_INFORMATION process{};
        std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process)) {
            process_.reset(process.hProcess);
            ::CloseHandle(process.hThread);
            id_ = process.dwProcessId;
        }
        ::SetEnvironmentVariableW(L"LINKWART_WINSOCK_LIBRARY", nullptr);
        ::SetEnvironmentVariableW(L"LINKWART_ERRORBOX_TO_STDERR", nullptr);
    }
    ~Program() {
        if (Started() && !Ended(0ms)) ::TerminateProcess(process_.get(), 99);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return process_ != nullptr; }
    bool Ended(std::chrono::milliseconds wait) const {
        return ::WaitForSingleObject(process_.get(), static_cast<DWORD>(wait.count())) ==
               WAIT_OBJECT_0;
    }
    DWORD ExitCode() const {
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return code;
    }
    // Everything the program wrote; call once it has ended.
    std::string Output() const {
        std::string text;
        char chunk[512];
        DWORD got = 0;
        while (::ReadFile(reader_.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
            text.append(chunk, got);
        return text;
    }
    // The program's visible top-level window, once it has one.
    HWND Window() const {
        Discovery search{id_, nullptr};
        ::EnumWindows(&FindVisible, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

  private:
    struct Discovery {
        DWORD id;
        HWND found;
    };
    static BOOL CALLBACK FindVisible(HWND window, LPARAM data) {
        auto& search = *reinterpret_cast<Discovery*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != search.id || !::IsWindowVisible(window)) return TRUE;
        search.found = window;
        return FALSE;
    }

    Handle reader_;
    Handle process_;
    DWORD id_ = 0;
};

TEST(StartUp, AMissingSocketsLibraryEndsTheProgramWithTheRunTimesErrorBox) {
    const Program program("NOSUCH.DLL");
    ASSERT_TRUE(program.Started()) << "cannot start " << win32::Utf8(ProgramPath());
    // A window that came up would keep the program in its message loop.
    ASSERT_TRUE(program.Ended(30s)) << "the program did not end: its window came up";
    EXPECT_EQ(program.ExitCode(), 1u);
    const std::string box = program.Output();
    EXPECT_EQ(box.rfind("Anwendungsfehler\r\n", 0), 0u) << box;
    // "Exception %s in Modul %s bei %p." and the error's message.
    const std::string head = "Exception EIdWinsockStubError in Modul linkwart.exe bei ";
    ASSERT_NE(box.find(head), std::string::npos) << box;
    const std::string address = box.substr(box.find(head) + head.size(), 2 * sizeof(void*));
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
    EXPECT_NE(box.find(address + ".\r\nError on loading Winsock2 library (NOSUCH.DLL): "),
              std::string::npos)
        << box;
}

// The program's window comes up and stays until it is closed.
void ShowsItsWindowUntilClosed(const std::string& library) {
    const Program program(library);
    ASSERT_TRUE(program.Started()) << "cannot start " << win32::Utf8(ProgramPath());
    HWND window = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((window = program.Window()) == nullptr && std::chrono::steady_clock::now() < deadline)
        ASSERT_FALSE(program.Ended(100ms)) << "ended early: " << program.Output();
    ASSERT_NE(window, nullptr) << "no window came up";
    wchar_t caption[64] = {};
    ::GetWindowTextW(window, caption, 64);
    EXPECT_EQ(win32::Utf8(caption), expected_layout::kCaption);
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, expected_layout::kClientWidth);
    EXPECT_EQ(client.bottom, expected_layout::kClientHeight);

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.Ended(30s)) << "closing the window did not end the program";
    EXPECT_EQ(program.ExitCode(), 0u);
    EXPECT_EQ(program.Output(), "");
}

TEST(StartUp, TheProgramShowsItsWindowAndEndsWhenTheWindowIsClosed) {
    if (!harness::HasDisplay()) GTEST_SKIP() << "the window needs a display (DISPLAY unset)";
    // The system's library, and one that loads but does not start: its
    // failure waits for the first run.
    for (const std::string& library : {std::string(), StubLibrary()}) {
        SCOPED_TRACE(library);
        ShowsItsWindowUntilClosed(library);
    }
}

struct LibraryCase {
    const char* library;
    bool loads;  // a sockets library with every function the client needs
};

// The library the clients made while it lives load.
class SocketsLibraryInUse {
  public:
    explicit SocketsLibraryInUse(const std::string& library) { win32::UseSocketsLibrary(library); }
    ~SocketsLibraryInUse() { win32::UseSocketsLibrary(""); }
    SocketsLibraryInUse(const SocketsLibraryInUse&) = delete;
    SocketsLibraryInUse& operator=(const SocketsLibraryInUse&) = delete;
};

TEST(StartUp, TheClientLoadsTheNamedLibraryAndReportsOneItCannotUse) {
    const LibraryCase cases[] = {
        {"", true},  // the system's own, WS2_32.DLL
        {"WS2_32.DLL", true},
        {"ws2_32.dll", true},
        {"NOSUCH.DLL", false},    // no such file
        {"KERNEL32.DLL", false},  // there, but no sockets functions
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.library);
        const SocketsLibraryInUse library(c.library);
        if (c.loads) {
            TIdUDPClient client;
            client.SetActive(true);
            EXPECT_TRUE(client.Active());
            continue;
        }
        try {
            TIdUDPClient client;
            ADD_FAILURE() << "loaded";
        } catch (const EIdWinsockStubError& error) {
            const std::string prefix =
                std::string("Error on loading Winsock2 library (") + c.library + "): ";
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
            // The system's description follows, without a line end.
            EXPECT_GT(message.size(), prefix.size()) << message;
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
        }
    }
}

// The search's sockets load the library the test names, as the client does:
// where it cannot be used, the search ends at once and says why in words,
// having sent nothing.
TEST(StartUp, TheSearchLoadsTheNamedLibraryAndSaysWhyItCannotSearch) {
    const LibraryCase cases[] = {
        {"", true},
        {"WS2_32.DLL", true},
        {"NOSUCH.DLL", false},
        {"KERNEL32.DLL", false},
    };
    const std::uint32_t loopback = *os::ParseDottedDecimal("127.0.0.1");
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.library);
        const SocketsLibraryInUse library(c.library);
        os::DiscoverySocket socket;
        const std::optional<os::SocketUnavailable> unavailable = socket.Open(loopback, false);
        const std::optional<os::SystemCode> failed =
            unavailable ? unavailable->code : std::optional<os::SystemCode>();
        EXPECT_EQ(socket.IsOpen(), c.loads);
        if (c.loads) {
            EXPECT_FALSE(unavailable) << failed->text;
            continue;
        }
        ASSERT_TRUE(unavailable);
        EXPECT_FALSE(unavailable->startUp);  // it never got as far as the start-up
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->number, 0);
        EXPECT_NE(failed->text, "");  // the system's words for the failed load

        // Only loopback is planned, and nothing is sent.
        discovery::Settings settings;
        settings.plan =
            discovery::MakePlan({}, {"127.0.0.0/30"}, [](std::uint32_t) { return std::string(); });
        ASSERT_FALSE(settings.plan.error) << *settings.plan.error;
        settings.ouiFiles.clear();
        discovery::Discovery search(settings);
        const discovery::Result result = search.Run();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, "Kein Socket für die Suche: " + failed->text);
        EXPECT_EQ(result.asked, 0u);
    }
}

// The window's message boxes and questions answered by the test, and the
// stub's start-up code, while it lives.
class StubbedStartUp {
  public:
    explicit StubbedStartUp(int startUpError) {
        ::SetEnvironmentVariableW(L"LINKWART_STUB_STARTUP_ERROR",
                                  std::to_wstring(startUpError).c_str());
        TApplication& application = TApplication::Instance();
        application.OnShowMessage = [this](const std::string& title, const std::string& text) {
            boxes.push_back(title + ": " + text);
        };
        // Any subnet: its socket fails before anything is sent.
        application.OnConfirm = [](const std::string&) { return true; };
    }
    ~StubbedStartUp() {
        TApplication& application = TApplication::Instance();
        application.OnShowMessage = nullptr;
        application.OnConfirm = nullptr;
        ::SetEnvironmentVariableW(L"LINKWART_STUB_STARTUP_ERROR", nullptr);
    }
    StubbedStartUp(const StubbedStartUp&) = delete;
    StubbedStartUp& operator=(const StubbedStartUp&) = delete;

    std::vector<std::string> boxes;
};

// The library loads, but its start-up fails: the window opens; a run ends
// at its socket with the client's box, its lamps stay off, and the
// controller lamp's finding names the failure; the search ends at once and
// says in words why it cannot search. Nothing is sent.
TEST(StartUp, AStartUpThatFailsIsNamedByTheRunAndTheSearch) {
    if (!harness::HasDisplay()) GTEST_SKIP() << "the window needs a display (DISPLAY unset)";
    struct StartUpCase {
        int code;
        const char* name;
        const char* words;  // ours, whether or not the system has a text
    };
    const StartUpCase cases[] = {
        {10091, "WSASYSNOTREADY", "Das Netzwerk-Subsystem ist nicht bereit."},
        {10092, "WSAVERNOTSUPPORTED",
         "Die verlangte Version der Sockets-Schicht wird nicht unterstützt."},
        {10067, "WSAEPROCLIM", "Zu viele Programme nutzen die Sockets-Schicht gerade."},
        {10014, "WSAEFAULT", "Die Sockets-Schicht ließ sich nicht starten."},
    };
    const SocketsLibraryInUse library(StubLibrary());
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        StubbedStartUp stub(c.code);
        // The system's text, where it has one, follows as a fact.
        const std::string text = win32::SystemText(static_cast<DWORD>(c.code));
        const std::string fact = "Systemmeldung: " + std::string(c.name) + " (" +
                                 std::to_string(c.code) + ")" + (text.empty() ? "" : ": " + text);

        TForm1 form;
        form.Show();
        EXPECT_TRUE(form.Visible());
        form.Edit1.SetText("127.0.0.1");
        form.Button1.Click();
        EXPECT_EQ(stub.boxes, std::vector<std::string>{"Linkwart: Cannot allocate socket."});
        for (const TALed* lamp : {&form.ALed1, &form.ALed2, &form.ALed3, &form.ALed4, &form.ALed5})
            EXPECT_FALSE(lamp->Value());
        EXPECT_EQ(form.ALed5.Hint(),
                  "Kein Socket für die Abfrage: " + std::string(c.words) + "\n" + fact);

        TDiscoveryForm& search = form.OpenDiscovery();
        ASSERT_TRUE(harness::PumpUntil([&search] { return !search.Searching(); }, 10s))
            << "the search went on: " << search.StatusLabel.Caption();
        EXPECT_EQ(search.StatusLabel.Caption(),
                  "Kein Socket für die Suche: " + std::string(c.words));
        ASSERT_TRUE(search.LastResult());
        EXPECT_EQ(search.LastResult()->asked, 0u);
        EXPECT_TRUE(search.Responders().empty());
        search.Close();
        harness::Pump(50ms);
    }
}

}  // namespace

/*
 * Win32 side of the test harness: it starts child processes with their output in a file, tells
 * Wine from Windows, and drives the window as a user or an assistive tool would. Input goes in
 * through SendInput, then the message loop is pumped with PumpUntil, either for a fixed time or
 * until a condition holds, because the effects arrive as queued messages. Most input helpers first
 * raise the form to the top with ShownMiddleOf so the pointer meets it. Tooltip, context-menu,
 * list-view and accessibility readers build on these, and images from files and from the screen
 * share one pixel layout. The only shared state is g_menuWatch, set only during OpenContextMenuAt.
 */
#include "harness.h"
#include "accessible_reading.h"
#include "native.h"
#include "vcl.h"
#include "wide_text.h"
#include "win32_ui.h"

#include <iphlpapi.h>
#include <windows.h>
#include <winsock2.h>

#include <commctrl.h>
#include <wincodec.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace harness {

namespace {

using win32::Utf8;
using win32::Wide;

// One argument as the C run-time of the child splits it again.
std::wstring Quoted(const std::wstring& argument) {
    // Returned bare only when it is non-empty and has no space, tab or quote; an empty argument
    // needs the quotes to survive as an argument at all.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    // Backslashes are counted, not copied, because what they mean depends on what follows them.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1 so the quote stays literal: a\"b becomes
        // "a\\\"b".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Both null and INVALID_HANDLE_VALUE mean no handle in Win32, so neither is closed.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

// exitCode caches the code once it has been seen, so later waits return it without asking the
// system again.
struct ChildProcess::Native {
    Handle process;
    std::optional<int> exitCode;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& outputFile)
    : native_(std::make_unique<Native>()) {
    // Inheritable, so the child can be handed the output file as its stdout and stderr.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Shared for reading: the test reads the output while the child writes.
    Handle output(::CreateFileW(Wide(NativePath(outputFile)).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null, so that is the value to check.
    if (output.get() == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + outputFile);

    const std::wstring path = Wide(NativePath(program));
    // The program path is also the first word of the command line, quoted like the arguments, and
    // becomes the child's argv[0].
    std::wstring commandLine = Quoted(path);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // stdout and stderr both go to the one file; the child gets no stdin.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started{};
    // Wine's CreateProcessW fails now and then with ERROR_INTERNAL_ERROR when
    // the new process could not get going on a loaded machine; a second
    // try starts it.
    bool created = false;
    // At most three tries, 200 ms apart; any error other than ERROR_INTERNAL_ERROR ends the loop
    // at once.
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        // Inheriting handles (TRUE) is what passes the output file on; CREATE_NO_WINDOW keeps a
        // console from opening.
        created = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started) != 0;
        if (!created && ::GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (!created)
        throw std::runtime_error("cannot start " + program + ": error " +
                                 std::to_string(::GetLastError()));
    ::CloseHandle(started.hThread);
    // Only the process handle is kept; nothing here waits on the thread.
    native_->process.reset(started.hProcess);
}

ChildProcess::~ChildProcess() {
    Stop();
}

// The exit code once the child has ended within timeoutMs, otherwise nullopt; a timeout of 0 only
// polls.
std::optional<int> ChildProcess::WaitFor(int timeoutMs) {
    if (native_->exitCode) return native_->exitCode;
    // Both a timeout and a failed wait give nullopt.
    if (::WaitForSingleObject(native_->process.get(), static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(native_->process.get(), &code);
    native_->exitCode = static_cast<int>(code);
    return native_->exitCode;
}

// Returns at once when there is no process or its exit has already been seen; otherwise terminates
// it with code 143 and waits up to 10 s for it to end.
void ChildProcess::Stop() {
    if (!native_->process || native_->exitCode) return;
    ::TerminateProcess(native_->process.get(), 143);
    WaitFor(10000);
}

// Only absolute Unix paths change: /tmp/x becomes Z:\tmp\x; relative and native paths pass through
// unchanged.
std::string NativePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    // Wine shows the Unix file system as drive Z:.
    std::string native = "Z:" + path;
    for (char& c : native)
        if (c == '/') c = '\\';
    return native;
}

// ntdll exports wine_get_version only under Wine.
bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool OnlyTestNetworks() {
    ULONG size = 0;
    // The first call, without a buffer, only reports the size needed.
    if (::GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return false;
    std::vector<unsigned char> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (::GetIpAddrTable(table, &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        unsigned char bytes[4];  // network order
        std::memcpy(bytes, &table->table[i].dwAddr, sizeof bytes);
        const bool loopback = bytes[0] == 127;
        const bool testRange = bytes[0] == 198 && (bytes[1] & 0xFE) == 18;  // 198.18.0.0/15
        if (!loopback && !testRange) return false;
    }
    return true;
}

namespace {

// One more than the length, for the terminating null GetWindowTextW writes; the string is then cut
// to the count it returns.
std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// CR removed, so multi-line text compares with expected strings that use \n alone.
std::string WithoutCarriageReturns(const std::wstring& text) {
    std::wstring plain;
    for (const wchar_t c : text)
        if (c != L'\r') plain += c;
    return Utf8(plain);
}

// Runs the message loop until the condition holds or the time is up.
template <class Condition>
bool PumpUntil(Condition done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        win32::ProcessMessages();
        ::Sleep(10);
    }
    return true;
}

HWND FormOf(HWND control) {
    return ::GetAncestor(control, GA_ROOT);
}

struct ToolTipSearch {
    HWND form;
    HWND found = nullptr;
};

// A callback of the system's calling convention: on i686 a lambda has another.
BOOL CALLBACK FindToolTip(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<ToolTipSearch*>(context);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    // Only a tooltip owned by this form counts; the thread may hold tooltips of other windows.
    if (::lstrcmpiW(name, TOOLTIPS_CLASSW) != 0 || ::GetWindow(window, GW_OWNER) != search.form)
        return TRUE;
    search.found = window;
    return FALSE;
}

// The form's tooltip window: an owned window of the common controls' class.
HWND ToolTipOf(HWND form) {
    ToolTipSearch search{form};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindToolTip, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The control's middle on the screen, with the form shown so that the
// mouse can find it there.
POINT ShownMiddleOf(HWND control) {
    const HWND form = FormOf(control);
    // Above the windows of any other test on the same display, so the mouse
    // meets this one.
    ::SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(form);
    ::UpdateWindow(form);
    RECT bounds;
    ::GetWindowRect(control, &bounds);
    // GetWindowRect gives screen coordinates, so this middle can go straight to SendMouse.
    return {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
}

// Mouse input as the mouse driver queues it, at a point on the screen.
void SendMouse(POINT where, DWORD buttons) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute input maps the screen onto 0..65535: on a 1920-pixel-wide screen, x = 960 gives 960
    // * 65535 / 1919 = 32784.
    input.mi.dx = static_cast<LONG>(where.x * 65535 / (width - 1));
    input.mi.dy = static_cast<LONG>(where.y * 65535 / (height - 1));
    // Buttons go into the same event as the move, so a press happens at that point.
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    ::SendInput(1, &input, sizeof input);
}

// What the timer sees of a popup menu that opened: its modal loop runs
// inside the message that opened it, and it dispatches timer messages.
struct MenuWatch {
    std::vector<std::string> captions;
    std::wstring pick;
    bool seen = false;
};
// A timer procedure gets no context of its own, so the watch goes through this global, which is
// set only during OpenContextMenuAt.
MenuWatch* g_menuWatch = nullptr;

void CALLBACK ReadOpenMenu(HWND /*window*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
    MenuWatch* watch = g_menuWatch;
    if (watch == nullptr || watch->seen) return;
    // #32768 is the system class of popup menu windows.
    const HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
    if (menuWindow == nullptr || !::IsWindowVisible(menuWindow)) return;
    // MN_GETHMENU gives the menu behind the popup window.
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (menu == nullptr) return;
    // Marked seen and the timer killed first, so the menu is read once even if more ticks arrive.
    watch->seen = true;
    ::KillTimer(nullptr, timer);
    int picked = -1;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t caption[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), caption, 256, MF_BYPOSITION);
        watch->captions.push_back(Utf8(caption));
        if (!watch->pick.empty() && watch->pick == caption) picked = i;
    }
    // With no pick, or no caption equal to it, the menu is closed without a choice.
    if (picked < 0) {
        ::EndMenu();
        return;
    }
    // Home selects the first item, each Down the next; Enter chooses.
    const auto key = [menuWindow](UINT virtualKey) {
        ::PostMessageW(menuWindow, WM_KEYDOWN, virtualKey, 1);
        ::PostMessageW(menuWindow, WM_KEYUP, virtualKey, 1 | (LPARAM{3} << 30));
    };
    // Keys are posted, not sent, so they queue in order for the menu's modal loop: picking index 2
    // posts Home, Down, Down, Enter. The release's lParam sets bits 30 and 31, previous state down
    // and key going up.
    key(VK_HOME);
    for (int i = 0; i < picked; ++i) key(VK_DOWN);
    key(VK_RETURN);
}

}  // namespace

// The text registered for the control with the form's tooltip, read without showing it; empty when
// the form has no tooltip or the tooltip knows no tool for the control.
std::string ToolTipTextOf(const TControl& control) {
    const HWND hwnd = win32::Handle(control);
    const HWND form = FormOf(hwnd);
    const HWND toolTip = ToolTipOf(form);
    if (toolTip == nullptr) return std::string();
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = form;
    // The tool is looked up by the form as its window and the control's handle as its id.
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    if (!::SendMessageW(toolTip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
        return std::string();
    // A 4096-character buffer; the text is cut at its first null.
    std::wstring text(4096, L'\0');
    tool.lpszText = text.data();
    ::SendMessageW(toolTip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    text.resize(std::wcslen(text.c_str()));
    return WithoutCarriageReturns(text);
}

// The tooltip as the mouse brings it up: its visible text, or empty when no tooltip exists or none
// shows within 5 s.
std::string HoverToolTipOf(const TControl& control) {
    const HWND hwnd = win32::Handle(control);
    const HWND toolTip = ToolTipOf(FormOf(hwnd));
    if (toolTip == nullptr) return std::string();
    const POINT middle = ShownMiddleOf(hwnd);
    // Come from outside, so the tooltip sees the mouse enter the control.
    SendMouse({middle.x, middle.y - 40}, 0);
    // 100 ms at the outside point, so the approach is seen as its own move.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    SendMouse(middle, 0);
    SendMouse({middle.x + 1, middle.y}, 0);
    std::string text;
    if (PumpUntil([toolTip] { return ::IsWindowVisible(toolTip) != FALSE; },
                  std::chrono::seconds(5)))
        text = WithoutCarriageReturns(WindowText(toolTip));
    ::SendMessageW(toolTip, TTM_POP, 0, 0);
    // The tooltip is popped and the pointer parked in the corner, away from any control, so
    // nothing stays shown for the next step.
    SendMouse({0, 0}, 0);
    win32::ProcessMessages();
    return text;
}

std::vector<AccessibleReading> AccessibleReadingsOf(const std::vector<const TControl*>& controls) {
    // A screen reader is another process: accessible_reader asks oleacc there
    // while this thread answers its requests (WM_GETOBJECT, then the calls
    // into the objects) in the message loop.
    std::vector<std::string> handles;
    for (const TControl* control : controls)
        handles.push_back(
            std::to_string(reinterpret_cast<std::uintptr_t>(win32::Handle(*control))));
    // The reader writes its lines into a file in a fresh temp directory.
    TempDir dir;
    std::string output;
    {
        // The inner block ends the reader, through its destructor's Stop, before the output is
        // parsed.
        ChildProcess reader(LINKWART_ACCESSIBLE_READER, handles, dir.File("output"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // WaitFor(0) only polls; in between, MsgWaitForMultipleObjects sleeps up to 10 ms or until
        // a message arrives, and ProcessMessages answers the reader's requests, without which it
        // could never finish.
        while (!reader.WaitFor(0)) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("accessible_reader did not finish within 30 s");
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            win32::ProcessMessages();
        }
        std::ifstream in(dir.File("output"), std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Undoes the reader's escapes: \n and \t become newline and tab, any other escaped character
    // is kept without its backslash, and a lone trailing backslash stays as it is.
    const auto unescaped = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        }
        return out;
    };
    std::vector<AccessibleReading> readings;
    std::istringstream lines(output);
    std::string line;
    // Each line holds role, name, description and value, separated by tabs, with the role as a
    // decimal number.
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        if (fields.size() != 4) throw std::runtime_error("accessible_reader: " + line);
        readings.push_back({std::stol(fields[0]), unescaped(fields[1]), unescaped(fields[2]),
                            unescaped(fields[3])});
    }
    // One line per control, in the order given; any other count throws with the raw output.
    if (readings.size() != controls.size())
        throw std::runtime_error("accessible_reader read " + std::to_string(readings.size()) +
                                 " of " + std::to_string(controls.size()) + " windows:\n" + output);
    return readings;
}

// Name, then the description, or the value when there is no description: a green echo lamp reads
// "Netzwerk Ping: grün, bestanden. " followed by its hint.
std::string AccessibleTextOf(const TControl& control) {
    const AccessibleReading reading = AccessibleReadingsOf({&control}).front();
    return reading.name + ": " +
           (reading.description.empty() ? reading.value : reading.description);
}

// Opens the control's context menu by keyboard or right-click and returns its captions, choosing
// the item whose caption equals pick. The menu's modal loop runs inside message handling, so the
// test sees it only through timer ticks, which that loop dispatches.
std::vector<std::string> OpenContextMenuAt(const TControl& control, bool keyboard,
                                           const std::string& pick) {
    const HWND hwnd = win32::Handle(control);
    MenuWatch watch;
    watch.pick = Wide(pick);
    g_menuWatch = &watch;
    // A thread timer without a window, every 50 ms; the system chooses the id it returns.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &ReadOpenMenu);
    if (keyboard) {
        // What Shift+F10 and the menu key make of a key stroke: the request
        // without a place, to the window at hand; a control without a menu
        // of its own passes it to its parent.
        ::SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                       static_cast<LPARAM>(-1));
    } else {
        // A real right-click: the system finds the window under the mouse.
        const POINT middle = ShownMiddleOf(hwnd);
        SendMouse(middle, MOUSEEVENTF_RIGHTDOWN);
        SendMouse(middle, MOUSEEVENTF_RIGHTUP);
    }
    // Up to 3 s for the timer to read the menu; if it never opens, the captions stay empty.
    PumpUntil([&watch] { return watch.seen; }, std::chrono::seconds(3));
    // What the chosen item does runs once the menu has gone.
    PumpUntil(
        [] {
            // The popup window may remain but be hidden, so either state counts as closed.
            return ::FindWindowW(L"#32768", nullptr) == nullptr ||
                   !::IsWindowVisible(::FindWindowW(L"#32768", nullptr));
        },
        std::chrono::seconds(3));
    // One more round, so the message the chosen item sent is handled before returning.
    win32::ProcessMessages();
    ::KillTimer(nullptr, timer);
    g_menuWatch = nullptr;
    // After a click the pointer is parked in the corner, away from the control.
    if (!keyboard) SendMouse({0, 0}, 0);
    return watch.captions;
}

// x and y are in the control's client coordinates.
void SendMouseInput(const TControl& control, MouseInput input, int x, int y) {
    const HWND hwnd = win32::Handle(control);
    ShownMiddleOf(hwnd);
    POINT where{x, y};
    ::ClientToScreen(hwnd, &where);
    // The pointer exactly there (absolute input rounds to the 65536 grid),
    // then the button or wheel as the mouse driver sends it.
    ::SetCursorPos(where.x, where.y);
    INPUT event{};
    event.type = INPUT_MOUSE;
    switch (input) {
        case MouseInput::Move:
            event.mi.dwFlags = MOUSEEVENTF_MOVE;  // by nothing: a move where it is
            break;
        case MouseInput::LeftDown:
            event.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            break;
        case MouseInput::LeftUp:
            event.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            break;
        case MouseInput::WheelAway:
        case MouseInput::WheelToward:
            event.mi.dwFlags = MOUSEEVENTF_WHEEL;
            // One notch: WHEEL_DELTA (120) away from the user, -120 toward, stored as a DWORD as
            // the field requires.
            event.mi.mouseData =
                static_cast<DWORD>(input == MouseInput::WheelAway ? WHEEL_DELTA : -WHEEL_DELTA);
            break;
    }
    ::SendInput(1, &event, sizeof event);
    // 30 ms of pumping, so the control has handled the input before the caller checks.
    PumpUntil([] { return false; }, std::chrono::milliseconds(30));
}

void MovePointerAway() {
    ::SetCursorPos(0, 0);
    win32::ProcessMessages();
}

// Modifiers go down in the order Ctrl, Alt, Shift, then the key down and up, then the modifiers
// up, all in one SendInput, so no other input gets in between.
void PressKey(TForm& form, std::uint16_t key, unsigned shift) {
    const HWND hwnd = win32::Handle(form);
    // Keyboard input goes to the foreground window, so the form must be there.
    if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
    std::vector<INPUT> events;
    const auto add = [&events](WORD virtualKey, bool up) {
        INPUT event{};
        event.type = INPUT_KEYBOARD;
        event.ki.wVk = virtualKey;
        event.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        event.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        // The keys of the cursor block are extended keys.
        if ((virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_DELETE)
            event.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        events.push_back(event);
    };
    // A zero entry stands for a modifier not in shift and is skipped both times.
    const WORD modifiers[] = {(shift & ssCtrl) != 0 ? WORD{VK_CONTROL} : WORD{0},
                              (shift & ssAlt) != 0 ? WORD{VK_MENU} : WORD{0},
                              (shift & ssShift) != 0 ? WORD{VK_SHIFT} : WORD{0}};
    for (const WORD modifier : modifiers)
        if (modifier != 0) add(modifier, false);
    add(key, false);
    add(key, true);
    for (const WORD modifier : modifiers)
        if (modifier != 0) add(modifier, true);
    ::SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    PumpUntil([] { return false; }, std::chrono::milliseconds(30));
}

// Clicks the row's label, then either presses Enter or clicks again, which makes a double-click.
void ActivateListRow(const TListView& list, int row, bool keyboard) {
    const HWND hwnd = win32::Handle(list);
    RECT bounds{};
    // LVM_GETITEMRECT reads the part to measure from left: LVIR_LABEL asks for the label's
    // rectangle.
    bounds.left = LVIR_LABEL;
    if (::SendMessageW(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                       reinterpret_cast<LPARAM>(&bounds)) == FALSE)
        throw std::runtime_error("ActivateListRow: no row " + std::to_string(row));
    // 4 pixels into the label at its middle height, still in client coordinates.
    POINT where{bounds.left + 4, (bounds.top + bounds.bottom) / 2};
    // The window in front once: the double-click's second half must not
    // bring it back after the row put the main window in front.
    ShownMiddleOf(hwnd);
    ::ClientToScreen(hwnd, &where);
    ::SetCursorPos(where.x, where.y);
    // No position in the events: the buttons act where SetCursorPos put the pointer.
    const auto click = [] {
        INPUT buttons[2]{};
        buttons[0].type = buttons[1].type = INPUT_MOUSE;
        buttons[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        buttons[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ::SendInput(2, buttons, sizeof(INPUT));
        PumpUntil([] { return false; }, std::chrono::milliseconds(30));
    };
    // A click chooses the row (and gives the list the focus).
    click();
    if (keyboard) {
        INPUT keys[2]{};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, keys, sizeof(INPUT));
    } else {
        // The second click comes 30 ms after the first, within the usual double-click time.
        click();
    }
    // 50 ms for the list to act on the activation.
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

// Throws when the header or column is missing, or when the column's middle lies beyond the
// header's visible width.
void ClickListHeader(const TListView& list, int column) {
    const HWND hwnd = win32::Handle(list);
    const auto header = reinterpret_cast<HWND>(::SendMessageW(hwnd, LVM_GETHEADER, 0, 0));
    RECT bounds{};
    if (header == nullptr || ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                                            reinterpret_cast<LPARAM>(&bounds)) == FALSE)
        throw std::runtime_error("ClickListHeader: no column " + std::to_string(column));
    RECT shown{};
    ::GetClientRect(header, &shown);
    POINT where{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    // A column scrolled out of view lies past the right edge of the client area, where a click
    // would land on nothing.
    if (where.x >= shown.right)
        throw std::runtime_error("ClickListHeader: column " + std::to_string(column) +
                                 " not shown");
    ShownMiddleOf(hwnd);
    // Clicks apart as the user's two clicks: closer, the header takes the
    // second for a double-click.
    PumpUntil([] { return false; }, std::chrono::milliseconds(::GetDoubleClickTime() + 50));
    ::ClientToScreen(header, &where);
    ::SetCursorPos(where.x, where.y);
    // Press and release at the column's middle, where SetCursorPos placed the pointer.
    INPUT buttons[2]{};
    buttons[0].type = buttons[1].type = INPUT_MOUSE;
    buttons[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    buttons[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, buttons, sizeof(INPUT));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

// Throws for a row outside 0..count-1; otherwise selects and focuses the row by message and types
// F2 into the focused list.
void PressF2OnListRow(const TListView& list, int row) {
    const HWND hwnd = win32::Handle(list);
    const auto count = static_cast<int>(::SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
    if (row < 0 || row >= count)
        throw std::runtime_error("PressF2OnListRow: no row " + std::to_string(row));
    ShownMiddleOf(hwnd);
    ::SetFocus(hwnd);
    LVITEMW chosen{};
    // The mask names the two bits to set, and state sets both.
    chosen.stateMask = chosen.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&chosen));
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_F2;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

// A nonzero edit handle means an edit of a label is open.
bool ListEditorOpen(const TListView& list) {
    return ::SendMessageW(win32::Handle(list), LVM_GETEDITCONTROL, 0, 0) != 0;
}

// Replaces the editor's whole text, then Enter ends the edit with it, while Escape abandons it;
// throws when no editor is open.
void TypeInListEditor(const TListView& list, const std::string& text, bool enter) {
    const auto editor =
        reinterpret_cast<HWND>(::SendMessageW(win32::Handle(list), LVM_GETEDITCONTROL, 0, 0));
    if (editor == nullptr) throw std::runtime_error("TypeInListEditor: no editor open");
    ::SendMessageW(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win32::Wide(text).c_str()));
    ::SetFocus(editor);
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = enter ? VK_RETURN : VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, keys, sizeof(INPUT));
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

// Reads the control's own hint window, not the form's tooltip; empty unless that window is
// visible. Its tool is the control's window with id 1.
std::string ShownHintOf(const TControl& control) {
    const HWND hint = control.NativeControl().hint.get();
    if (hint == nullptr || !::IsWindowVisible(hint)) return std::string();
    // The tooltip's own text, which it shows.
    std::wstring text(4096, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = win32::Handle(control);
    tool.uId = 1;
    tool.lpszText = text.data();
    ::SendMessageW(hint, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    text.resize(std::wcslen(text.c_str()));
    return WithoutCarriageReturns(text);
}

namespace {

// Releases the interface on destruction; Out hands its slot to a call that creates one.
template <class Interface>
struct ComPtr {
    Interface* p = nullptr;
    ~ComPtr() {
        if (p != nullptr) p->Release();
    }
    Interface** Out() { return &p; }
    Interface* operator->() const { return p; }
};

// COM for this thread while it lives, if no one started it before.
class ComUse {
  public:
    // CoUninitialize only follows a CoInitializeEx that succeeded, S_FALSE included, so the count
    // stays balanced; a thread already in another apartment gets a failure and keeps its COM as it
    // was.
    ComUse() : started_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComUse() {
        if (started_) ::CoUninitialize();
    }
    ComUse(const ComUse&) = delete;
    ComUse& operator=(const ComUse&) = delete;

  private:
    bool started_;
};

// The HRESULT in hexadecimal, so the code can be looked up.
void Check(HRESULT result, const std::string& what) {
    if (FAILED(result)) {
        std::ostringstream text;
        text << what << " failed: 0x" << std::hex << static_cast<unsigned long>(result);
        throw std::runtime_error(text.str());
    }
}

}  // namespace

// Decodes the file's first frame with WIC, converts it to 32-bit BGRA and packs each pixel as
// 0xBBGGRR, with red in the low byte; alpha is dropped. GrabControl uses the same layout, so the
// two compare directly.
Image ReadImageFile(const std::string& path) {
    const ComUse com;
    ComPtr<IWICImagingFactory> factory;
    Check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out())),
          "CoCreateInstance(WICImagingFactory)");
    ComPtr<IWICBitmapDecoder> decoder;
    Check(factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                             WICDecodeMetadataCacheOnDemand, decoder.Out()),
          "CreateDecoderFromFilename " + path);
    ComPtr<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.Out()), "GetFrame");
    ComPtr<IWICBitmapSource> converted;
    Check(::WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, converted.Out()),
          "WICConvertBitmapSource");
    UINT width = 0;
    UINT height = 0;
    Check(converted->GetSize(&width, &height), "GetSize");
    std::vector<BYTE> bgra(static_cast<std::size_t>(width) * height * 4);
    // A stride of width * 4 means rows with no padding between them.
    Check(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data()),
          "CopyPixels");
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        image.pixels.push_back(static_cast<std::uint32_t>(bgra[i + 2]) |
                               (static_cast<std::uint32_t>(bgra[i + 1]) << 8) |
                               (static_cast<std::uint32_t>(bgra[i]) << 16));
    return image;
}

// Raises the form, repaints the control at once, then copies its client area from the window's DC
// into a 32-bit DIB and packs the pixels as ReadImageFile does.
Image GrabControl(const TControl& control) {
    const HWND hwnd = win32::Handle(control);
    ShownMiddleOf(hwnd);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    win32::ProcessMessages();
    RECT client;
    ::GetClientRect(hwnd, &client);
    Image image;
    image.width = client.right;
    image.height = client.bottom;
    // The window's pixels copied into a picture of known layout.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    // A negative height makes the DIB top-down, so the first row in memory is the top one, as in
    // Image.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = ::GetDC(hwnd);
    const HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP picture = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = ::SelectObject(memory, picture);
    ::BitBlt(memory, 0, 0, image.width, image.height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    // In memory each pixel is blue, green, red, then an unused byte.
    const auto* pixel = static_cast<const std::uint8_t*>(bits);
    for (int i = 0; i < image.width * image.height; ++i, pixel += 4)
        image.pixels.push_back(static_cast<std::uint32_t>(pixel[2]) |
                               (static_cast<std::uint32_t>(pixel[1]) << 8) |
                               (static_cast<std::uint32_t>(pixel[0]) << 16));
    ::SelectObject(memory, previous);
    ::DeleteObject(picture);
    ::DeleteDC(memory);
    ::ReleaseDC(hwnd, screen);
    return image;
}

// Empty when the clipboard cannot be opened or holds no Unicode text.
std::string SystemClipboardText() {
    if (!::OpenClipboard(nullptr)) return std::string();
    std::wstring text;
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* characters = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = characters;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return Utf8(text);
}

std::string SystemLineEnd() {
    // Windows line end, CR LF.
    return "\r\n";
}

bool SystemShowsBusyPointer() {
    // LoadCursorW with no module returns the shared handle of the system wait cursor, so the two
    // compare equal only while that cursor is set.
    return ::GetCursor() == ::LoadCursorW(nullptr, IDC_WAIT);
}

// The Win32 window classes need no object of their own.
struct ToolkitApplication::Native {};

// Win32 needs no setup from the arguments, so they are ignored.
ToolkitApplication::ToolkitApplication(int& /*argc*/, char** /*argv*/) {}

ToolkitApplication::~ToolkitApplication() = default;

void PumpMessagesFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // A do-while, so even a time of 0 or less runs one round.
    do {
        win32::ProcessMessages();
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

bool PumpMessagesUntil(const std::function<bool()>& done, int limitMs) {
    return PumpUntil(done, std::chrono::milliseconds(limitMs));
}

}  // namespace harness

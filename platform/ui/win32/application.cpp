// The application object on Win32: common controls, the message loop, calls
// handed over to it and the error box.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace win32 {

HINSTANCE Instance() {
    return ::GetModuleHandleW(nullptr);
}

HWND Handle(const TControl& control) {
    return control.NativeControl().hwnd;
}

HWND Handle(const TForm& form) {
    return form.NativeForm().Handle();
}

namespace {

MessageBoxSink& Sink() {
    static MessageBoxSink sink;
    return sink;
}

}  // namespace

void ShowMessageBox(HWND owner, const std::string& title, const std::string& text, UINT flags) {
    if (Sink()) {
        Sink()(title, text);
        return;
    }
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), flags);
}

void SendMessageBoxesTo(MessageBoxSink sink) {
    Sink() = std::move(sink);
}

namespace {

// One message as the loop handles it: Tab and the other dialog keys move
// the focus between a form's controls. Enter presses nothing: no button is
// a default button and the form ignores IDOK.
void HandleMessage(MSG& message) {
    if (message.hwnd != nullptr) {
        const HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
        if (root != nullptr &&
            static_cast<ATOM>(::GetClassLongPtrW(root, GCW_ATOM)) == FormClass()) {
            // A form's shortcuts come before its controls see the key.
            auto* form = reinterpret_cast<TForm::Native*>(::GetWindowLongPtrW(root, GWLP_USERDATA));
            if (form != nullptr && form->RunShortcut(message)) return;
            if (::IsDialogMessageW(root, &message)) return;
        }
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

}  // namespace

void PostedCalls::Add(HWND window, std::function<void()> call) {
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        first = calls_.empty();
        calls_.push_back(std::move(call));
    }
    // One message stands for every call waiting, so a busy worker cannot
    // fill the thread's message queue.
    if (first) ::PostMessageW(window, kRunPostedCalls, 0, 0);
}

void PostedCalls::RunAll(HWND window) {
    // Only the calls waiting now: those added meanwhile wait for the next
    // message, behind the input, painting and other messages that came
    // before them, so a busy worker cannot starve the window.
    std::size_t waiting = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        waiting = calls_.size();
    }
    // One at a time: a call that opens a message box runs the message loop,
    // and the calls behind it must still come after it.
    for (; waiting > 0; --waiting) {
        std::function<void()> call;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (calls_.empty()) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
    bool more = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        more = !calls_.empty();
    }
    if (more) ::PostMessageW(window, kRunPostedCalls, 0, 0);
}

void PostedCalls::Clear() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(calls_);
    }
}

bool ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        HandleMessage(message);
    }
    return true;
}

}  // namespace win32

namespace {

constexpr wchar_t kLoopClassName[] = L"LinkwartLater";

// The calls for the message loop itself, on a hidden message-only window
// of their own. At namespace scope, the window after the calls: it goes
// first.
win32::PostedCalls g_later;
win32::Window g_loopWindow;

LRESULT CALLBACK LoopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != win32::kRunPostedCalls) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    g_later.RunAll(hwnd);
    return 0;
}

HWND LoopWindow() {
    if (!g_loopWindow) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &LoopProc;
        windowClass.hInstance = win32::Instance();
        windowClass.lpszClassName = kLoopClassName;
        ::RegisterClassExW(&windowClass);
        g_loopWindow.reset(::CreateWindowExW(0, kLoopClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, win32::Instance(), nullptr));
    }
    return g_loopWindow.get();
}

}  // namespace

void backend::RunLater(std::function<void()> call) {
    g_later.Add(LoopWindow(), std::move(call));
}

void backend::EndMessageLoop() {
    ::PostQuitMessage(0);
}

void SetCommandLine(int /*argc*/, char** /*argv*/) {
    // Windows keeps the command line itself, in UTF-16 (CommandLineArguments).
}

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> list(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    std::vector<std::string> arguments;
    if (!list) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(win32::Utf8(list.get()[i]));
    return arguments;
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    win32::FormClass();
    win32::LampClass();
    win32::PaintBoxClass();
    // Made on the UI thread, whose loop runs its calls.
    LoopWindow();
}

int TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    int exitCode = 0;
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {  // WM_QUIT: the main window was closed
            exitCode = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            exitCode = 1;
            break;
        }
        win32::HandleMessage(message);
    }
    ReleaseForms();
    mainForm_.reset();
    return exitCode;
}

bool backend::AskYesNo(const std::string& title, const std::string& text) {
    // The system's own box: its buttons are in the system's language.
    return ::MessageBoxW(::GetActiveWindow(), win32::Wide(text).c_str(), win32::Wide(title).c_str(),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void backend::ShowErrorBox(const std::string& title, const std::string& text) {
    HWND owner = nullptr;
    if (const TForm* form = TApplication::Instance().MainForm();
        form != nullptr && ::IsWindowVisible(win32::Handle(*form)))
        owner = win32::Handle(*form);
    win32::ShowMessageBox(owner, title, text, MB_OK | MB_ICONSTOP);
}

// Tooltips, the context menu and the clipboard on Win32.
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

// Wide enough for a finding's longest line at 96 dpi; longer lines wrap.
constexpr int kToolTipWidth = 420;
// Tooltips stay up while the user reads a finding with several lines.
constexpr int kToolTipShowMs = 30000;

}  // namespace

// Windows texts end their lines with CR LF; the portable texts with LF.
std::wstring win32::WithWindowsLineEnds(const std::string& text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return win32::Wide(converted);
}

std::string win32::WithPortableLineEnds(const std::wstring& text) {
    std::wstring converted;
    converted.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
            converted += text[i];
    return win32::Utf8(converted);
}

namespace {

using win32::WithPortableLineEnds;
using win32::WithWindowsLineEnds;

// The tool that stands for a whole control window on the form's tooltip.
TTTOOLINFOW ToolOf(const TControl::Native& control) {
    TTTOOLINFOW tool{};
    // The version 2 size: understood by every version of the common controls.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = control.form.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd);
    return tool;
}

struct MenuDeleter {
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};
using Menu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

struct GlobalMemoryDeleter {
    void operator()(HGLOBAL memory) const { ::GlobalFree(memory); }
};
using GlobalMemory = std::unique_ptr<std::remove_pointer_t<HGLOBAL>, GlobalMemoryDeleter>;

// A locked global block, unlocked when it goes.
class GlobalLockGuard {
  public:
    explicit GlobalLockGuard(HGLOBAL memory)
        : memory_(memory), data_(memory != nullptr ? ::GlobalLock(memory) : nullptr) {}
    ~GlobalLockGuard() {
        if (data_ != nullptr) ::GlobalUnlock(memory_);
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    void* Data() const { return data_; }

  private:
    HGLOBAL memory_;
    void* data_;
};

// The clipboard, open while this lives. Another program may hold it for a
// moment, so opening is tried a few times.
class OpenedClipboard {
  public:
    explicit OpenedClipboard(HWND owner) {
        for (int attempt = 0; attempt < 20 && !open_; ++attempt) {
            open_ = ::OpenClipboard(owner) != FALSE;
            if (!open_) ::Sleep(10);
        }
    }
    ~OpenedClipboard() {
        if (open_) ::CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool IsOpen() const { return open_; }

  private:
    bool open_ = false;
};

// The clipboard's owner: a message-only window of the UI thread. Without an
// owner, EmptyClipboard leaves the clipboard to nobody and setting data may
// fail.
HWND ClipboardOwner() {
    static const win32::Window owner(::CreateWindowExW(
        0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::Instance(), nullptr));
    return owner.get();
}

// The first point of a control's window on the screen, a little inside it,
// where a menu opened from the keyboard appears.
POINT KeyboardMenuPlace(HWND form, HWND focus) {
    POINT place{0, 0};
    if (focus != nullptr && focus != form && ::IsChild(form, focus)) {
        RECT bounds;
        ::GetWindowRect(focus, &bounds);
        return {bounds.left + (bounds.right - bounds.left) / 2, bounds.bottom};
    }
    ::ClientToScreen(form, &place);
    return place;
}

}  // namespace

// ---- Tooltips -----------------------------------------------------------------

HWND TForm::Native::ToolTip() {
    if (toolTip && ::IsWindow(toolTip.get())) return toolTip.get();
    // Owned by the form: it stays above it and goes with it.
    const HWND window = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(),
                                          nullptr, win32::Instance(), nullptr);
    if (window == nullptr) return nullptr;
    toolTip.reset(window);
    // Findings have several lines: a width makes the tooltip break at line ends.
    ::SendMessageW(window, TTM_SETMAXTIPWIDTH, 0, ToolTipWidth());
    ::SendMessageW(window, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(kToolTipShowMs, 0));
    return window;
}

int TForm::Native::ToolTipWidth() const {
    return ToDevice(kToolTipWidth);
}

void backend::ApplyToolTip(TControl::Native& control, const std::string& text) {
    const HWND toolTip = control.form.ToolTip();
    if (toolTip == nullptr) return;  // a tooltip is help, not a reason to fail
    TTTOOLINFOW tool = ToolOf(control);
    const bool known =
        ::SendMessageW(toolTip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
    tool = ToolOf(control);
    if (text.empty()) {
        // No text, no tool: nothing pops up over the control.
        if (known) ::SendMessageW(toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    std::wstring wide = WithWindowsLineEnds(text);
    tool.lpszText = wide.data();  // copied by the tooltip
    ::SendMessageW(toolTip, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                   reinterpret_cast<LPARAM>(&tool));
}

// ---- Context menu -----------------------------------------------------------------

void backend::ApplyPopupMenu(TForm& form, TPopupMenu* menu) {
    form.NativeForm().popupMenu = menu;
}

bool TForm::Native::OnContextMenu(HWND /*from*/, LPARAM where) {
    if (popupMenu == nullptr || popupMenu->Items().empty()) return false;
    // From the keyboard (Shift+F10, the menu key) both words are -1.
    const bool fromKeyboard =
        where == static_cast<LPARAM>(-1) || (LOWORD(where) == 0xFFFF && HIWORD(where) == 0xFFFF);
    POINT place;
    if (fromKeyboard) {
        place = KeyboardMenuPlace(hwnd_, ::GetFocus());
    } else {
        place = {static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
        // A right-click on the frame or the caption gets the system's menu.
        POINT inClient = place;
        RECT client;
        ::ScreenToClient(hwnd_, &inClient);
        ::GetClientRect(hwnd_, &client);
        if (!::PtInRect(&client, inClient)) return false;
    }

    // Built afresh each time, so its items always match the menu's.
    const Menu menu(::CreatePopupMenu());
    if (!menu) return true;
    const auto& items = popupMenu->Items();
    for (std::size_t i = 0; i < items.size(); ++i)
        ::AppendMenuW(menu.get(), MF_STRING, static_cast<UINT_PTR>(i + 1),
                      win32::Wide(TPopupMenu::ShownText(items[i])).c_str());
    const UINT flags = TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD;
    const auto chosen = static_cast<std::size_t>(
        ::TrackPopupMenu(menu.get(), flags, place.x, place.y, 0, hwnd_, nullptr));
    // The menu is gone before the item's work starts.
    if (chosen >= 1 && chosen <= items.size()) popupMenu->Click(chosen - 1);
    return true;
}

// ---- Clipboard --------------------------------------------------------------------

void backend::SetClipboardText(const std::string& text) {
    const std::wstring wide = WithWindowsLineEnds(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    GlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!memory) throw std::runtime_error("Kein Speicher für die Zwischenablage");
    {
        const GlobalLockGuard locked(memory.get());
        if (locked.Data() == nullptr)
            throw std::runtime_error("Kein Speicher für die Zwischenablage");
        std::memcpy(locked.Data(), wide.c_str(), bytes);
    }
    const OpenedClipboard clipboard(ClipboardOwner());
    if (!clipboard.IsOpen()) throw std::runtime_error("Die Zwischenablage ist belegt");
    ::EmptyClipboard();
    if (::SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr)
        throw std::runtime_error("Der Text kam nicht in die Zwischenablage");
    memory.release();  // the clipboard owns it now
}

std::string backend::ClipboardText() {
    const OpenedClipboard clipboard(nullptr);
    if (!clipboard.IsOpen()) return std::string();
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return std::string();
    const GlobalLockGuard locked(data);
    if (locked.Data() == nullptr) return std::string();
    // Bounded by the block's size: a text without its final zero ends there.
    const std::size_t capacity = ::GlobalSize(data) / sizeof(wchar_t);
    const auto* characters = static_cast<const wchar_t*>(locked.Data());
    std::size_t length = 0;
    while (length < capacity && characters[length] != L'\0') ++length;
    return WithPortableLineEnds(std::wstring(characters, length));
}

void backend::ShowBusyPointer(bool busy) {
    // At once: no message comes while a run blocks the loop. Later moves
    // of the pointer ask the form (WM_SETCURSOR), which answers the same.
    ::SetCursor(::LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

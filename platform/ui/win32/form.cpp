// The form: a top-level window that owns its controls' windows and hands
// their notifications to the controls' events.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

constexpr wchar_t kFormClassName[] = L"LinkwartForm";

// Fixed single border, system menu and minimise only: no sizing, no maximise.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// A sizing border and the maximise button besides.
constexpr DWORD kSizeableFormStyle = kFormStyle | WS_THICKFRAME | WS_MAXIMIZEBOX;
constexpr DWORD kFormExStyle = 0;

DWORD StyleOf(TBorderStyle borderStyle) {
    return borderStyle == TBorderStyle::bsSizeable ? kSizeableFormStyle : kFormStyle;
}

// "MS Sans Serif" 8 pt: an 11-pixel character height at 96 pixels per inch.
constexpr int kFontPoints = 8;

win32::Font CreateWindowFont(int weight, int dpi) {
    return win32::Font(::CreateFontW(-::MulDiv(kFontPoints, dpi, 72), 0, 0, 0, weight, FALSE, FALSE,
                                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif"));
}

// A function of user32 that older Windows lacks, or nullptr there.
template <class Function>
Function User32Function(const char* name) {
    // Through void(*)(): the one cast between function types GCC accepts silently.
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The window's DPI. Per monitor from Windows 10 (1607) on; before, every
// window has the system's DPI, as the manifest's fallback declares.
int WindowDpi(HWND hwnd) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr)
        if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0) return static_cast<int>(dpi);
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : win32::kLayoutDpi;
}

// The outer size of a window of the style whose client area is width x
// height at dpi.
SIZE FrameSize(int width, int height, int dpi, DWORD style) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (adjustForDpi == nullptr ||
        !adjustForDpi(&frame, style, FALSE, kFormExStyle, static_cast<UINT>(dpi)))
        ::AdjustWindowRectEx(&frame, style, FALSE, kFormExStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The icon resource the program named at start-up; a program without one
// gets the system's.
HICON LoadProgramIcon(int size) {
    const std::wstring name = win32::Wide(TApplication::Instance().Icon());
    if (name.empty()) return ::LoadIconW(nullptr, IDI_APPLICATION);
    if (auto* icon = static_cast<HICON>(
            ::LoadImageW(win32::Instance(), name.c_str(), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)))
        return icon;
    return ::LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

ATOM win32::FormClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &TForm::Native::WindowProc;
        windowClass.hInstance = Instance();
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.hIcon = LoadProgramIcon(::GetSystemMetrics(SM_CXICON));
        windowClass.hIconSm = LoadProgramIcon(::GetSystemMetrics(SM_CXSMICON));
        windowClass.lpszClassName = kFormClassName;
        return ::RegisterClassExW(&windowClass);
    }();
    return atom;
}

// ---- TForm::Native ----------------------------------------------------------

TForm::Native::Native(const std::string& caption, int clientWidth, int clientHeight,
                      TBorderStyle borderStyle)
    : style_(StyleOf(borderStyle)), clientWidth_(clientWidth), clientHeight_(clientHeight) {
    win32::FormClass();
    // Sized once the window knows the DPI of its monitor.
    const HWND hwnd = ::CreateWindowExW(kFormExStyle, kFormClassName, win32::Wide(caption).c_str(),
                                        style_, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                                        nullptr, win32::Instance(), this);
    if (hwnd == nullptr) throw std::runtime_error("Error creating window");
    window_.reset(hwnd);
    ApplyDpi(WindowDpi(hwnd));
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(LoadProgramIcon(::GetSystemMetrics(SM_CXICON))));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(LoadProgramIcon(::GetSystemMetrics(SM_CXSMICON))));
}

TForm::Native::~Native() {
    // What a worker queued and the form never ran goes with the form.
    queued.Clear();
}

HFONT TForm::Native::FontOf(TFontStyle style) const {
    return style == TFontStyle::Bold ? boldFont_.get() : font_.get();
}

int TForm::Native::ToDevice(int layoutPixels) const {
    return ::MulDiv(layoutPixels, dpi_, win32::kLayoutDpi);
}

TRect TForm::Native::ToDevice(const TRect& layoutBounds) const {
    // Each of the four is scaled on its own, as Windows scales a dialog.
    return {ToDevice(layoutBounds.Left), ToDevice(layoutBounds.Top), ToDevice(layoutBounds.Width),
            ToDevice(layoutBounds.Height)};
}

void TForm::Native::ApplyDpi(int dpi) {
    dpi_ = dpi;
    // The new fonts go to every control before the old ones are deleted.
    win32::Font font = CreateWindowFont(FW_NORMAL, dpi);
    win32::Font boldFont = CreateWindowFont(FW_BOLD, dpi);
    std::swap(font_, font);
    std::swap(boldFont_, boldFont);
    applyingDpi_ = true;
    SetClientSize(ToDevice(clientWidth_), ToDevice(clientHeight_));
    applyingDpi_ = false;
    for (const auto& [hwnd, child] : children_) PlaceChild(*child);
    if (toolTip) ::SendMessageW(toolTip.get(), TTM_SETMAXTIPWIDTH, 0, ToolTipWidth());
}

void TForm::Native::SetClientSize(int width, int height) {
    const SIZE frame = FrameSize(width, height, dpi_, style_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame drawn is not the one computed for the DPI (a system
    // that scales the frame later, or not at all), the client area decides.
    RECT client;
    ::GetClientRect(hwnd_, &client);
    if (client.right != width || client.bottom != height)
        ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx + width - client.right,
                       frame.cy + height - client.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::Native::FromDevice(int devicePixels) const {
    return ::MulDiv(devicePixels, win32::kLayoutDpi, dpi_);
}

void TForm::Native::PlaceChild(const TControl::Native& child) const {
    const TRect bounds = ToDevice(child.layout);
    if (child.kind != win32::ControlKind::Lamp && child.kind != win32::ControlKind::PaintBox) {
        const TFontStyle style = child.kind == win32::ControlKind::Label && child.control != nullptr
                                     ? static_cast<const TLabel&>(*child.control).FontStyle()
                                     : TFontStyle::Regular;
        ::SendMessageW(child.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(style)), FALSE);
    }
    // A label is as wide as its text in the new font (auto-size).
    const int width = child.kind == win32::ControlKind::Label && child.control != nullptr
                          ? static_cast<const TLabel&>(*child.control).TextWidth()
                          : bounds.Width;
    // A drop-down list's window includes the list, dropped.
    const int height = child.kind == win32::ControlKind::ComboBox
                           ? bounds.Height + ToDevice(win32::kDropDownListHeight)
                           : bounds.Height;
    ::SetWindowPos(child.hwnd, nullptr, bounds.Left, bounds.Top, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(child.hwnd, nullptr, TRUE);
}

bool TForm::Native::RunShortcut(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    const TShortCut pressed{static_cast<TKey>(message.wParam), win32::ShiftState()};
    for (const auto& [keys, call] : shortcuts) {
        if (keys != pressed) continue;
        // A held key repeats: the call runs once per press.
        const bool repeated = (message.lParam & (LPARAM{1} << 30)) != 0;
        if (!repeated)
            TApplication::Dispatch([&call] {
                if (call) call();
            });
        return true;
    }
    return false;
}

void TForm::Native::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    // The wheel turns for the focused window and comes up to the form when
    // that one has no use for it: a paint box under the pointer gets it.
    POINT where{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(hwnd_, &where);
    const HWND under = ::ChildWindowFromPointEx(hwnd_, where, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    const TControl::Native* child = under != nullptr ? Child(under) : nullptr;
    if (child != nullptr && child->kind == win32::ControlKind::PaintBox)
        ::SendMessageW(under, WM_MOUSEWHEEL, wParam, lParam);
}

void TForm::Native::Adopt(TControl::Native& child) {
    children_[child.hwnd] = &child;
    if (child.tabOrder < 0) return;
    // Tab order is the order of the tab stops among the form's children.
    const auto place = std::upper_bound(
        tabStops_.begin(), tabStops_.end(), child.tabOrder,
        [](int order, const TControl::Native* stop) { return order < stop->tabOrder; });
    const HWND after = place == tabStops_.begin() ? HWND_TOP : (*(place - 1))->hwnd;
    tabStops_.insert(place, &child);
    ::SetWindowPos(child.hwnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::Native::Forget(TControl::Native& child) {
    children_.erase(child.hwnd);
    std::erase(tabStops_, &child);
    if (lastFocus_ == child.hwnd) lastFocus_ = nullptr;
}

HWND TForm::Native::FirstTabStop() const {
    return tabStops_.empty() ? nullptr : tabStops_.front()->hwnd;
}

TControl::Native* TForm::Native::Child(HWND hwnd) const {
    const auto found = children_.find(hwnd);
    return found == children_.end() ? nullptr : found->second;
}

void TForm::Native::Show() {
    if (!shown_) {
        // Centred on the screen when first shown.
        RECT frame;
        ::GetWindowRect(hwnd_, &frame);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        ::SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        shown_ = true;
    }
    ::ShowWindow(hwnd_, SW_SHOW);
    ::SetForegroundWindow(hwnd_);
    ::UpdateWindow(hwnd_);
    RestoreFocus();
}

void TForm::Native::RestoreFocus() {
    HWND focus = lastFocus_ != nullptr ? lastFocus_ : FirstTabStop();
    if (focus != nullptr) ::SetFocus(focus);
}

LRESULT CALLBACK TForm::Native::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Native*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<Native*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    if (message == WM_NCDESTROY && self != nullptr) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self = nullptr;
    }
    if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT TForm::Native::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && lParam == 0) {
                OnEnter();
                return 0;
            }
            OnCommand(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_CTLCOLORSTATIC:
            return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_ACTIVATE:
            OnActivate(LOWORD(wParam) != WA_INACTIVE);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_SIZE:
            OnSize(wParam, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case win32::kRunPostedCalls:
            queued.RunAll(hwnd_);
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            OnColorsChanged(message, wParam, lParam);
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_SETCURSOR:
            // The controls pass the question up; while a run blocks the
            // window the answer is the busy pointer.
            if (Screen().Cursor() == TCursor::crHourGlass && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam, lParam);
            return 0;
        case WM_CONTEXTMENU:
            if (OnContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
        default:
            return ::DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void TForm::Native::OnCommand(WORD notification, HWND from) {
    // Enter and Escape arrive as IDOK and IDCANCEL without a control: the
    // form has no default button and no cancel button, so they do nothing.
    TControl::Native* child = from != nullptr ? Child(from) : nullptr;
    if (child == nullptr || child->control == nullptr) return;
    if (child->kind == win32::ControlKind::Edit && notification == EN_CHANGE) {
        auto& edit = static_cast<TEdit&>(*child->control);
        TApplication::Dispatch([&edit] {
            if (edit.OnChange) edit.OnChange();
        });
    } else if (child->kind == win32::ControlKind::ComboBox && notification == CBN_SELCHANGE) {
        auto& box = static_cast<TComboBox&>(*child->control);
        TApplication::Dispatch([&box] {
            if (box.OnChange) box.OnChange();
        });
    } else if (child->kind == win32::ControlKind::Button && notification == BN_CLICKED) {
        auto& button = static_cast<TButton&>(*child->control);
        TApplication::Dispatch([&button] {
            if (button.OnClick) button.OnClick();
        });
    } else if (child->kind == win32::ControlKind::CheckBox && notification == BN_CLICKED) {
        auto& box = static_cast<TCheckBox&>(*child->control);
        TApplication::Dispatch([&box] {
            if (box.OnClick) box.OnClick();
        });
    }
}

void TForm::Native::OnEnter() {
    // Enter on a list's row activates it; elsewhere it presses nothing.
    TControl::Native* child = Child(::GetFocus());
    if (child != nullptr && child->kind == win32::ControlKind::ListView &&
        child->control != nullptr)
        ActivateRow(static_cast<TListView&>(*child->control));
}

LRESULT TForm::Native::OnNotify(const NMHDR& header) {
    TControl::Native* child = Child(header.hwndFrom);
    if (child == nullptr || child->kind != win32::ControlKind::ListView ||
        child->control == nullptr)
        return 0;
    auto& list = static_cast<TListView&>(*child->control);
    // A double-click on a row (not on the empty space below the rows).
    if (header.code == NM_DBLCLK && reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0)
        ActivateRow(list);
    // Each cell's text in its own colour: asked for every row, then every cell.
    if (header.code == NM_CUSTOMDRAW) {
        // The notification's own structure, which the list reads back.
        auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header));
        switch (draw.nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                return CDRF_NOTIFYITEMDRAW;
            case CDDS_ITEMPREPAINT:
                return CDRF_NOTIFYSUBITEMDRAW;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
                const int row = static_cast<int>(draw.nmcd.dwItemSpec);
                // Cells with a lamp or a chart are drawn whole here.
                if (list.CellDrawing(row, draw.iSubItem) != nullptr) {
                    win32::DrawListCell(list, header.hwndFrom, draw.nmcd.hdc, row, draw.iSubItem,
                                        dpi_);
                    return CDRF_SKIPDEFAULT;
                }
                draw.clrText = win32::ColorRef(list.TextColor(row, draw.iSubItem));
                return CDRF_DODEFAULT;
            }
            default:
                return CDRF_DODEFAULT;
        }
    }
    if (header.code == LVN_COLUMNCLICK) {
        const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
        TApplication::Dispatch([&list, column] {
            if (list.OnColumnClick) list.OnColumnClick(column);
        });
    }
    if (header.code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_F2 &&
        list.ItemIndex() >= 0)
        list.EditName(list.ItemIndex());
    // The editor opens only from EditName: a click on the chosen row chooses.
    if (header.code == LVN_BEGINLABELEDITW) {
        if (!child->openingNameEditor) return TRUE;
        child->editingName = true;
        return FALSE;
    }
    if (header.code == LVN_ENDLABELEDITW) {
        const LVITEMW& item = reinterpret_cast<const NMLVDISPINFOW&>(header).item;
        if (!child->editingName || owner == nullptr) return FALSE;
        const int row = item.iItem;
        // Escape: no text.
        std::optional<std::string> text;
        if (item.pszText != nullptr) text = win32::Utf8(item.pszText);
        // After the editor closed: the owner may show the rows anew.
        TControl::Native* native = child;
        owner->Queue([&list, native, row, text = std::move(text)] {
            native->editingName = false;
            if (list.OnNameEdited) list.OnNameEdited(row, text);
        });
        return FALSE;  // the owner shows the new text
    }
    return 0;
}

void TForm::Native::ActivateRow(TListView& list) {
    if (list.ItemIndex() < 0) return;
    TApplication::Dispatch([&list] {
        if (list.OnActivate) list.OnActivate();
    });
}

LRESULT TForm::Native::OnCtlColorStatic(HDC dc, HWND from) {
    const TControl::Native* child = Child(from);
    if (child == nullptr || child->kind != win32::ControlKind::Label || child->control == nullptr)
        return ::DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(from));
    ::SetTextColor(dc, win32::ColorRef(static_cast<const TLabel&>(*child->control).FontColor()));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

void TForm::Native::OnColorsChanged(UINT message, WPARAM wParam, LPARAM lParam) {
    // The common controls learn of a new scheme only from their parent.
    for (const auto& [hwnd, child] : children_) ::SendMessageW(hwnd, message, wParam, lParam);
    // The class brush and the labels' colours are looked up when painted.
    ::RedrawWindow(hwnd_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TForm::Native::OnDpiChanged(int dpi, const RECT& suggested) {
    // Moved to a monitor of another DPI: everything at the new scale, the
    // window where Windows suggests it.
    ApplyDpi(dpi);
    ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::RedrawWindow(hwnd_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TForm::Native::OnActivate(bool active) {
    // The focused control is kept while another window is active, as
    // dialog boxes do.
    if (!active) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && Child(focus) != nullptr) lastFocus_ = focus;
        return;
    }
    if (!::IsIconic(hwnd_)) RestoreFocus();
}

void TForm::Native::OnSetFocus() {
    RestoreFocus();
}

void TForm::Native::OnClose() {
    // The window lives on until the form object goes: the main form's
    // closing ends the loop and the application releases the form, which
    // destroys its windows in order; a further window is destroyed later.
    const HWND hwnd = hwnd_;
    if (owner != nullptr) owner->HandleClose();
    ::ShowWindow(hwnd, SW_HIDE);
}

void TForm::Native::OnSize(WPARAM kind, int width, int height) {
    // Sizes seen while the window is being made are not the user's.
    if (kind == SIZE_MINIMIZED || owner == nullptr) return;
    // The user's size is kept, so a change of DPI scales it rather than
    // going back to the first one.
    if ((style_ & WS_THICKFRAME) != 0 && !applyingDpi_ && kind != SIZE_MAXIMIZED) {
        clientWidth_ = ::MulDiv(width, win32::kLayoutDpi, dpi_);
        clientHeight_ = ::MulDiv(height, win32::kLayoutDpi, dpi_);
    }
    TForm& form = *owner;
    TApplication::Dispatch([&form] {
        if (form.OnResize) form.OnResize();
    });
}

void TForm::Native::OnPaint() {
    // The class brush has filled the background; the controls draw themselves.
    PAINTSTRUCT paint;
    ::BeginPaint(hwnd_, &paint);
    ::EndPaint(hwnd_, &paint);
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(std::string name, const std::string& caption, int clientWidth, int clientHeight,
             TBorderStyle borderStyle)
    : borderStyle_(borderStyle),
      native_(std::make_unique<Native>(caption, clientWidth, clientHeight, borderStyle)) {
    (void)name;  // the window has no use for the component name
    native_->owner = this;
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    return win32::Utf8(win32::WindowText(native_->Handle()));
}

int TForm::ClientWidth() const {
    RECT client;
    ::GetClientRect(native_->Handle(), &client);
    return client.right - client.left;
}

int TForm::ClientHeight() const {
    RECT client;
    ::GetClientRect(native_->Handle(), &client);
    return client.bottom - client.top;
}

void TForm::SetCaption(const std::string& caption) {
    ::SetWindowTextW(native_->Handle(), win32::Wide(caption).c_str());
}

void TForm::Show() {
    closed_ = false;
    native_->Show();
}

bool TForm::Visible() const {
    return ::IsWindowVisible(native_->Handle()) != FALSE;
}

void TForm::Close() {
    // The same message as the close button's.
    ::SendMessageW(native_->Handle(), WM_CLOSE, 0, 0);
}

void TForm::BringToFront() {
    const HWND hwnd = native_->Handle();
    if (::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
    ::BringWindowToTop(hwnd);
    ::SetForegroundWindow(hwnd);
}

void backend::RequestAttention(TForm& form) {
    // Until the window comes to the foreground; the caption too, briefly.
    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    flash.hwnd = form.NativeForm().Handle();
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}

void backend::Beep() {
    ::MessageBeep(MB_ICONEXCLAMATION);
}

void TForm::AddShortcut(TShortCut keys, std::function<void()> call) {
    native_->shortcuts.emplace_back(keys, std::move(call));
}

void TForm::Queue(std::function<void()> call) {
    native_->queued.Add(native_->Handle(), [call = std::move(call)] {
        TApplication::Dispatch([&call] {
            if (call) call();
        });
    });
}

bool TForm::Resizable() const {
    return (::GetWindowLongPtrW(native_->Handle(), GWL_STYLE) & WS_THICKFRAME) != 0;
}

bool TForm::HasMaximizeButton() const {
    return (::GetWindowLongPtrW(native_->Handle(), GWL_STYLE) & WS_MAXIMIZEBOX) != 0;
}

bool TForm::HasMinimizeButton() const {
    return (::GetWindowLongPtrW(native_->Handle(), GWL_STYLE) & WS_MINIMIZEBOX) != 0;
}

// The paint box (a window of our own that the program draws, double-
// buffered), the drop-down list and the read-only text.
// The progress bar and the list of rows: list_controls.cpp.
#include <windows.h>
#include <windowsx.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

// The name PaintBoxClass registers the class under and TPaintBox's constructor creates its window
// with; both must use this one constant.
constexpr wchar_t kPaintBoxClassName[] = L"LinkwartPaintBox";
// Wide enough for a point's description; longer lines wrap.
constexpr int kHintWidth = 300;

// The record PaintBoxProc stores at WM_NCCREATE, which is the creation data CreateControl passes.
// It is null before that message and after WM_NCDESTROY clears it.
TControl::Native* RecordOf(HWND hwnd) {
    return reinterpret_cast<TControl::Native*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Null also while the record's control is unset. TPaintBox's constructor sets it only after
// CreateControl returns, so messages sent during creation reach no handler.
TPaintBox* BoxOf(HWND hwnd) {
    TControl::Native* native = RecordOf(hwnd);
    return native != nullptr ? static_cast<TPaintBox*>(native->control) : nullptr;
}

// BeginPaint and EndPaint pair on every path, even with an empty client area or no record, so the
// update region is validated and WM_PAINT does not come again at once.
void OnPaint(HWND hwnd) {
    PAINTSTRUCT paint;
    const HDC screen = ::BeginPaint(hwnd, &paint);
    RECT client;
    ::GetClientRect(hwnd, &client);
    const int width = client.right;
    const int height = client.bottom;
    TControl::Native* native = RecordOf(hwnd);
    TPaintBox* box = BoxOf(hwnd);
    // A client area 0 pixels wide or high gets no bitmap, since there is nothing to show.
    if (width > 0 && height > 0 && native != nullptr) {
        // Drawn in memory and copied at once: no flicker while it is drawn.
        const HDC memory = ::CreateCompatibleDC(screen);
        const HBITMAP picture = ::CreateCompatibleBitmap(screen, width, height);
        // The previous object is kept so it can be selected back before the bitmap is deleted; GDI
        // objects are deleted only when no DC holds them.
        const HGDIOBJ previous = ::SelectObject(memory, picture);
        ::SetDCBrushColor(memory, ::GetSysColor(COLOR_BTNFACE));
        ::FillRect(memory, &client, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
        if (box != nullptr && box->OnPaint)
            win32::DrawOn(memory, width, height, native->form.Dpi(), [box](TCanvas& canvas) {
                TApplication::Dispatch([&] { box->OnPaint(canvas); });
            });
        ::BitBlt(screen, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, previous);
        ::DeleteObject(picture);
        ::DeleteDC(memory);
    }
    ::EndPaint(hwnd, &paint);
}

// Anything that is not a right or middle button message counts as left. For example, WM_MBUTTONUP
// gives mbMiddle, while WM_LBUTTONDOWN takes the default and gives mbLeft.
TMouseButton ButtonOf(UINT message) {
    switch (message) {
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return TMouseButton::mbRight;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return TMouseButton::mbMiddle;
        default:
            return TMouseButton::mbLeft;
    }
}

// The record is stored before anything else, so BoxOf already works for the rest of the
// WM_NCCREATE message. x and y are read for every message but only the mouse cases use them; for
// WM_MOUSEWHEEL they are screen coordinates.
LRESULT CALLBACK PaintBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The control's record lives in GWLP_USERDATA from WM_NCCREATE on.
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    else if (message == WM_NCDESTROY)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    TPaintBox* box = BoxOf(hwnd);
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_PAINT:
            OnPaint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Claiming the erase leaves the background to OnPaint's fill, so no erase flashes
            // before the buffered picture.
            return 1;  // the paint covers every pixel
        case WM_GETDLGCODE:
            // The arrows are the control's, not the dialog's.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The program may show where the focus is.
            ::InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        // Focus comes first, so the keys that follow the click go to this box.
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            ::SetFocus(hwnd);
            // The mouse stays with the control until the button is up.
            ::SetCapture(hwnd);
            if (box != nullptr && box->OnMouseDown)
                TApplication::Dispatch(
                    [&] { box->OnMouseDown(ButtonOf(message), win32::ShiftState(), x, y); });
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // Only this window's own capture is released; a capture another window holds is left
            // alone.
            if (::GetCapture() == hwnd) ::ReleaseCapture();
            if (box != nullptr && box->OnMouseUp)
                TApplication::Dispatch(
                    [&] { box->OnMouseUp(ButtonOf(message), win32::ShiftState(), x, y); });
            // The right button's release opens the form's context menu.
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_MOUSEMOVE:
            // Leave tracking is armed once per visit, and trackingLeave stays true until
            // WM_MOUSELEAVE. If TrackMouseEvent fails, the flag stays false and the next move
            // tries again.
            if (TControl::Native* native = RecordOf(hwnd);
                native != nullptr && !native->trackingLeave) {
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                native->trackingLeave = ::TrackMouseEvent(&track) != FALSE;
            }
            if (box != nullptr && box->OnMouseMove)
                TApplication::Dispatch([&] { box->OnMouseMove(win32::ShiftState(), x, y); });
            return 0;
        case WM_MOUSELEAVE:
            // Clearing the flag lets the next WM_MOUSEMOVE arm tracking again when the pointer
            // returns.
            if (TControl::Native* native = RecordOf(hwnd)) native->trackingLeave = false;
            if (box != nullptr && box->OnMouseLeave)
                TApplication::Dispatch([&] { box->OnMouseLeave(); });
            return 0;
        case WM_MOUSEWHEEL: {
            // From the screen; used up here, so it never goes back to the form.
            POINT where{x, y};
            ::ScreenToClient(hwnd, &where);
            // One notch of the wheel away from the user gives +120 (WHEEL_DELTA), and toward the
            // user gives −120.
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (box != nullptr && box->OnMouseWheel)
                TApplication::Dispatch(
                    [&] { box->OnMouseWheel(delta, win32::ShiftState(), where.x, where.y); });
            return 0;
        }
        case WM_KEYDOWN:
            // The key is used up only when a handler exists; otherwise the default procedure sees
            // it.
            if (box != nullptr && box->OnKeyDown) {
                const auto key = static_cast<TKey>(wParam);
                TApplication::Dispatch([&] { box->OnKeyDown(key, win32::ShiftState()); });
                return 0;
            }
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_GETOBJECT:
            // AnswerGetObject answers only when this control has accessible texts and the client
            // object is asked for; everything else goes to the default handling.
            if (const auto answer = win32::AnswerGetObject(RecordOf(hwnd), wParam, lParam))
                return *answer;
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        default:
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Tab leaves the read-only text: it holds nothing to type a tab into.
LRESULT CALLBACK MemoSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    // The edit's own answer is asked for first. Only the two bits that would keep Tab are masked
    // off, and its other flags stay.
    if (message == WM_GETDLGCODE) {
        const LRESULT code = ::DefSubclassProc(hwnd, message, wParam, lParam);
        return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

// The record is made before the window, because its address rides along as creation data. If
// CreateWindowExW fails, the exception leaves and the owning pointer frees the record. The control
// ID comes from the form's counter.
TControl::NativePtr win32::CreateControl(TForm& owner, win32::ControlKind kind,
                                         const wchar_t* windowClass, DWORD style, DWORD exStyle,
                                         TRect layout, int tabOrder) {
    TForm::Native& form = owner.NativeForm();
    TControl::NativePtr native(new TControl::Native(form, kind, layout, tabOrder));
    const TRect bounds = form.ToDevice(layout);
    // At 144 dpi, a field 24 layout pixels high becomes 36 device pixels, and 36 + MulDiv(160,
    // 144, 96) = 36 + 240 = 276.
    const int height = kind == win32::ControlKind::ComboBox
                           ? bounds.Height + form.ToDevice(win32::kDropDownListHeight)
                           : bounds.Height;
    const HWND hwnd =
        ::CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | style, bounds.Left,
                          bounds.Top, bounds.Width, height, form.Handle(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextControlId())),
                          win32::Instance(), native.get());
    if (hwnd == nullptr) throw std::runtime_error("Error creating window");
    native->Attach(hwnd);
    // The paint box gets no font because it draws its own text through its canvas.
    if (kind != win32::ControlKind::PaintBox)
        ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.FontOf(TFontStyle::Regular)),
                       FALSE);
    return native;
}

// The class is registered once, on the first call, through the function-local static. CS_HREDRAW
// and CS_VREDRAW repaint the whole box on resize, since its picture is drawn to the client size.
// No background brush is set, so erasing is left to OnPaint.
ATOM win32::PaintBoxClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &PaintBoxProc;
        windowClass.hInstance = Instance();
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kPaintBoxClassName;
        return ::RegisterClassExW(&windowClass);
    }();
    return atom;
}

// ---- TPaintBox --------------------------------------------------------------------

TPaintBox::TPaintBox(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(name, (win32::PaintBoxClass(),
                      win32::CreateControl(owner, win32::ControlKind::PaintBox, kPaintBoxClassName,
                                           tabOrder >= 0 ? WS_TABSTOP : 0, 0, bounds, tabOrder))) {
    NativeControl().control = this;
}

// The repaint comes later through WM_PAINT, and the missing erase keeps the old picture until
// then.
void TPaintBox::Invalidate() {
    ::InvalidateRect(NativeControl().hwnd, nullptr, FALSE);
}

bool TPaintBox::Focused() const {
    return ::GetFocus() == NativeControl().hwnd;
}

namespace {

// The paint box's own tooltip, placed by the program rather than by the
// mouse: a tracking tool.
TTTOOLINFOW HintTool(HWND box) {
    // The tooltip finds its tool by window and uId, so every message about the hint is built here
    // with the same pair, the box and 1.
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = box;
    tool.uId = 1;
    return tool;
}

}  // namespace

// The tooltip window is made once per box, with one tracking tool, and each call then sets the
// text, position and activation. x and y are in the box's device pixels, and the 12 and 16 offsets
// are layout pixels: at 120 dpi they become 15 and 20.
void TPaintBox::ShowHintAt(const std::string& text, int x, int y) {
    if (text.empty()) {
        HideHint();
        return;
    }
    Native& native = NativeControl();
    // A tooltip window that has been destroyed meanwhile is made anew rather than used through its
    // stale handle.
    if (!native.hint || !::IsWindow(native.hint.get())) {
        const HWND window = ::CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, native.form.Handle(),
            nullptr, win32::Instance(), nullptr);
        if (window == nullptr) return;  // a tooltip is help, not a reason to fail
        native.hint.reset(window);
        TTTOOLINFOW tool = HintTool(native.hwnd);
        // The tool starts with empty text; the real text goes in through TTM_UPDATETIPTEXTW below,
        // on the first call as on later ones.
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        ::SendMessageW(window, TTM_SETMAXTIPWIDTH, 0, native.form.ToDevice(kHintWidth));
    }
    const HWND window = native.hint.get();
    // wide must outlive the update message, because lpszText points into its buffer.
    std::wstring wide = win32::WithWindowsLineEnds(text);
    TTTOOLINFOW tool = HintTool(native.hwnd);
    tool.lpszText = wide.data();
    ::SendMessageW(window, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // Below and right of the point, clear of the pointer.
    POINT where{x + native.form.ToDevice(12), y + native.form.ToDevice(16)};
    ::ClientToScreen(native.hwnd, &where);
    ::SendMessageW(window, TTM_TRACKPOSITION, 0, MAKELPARAM(where.x, where.y));
    tool = HintTool(native.hwnd);
    ::SendMessageW(window, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

// Hiding only stops tracking; the window stays for the next ShowHintAt. Before any hint is shown,
// nothing happens.
void TPaintBox::HideHint() {
    Native& native = NativeControl();
    if (!native.hint) return;
    TTTOOLINFOW tool = HintTool(native.hwnd);
    ::SendMessageW(native.hint.get(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

// ---- TComboBox ----------------------------------------------------------------------

TComboBox::TComboBox(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(name,
               win32::CreateControl(owner, win32::ControlKind::ComboBox, L"COMBOBOX",
                                    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0,
                                    bounds, tabOrder)) {
    NativeControl().control = this;
}

// Each item's length is read first and the buffer is one longer for the terminator, then trimmed.
// A negative length, such as CB_ERR, reads as an empty item.
std::vector<std::string> TComboBox::Items() const {
    const HWND hwnd = NativeControl().hwnd;
    std::vector<std::string> items;
    const auto count = static_cast<int>(::SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = ::SendMessageW(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        ::SendMessageW(hwnd, CB_GETLBTEXT, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        items.push_back(win32::Utf8(text));
    }
    return items;
}

// The style has no CBS_SORT, so CB_ADDSTRING appends and the list keeps the given order. The reset
// also clears the choice.
void TComboBox::SetItems(const std::vector<std::string>& items) {
    ::SendMessageW(NativeControl().hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) AddItem(item);
}

void TComboBox::AddItem(const std::string& item) {
    const std::wstring wide = win32::Wide(item);
    ::SendMessageW(NativeControl().hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Gives −1 (CB_ERR) when nothing is chosen.
int TComboBox::ItemIndex() const {
    return static_cast<int>(::SendMessageW(NativeControl().hwnd, CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index) {
    // CB_SETCURSEL sends no notification: OnChange is for the user's choices.
    // An index past the items chooses none (Windows would keep the last).
    const HWND hwnd = NativeControl().hwnd;
    // With 3 items, SetItemIndex(5) sends −1 and clears the choice, while SetItemIndex(2) chooses
    // the third item.
    const auto count = static_cast<int>(::SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
    ::SendMessageW(hwnd, CB_SETCURSEL,
                   static_cast<WPARAM>(index >= 0 && index < count ? index : -1), 0);
}

// All items are read to return the chosen one; with no choice, or an index past the list, the
// result is empty.
std::string TComboBox::Text() const {
    const int index = ItemIndex();
    if (index < 0) return std::string();
    const std::vector<std::string> items = Items();
    return static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                          : std::string();
}

bool TComboBox::Focused() const {
    return ::GetFocus() == NativeControl().hwnd;
}

// ---- TMemo --------------------------------------------------------------------------------

TMemo::TMemo(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(name, win32::CreateControl(owner, win32::ControlKind::Memo, L"EDIT",
                                          WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                              ES_AUTOVSCROLL | ES_NOHIDESEL,
                                          WS_EX_CLIENTEDGE, bounds, tabOrder)) {
    NativeControl().control = this;
    ::SetWindowSubclass(NativeControl().hwnd, &MemoSubclass, 2, 0);
}

std::string TMemo::Text() const {
    return win32::WithPortableLineEnds(win32::WindowText(NativeControl().hwnd));
}

// The comparison is made in the Windows form with "\r\n", as the window holds the text, so the
// same text given with "\n" endings still matches.
void TMemo::SetText(const std::string& text) {
    const std::wstring wide = win32::WithWindowsLineEnds(text);
    // The same text again keeps the reader's place.
    if (win32::WindowText(NativeControl().hwnd) == wide) return;
    ::SetWindowTextW(NativeControl().hwnd, wide.c_str());
}

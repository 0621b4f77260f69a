// Labels, the edit box and the push button as the system's own controls.
#include <windows.h>

#include <stdexcept>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

// The buffer holds the reported length plus one for the terminating zero; it is then cut to the
// count GetWindowTextW actually copied. An empty text gives a buffer of one, a copy of zero, and
// an empty result.
std::wstring win32::WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

namespace {

// A child window of the form at its place, in the form's font, both at the
// form's DPI.
TControl::NativePtr CreateChild(TForm& owner, win32::ControlKind kind, const wchar_t* windowClass,
                                const std::wstring& text, DWORD style, DWORD exStyle, TRect layout,
                                int tabOrder) {
    TForm::Native& form = owner.NativeForm();
    TControl::NativePtr native(new TControl::Native(form, kind, layout, tabOrder));
    const TRect bounds = form.ToDevice(layout);
    // The id becomes the child's control id, which WM_COMMAND carries back to the form;
    // TButton::Click reads it again with GetDlgCtrlID.
    const int id = form.NextControlId();
    const HWND hwnd = ::CreateWindowExW(
        exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, bounds.Left, bounds.Top,
        bounds.Width, bounds.Height, form.Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::Instance(), nullptr);
    // The native object exists before its window: if creation fails, NativePtr deletes it, and the
    // destructor returns early because hwnd is still null, so the form never hears of it.
    if (hwnd == nullptr) throw std::runtime_error("Error creating window");
    // Only from here on is the control known to the form, and its destruction calls Forget and
    // destroys the window.
    native->Attach(hwnd);
    ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.FontOf(TFontStyle::Regular)),
                   FALSE);
    return native;
}

// Auto-size: the label is as wide as its text; its place and height stay.
// The text never wraps: what runs past the window's edge is cut off.
void FitWidthToText(const TLabel& label) {
    // The height is kept from BoundsRect and the width comes from TextWidth, which measures with
    // the window's current font, so callers set the font before fitting.
    const HWND hwnd = win32::Handle(label);
    const TRect bounds = label.BoundsRect();
    ::SetWindowPos(hwnd, nullptr, 0, 0, label.TextWidth(), bounds.Height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// For a system colour the low byte is taken as the GetSysColor index; any other value passes
// through unchanged.
COLORREF win32::ColorRef(TColor color) {
    // TColor and COLORREF share their layout, 0x00BBGGRR.
    return IsSystemColor(color) ? ::GetSysColor(static_cast<int>(color & 0xFF)) : color;
}

TColor ColorToRGB(TColor color) {
    return win32::ColorRef(color);
}

TShiftState win32::ShiftState() {
    // GetKeyState is negative while the key is down as of the message being handled; each pressed
    // key adds its flag by bitwise OR.
    return (::GetKeyState(VK_SHIFT) < 0 ? ssShift : 0) | (::GetKeyState(VK_MENU) < 0 ? ssAlt : 0) |
           (::GetKeyState(VK_CONTROL) < 0 ? ssCtrl : 0);
}

// ---- TControl ---------------------------------------------------------------

TControl::Native::Native(TForm::Native& owner, win32::ControlKind controlKind, TRect layoutBounds,
                         int tabPosition)
    : form(owner), kind(controlKind), layout(layoutBounds), tabOrder(tabPosition) {}

void TControl::Native::Attach(HWND handle) {
    hwnd = handle;
    form.Adopt(*this);
}

// Reverse order of Attach: the form drops the control first, then its window is destroyed.
TControl::Native::~Native() {
    if (hwnd == nullptr) return;
    form.Forget(*this);
    win32::WindowDeleter()(hwnd);
}

void TControl::NativeDeleter::operator()(Native* native) const {
    delete native;
}

TControl::~TControl() = default;

bool TControl::Visible() const {
    // The control's own flag: a hidden form does not hide its controls.
    return (::GetWindowLongPtrW(native_->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// SW_SHOWNA shows the control without activating it or its form.
void TControl::SetVisible(bool visible) {
    ::ShowWindow(native_->hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool TControl::Enabled() const {
    return ::IsWindowEnabled(native_->hwnd) != FALSE;
}

void TControl::SetEnabled(bool enabled) {
    ::EnableWindow(native_->hwnd, enabled ? TRUE : FALSE);
}

void TControl::SetBounds(const TRect& bounds) {
    // Given in the screen's pixels, as BoundsRect; kept in layout pixels, so
    // a change of DPI scales it.
    Native& native = *native_;
    const TForm::Native& form = native.form;
    native.layout = {form.FromDevice(bounds.Left), form.FromDevice(bounds.Top),
                     form.FromDevice(bounds.Width), form.FromDevice(bounds.Height)};
    // A combo box window is as tall as its open list: the closed box's height plus the list's
    // height, scaled from layout pixels to the form's DPI.
    const int height = native.kind == win32::ControlKind::ComboBox
                           ? bounds.Height + form.ToDevice(win32::kDropDownListHeight)
                           : bounds.Height;
    ::SetWindowPos(native.hwnd, nullptr, bounds.Left, bounds.Top, bounds.Width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(native.hwnd, nullptr, TRUE);
}

void TControl::SetFocus() {
    ::SetFocus(native_->hwnd);
}

TRect TControl::BoundsRect() const {
    RECT r;
    ::GetWindowRect(native_->hwnd, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(native_->hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// ---- TLabel -----------------------------------------------------------------

// SS_NOTIFY: the mouse reaches the label, for its tooltip.
TLabel::TLabel(TForm& owner, std::string name, TRect bounds, const std::string& caption)
    : TControl(std::move(name),
               CreateChild(owner, win32::ControlKind::Label, L"STATIC", win32::Wide(caption),
                           SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, bounds, -1)) {
    // Labels are created with tab order -1. Fitting right after creation replaces the width given
    // in bounds with the caption's own width.
    NativeControl().control = this;
    FitWidthToText(*this);
}

std::string TLabel::Caption() const {
    return win32::Utf8(win32::WindowText(NativeControl().hwnd));
}

void TLabel::SetCaption(const std::string& caption) {
    ::SetWindowTextW(NativeControl().hwnd, win32::Wide(caption).c_str());
    // The new text changes the width, so it is measured again.
    FitWidthToText(*this);
}

void TLabel::SetFontStyle(TFontStyle style) {
    fontStyle_ = style;
    const Native& native = NativeControl();
    ::SendMessageW(native.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(native.form.FontOf(style)),
                   TRUE);
    // WM_SETFONT comes first so that the width is measured in the new font.
    FitWidthToText(*this);
}

void TLabel::SetFontColor(TColor color) {
    fontColor_ = color;
    ::InvalidateRect(NativeControl().hwnd, nullptr, TRUE);
}

int TLabel::TextWidth() const {
    const HWND hwnd = NativeControl().hwnd;
    const std::wstring text = win32::WindowText(hwnd);
    // A fresh window DC does not carry the control's font, so that font is selected in for the
    // measurement and the previous object is restored before the DC is released. An empty caption
    // measures 0.
    const HDC dc = ::GetDC(hwnd);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(hwnd, dc);
    return size.cx;
}

// ---- TEdit ------------------------------------------------------------------

TEdit::TEdit(TForm& owner, std::string name, TRect bounds, int tabOrder)
    : TControl(std::move(name), CreateChild(owner, win32::ControlKind::Edit, L"EDIT", L"",
                                            WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
                                            bounds, tabOrder)) {
    NativeControl().control = this;
}

std::string TEdit::Text() const {
    return win32::Utf8(win32::WindowText(NativeControl().hwnd));
}

void TEdit::SetText(const std::string& text) {
    ::SetWindowTextW(NativeControl().hwnd, win32::Wide(text).c_str());
}

bool TEdit::Focused() const {
    // True only while the edit box itself holds the keyboard focus.
    return ::GetFocus() == NativeControl().hwnd;
}

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TForm& owner, std::string name, TRect bounds, const std::string& caption,
                 int tabOrder)
    // A plain push button, never the default one: Enter in the address box
    // must not start a run.
    : TControl(std::move(name),
               CreateChild(owner, win32::ControlKind::Button, L"BUTTON", win32::Wide(caption),
                           WS_TABSTOP | BS_PUSHBUTTON, 0, bounds, tabOrder)) {
    NativeControl().control = this;
}

std::string TButton::Caption() const {
    return win32::Utf8(win32::WindowText(NativeControl().hwnd));
}

void TButton::SetCaption(const std::string& caption) {
    ::SetWindowTextW(NativeControl().hwnd, win32::Wide(caption).c_str());
}

bool TButton::IsDefault() const {
    // BS_TYPEMASK isolates the button's type bits; the constructor gives BS_PUSHBUTTON, so this is
    // false unless the style was changed afterwards.
    return (::GetWindowLongPtrW(NativeControl().hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

void TButton::Click() {
    // The notification a press sends, through the form as a real one goes.
    const HWND hwnd = NativeControl().hwnd;
    ::SendMessageW(::GetParent(hwnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hwnd), BN_CLICKED),
                   reinterpret_cast<LPARAM>(hwnd));
}

// ---- TCheckBox --------------------------------------------------------------

TCheckBox::TCheckBox(TForm& owner, std::string name, TRect bounds, const std::string& caption,
                     int tabOrder)
    : TControl(std::move(name),
               CreateChild(owner, win32::ControlKind::CheckBox, L"BUTTON", win32::Wide(caption),
                           WS_TABSTOP | BS_AUTOCHECKBOX, 0, bounds, tabOrder)) {
    NativeControl().control = this;
}

std::string TCheckBox::Caption() const {
    return win32::Utf8(win32::WindowText(NativeControl().hwnd));
}

bool TCheckBox::Checked() const {
    // Only BST_CHECKED counts; any other state reads as false.
    return ::SendMessageW(NativeControl().hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no BN_CLICKED, so setting the state in code does not run the click handling.
void TCheckBox::SetChecked(bool checked) {
    ::SendMessageW(NativeControl().hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

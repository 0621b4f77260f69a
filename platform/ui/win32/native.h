// What the Win32 backend keeps behind the UI classes: one window per control
// and per form. Internal to platform/ui/win32.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcl.h"
#include "win32_ui.h"

namespace win32 {

struct WindowDeleter {
    void operator()(HWND window) const {
        if (::IsWindow(window)) ::DestroyWindow(window);
    }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

HINSTANCE Instance();

// The window classes of our own, registered on first use.
ATOM FormClass();
ATOM LampClass();
ATOM PaintBoxClass();

// Calls handed over to a window's thread: kept here and run, one at a time
// in the order added, when the window gets kRunPostedCalls. Any thread may
// add one; what is left when the owner goes is dropped with it.
inline constexpr UINT kRunPostedCalls = WM_APP + 1;
class PostedCalls {
  public:
    void Add(HWND window, std::function<void()> call);
    // On the window's thread, for kRunPostedCalls.
    void RunAll(HWND window);
    void Clear();

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// The layout's unit is the pixel at 96 dots per inch; the screen's pixels
// are that many times dpi / 96 (MulDiv's rounding, as Windows scales).
inline constexpr int kLayoutDpi = 96;

// The colour a TColor stands for now: a system colour is looked up.
COLORREF ColorRef(TColor color);

// Paints a lamp in one colour; dpi sets the width of its rim and highlight.
void PaintLamp(HDC dc, const RECT& area, TColor color, int dpi);

enum class ControlKind {
    Label,
    Edit,
    Button,
    Lamp,
    PaintBox,
    ComboBox,
    Memo,
    ProgressBar,
    ListView,
    CheckBox
};

// The height a drop-down list's window has beyond its field, for the list.
inline constexpr int kDropDownListHeight = 160;

// Draws a list's cell that has a drawing (list_controls.cpp), in place of
// the list's own drawing of it.
void DrawListCell(const TListView& list, HWND hwnd, HDC dc, int row, int column, int dpi);

// Draws on the DC through a canvas of the size (the paint box's picture).
void DrawOn(HDC dc, int width, int height, int pixelsPerInch,
            const std::function<void(TCanvas&)>& draw);

// The modifier keys held now, as the thread's key state has them.
TShiftState ShiftState();

// A portable text ("\n" line ends) as Windows shows it ("\r\n"), and back.
std::wstring WithWindowsLineEnds(const std::string& text);
std::string WithPortableLineEnds(const std::wstring& text);

// The object a screen reader reads for a control (accessible.cpp), made when
// the control first gets accessible texts. Going, it cuts off the readers
// that still hold it.
class AccessibleControl;
struct AccessibleControlRelease {
    void operator()(AccessibleControl* object) const;
};
using AccessibleControlPtr = std::unique_ptr<AccessibleControl, AccessibleControlRelease>;

// COM on the UI thread, while the form lives: screen readers in other
// processes call the controls' objects through it.
class ComApartment {
  public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    bool initialized_;
};

}  // namespace win32

struct TControl::Native {
    // Placed at layout on the form once Attach gives it its window.
    Native(TForm::Native& owner, win32::ControlKind controlKind, TRect layoutBounds,
           int tabPosition);
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // Takes the control's window and joins the form's children.
    void Attach(HWND handle);

    TForm::Native& form;
    win32::ControlKind kind;
    TRect layout;  // in layout pixels
    HWND hwnd = nullptr;
    int tabOrder;                 // -1: not a tab stop
    TControl* control = nullptr;  // set once the control is constructed
    TColor lampColor = clSilver;
    bool trackingLeave = false;      // a paint box waits for the mouse to leave
    bool openingNameEditor = false;  // a list's editor opens from EditName, not from clicks
    bool editingName = false;        // until the edit's end reached the list's owner
    win32::Window hint;              // a paint box's tooltip near the pointer
    // Last: cut off from readers once the window is gone.
    win32::AccessibleControlPtr accessible;
};

namespace win32 {
// The answer to WM_GETOBJECT for the control's client area; none when the
// control has no accessible texts or another object is asked for.
std::optional<LRESULT> AnswerGetObject(const TControl::Native* control, WPARAM wParam,
                                       LPARAM lParam);

// A child control of the form at its place, in the form's font, both at
// the form's DPI; the record rides along as the window's creation data.
TControl::NativePtr CreateControl(TForm& owner, ControlKind kind, const wchar_t* windowClass,
                                  DWORD style, DWORD exStyle, TRect layout, int tabOrder);

// A window's whole text.
std::wstring WindowText(HWND hwnd);
}  // namespace win32

// The form's window: `this` lives in GWLP_USERDATA from WM_NCCREATE on.
struct TForm::Native {
    Native(const std::string& caption, int clientWidth, int clientHeight, TBorderStyle borderStyle);
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    HWND Handle() const { return hwnd_; }
    HFONT FontOf(TFontStyle style) const;

    // The one mapping from layout pixels to the screen's pixels at the
    // window's DPI; every size and place on the form goes through it.
    int Dpi() const { return dpi_; }
    int ToDevice(int layoutPixels) const;
    TRect ToDevice(const TRect& layoutBounds) const;
    int NextControlId() { return nextControlId_++; }
    void Adopt(TControl::Native& child);
    void Forget(TControl::Native& child);
    void Show();
    // The first tab stop: it has the focus when the form is shown.
    HWND FirstTabStop() const;
    // Places the control at its layout, at the form's DPI.
    void PlaceChild(const TControl::Native& child) const;
    int FromDevice(int devicePixels) const;

    // A key message for the window or one of its controls: runs the
    // shortcut it is, if any. True when it was one (the key is used up).
    bool RunShortcut(const MSG& message);
    std::vector<std::pair<TShortCut, std::function<void()>>> shortcuts;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // First: COM outlasts every control's accessible object.
    win32::ComApartment comApartment;

    // Tooltips and the context menu (assistance.cpp).
    HWND ToolTip();
    // Findings' longest lines fit; at the window's DPI.
    int ToolTipWidth() const;  // the form's one tooltip window, made on first use
    // Shows the context menu; false when the message is not for it.
    bool OnContextMenu(HWND from, LPARAM where);
    TPopupMenu* popupMenu = nullptr;
    win32::Window toolTip;

    // The form, once it is made: the close button and sizing go to it.
    TForm* owner = nullptr;
    // TForm::Queue's calls, cleared when the form goes.
    win32::PostedCalls queued;

  private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    TControl::Native* Child(HWND hwnd) const;

    void OnCommand(WORD notification, HWND from);
    void OnEnter();
    LRESULT OnNotify(const NMHDR& header);
    static void ActivateRow(TListView& list);
    LRESULT OnCtlColorStatic(HDC dc, HWND from);
    void OnActivate(bool active);
    void OnSetFocus();
    void OnClose();
    void OnSize(WPARAM kind, int width, int height);
    void OnPaint();
    void OnColorsChanged(UINT message, WPARAM wParam, LPARAM lParam);
    void OnDpiChanged(int dpi, const RECT& suggested);
    void RestoreFocus();
    // Fonts, window size and every child's place for the DPI.
    void ApplyDpi(int dpi);
    void SetClientSize(int width, int height);
    void OnMouseWheel(WPARAM wParam, LPARAM lParam);

    DWORD style_;
    bool applyingDpi_ = false;
    int dpi_ = win32::kLayoutDpi;
    int clientWidth_;  // in layout pixels; a sizeable form's follows the user
    int clientHeight_;
    win32::Font font_;
    win32::Font boldFont_;
    std::unordered_map<HWND, TControl::Native*> children_;
    std::vector<TControl::Native*> tabStops_;  // in tab order
    HWND lastFocus_ = nullptr;
    int nextControlId_ = 100;  // clear of IDOK and IDCANCEL
    bool shown_ = false;
    HWND hwnd_ = nullptr;
    win32::Window window_;  // last: destroyed first, while the rest still exists
};

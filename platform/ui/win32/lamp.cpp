// The lamp of TALed: a small window of our own that paints one colour.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

namespace {

constexpr wchar_t kLampClassName[] = L"LinkwartLamp";

COLORREF Scaled(TColor color, int percent) {
    const auto channel = [percent](int value) { return std::clamp(value * percent / 100, 0, 255); };
    return RGB(channel(RedOf(color)), channel(GreenOf(color)), channel(BlueOf(color)));
}

COLORREF Lighter(TColor color) {
    const auto channel = [](int value) { return value + (255 - value) * 3 / 5; };
    return RGB(channel(RedOf(color)), channel(GreenOf(color)), channel(BlueOf(color)));
}

// The DC's own brush: no brush is made and deleted for each rectangle.
void Fill(HDC dc, RECT area, COLORREF color) {
    ::SetDCBrushColor(dc, color);
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

void OnPaint(HWND hwnd) {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(hwnd, &paint);
    const auto* native =
        reinterpret_cast<const TControl::Native*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    RECT area;
    ::GetClientRect(hwnd, &area);
    win32::PaintLamp(dc, area, native != nullptr ? native->lampColor : clSilver,
                     native != nullptr ? native->form.Dpi() : win32::kLayoutDpi);
    ::EndPaint(hwnd, &paint);
}

LRESULT CALLBACK LampProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The control's record lives in GWLP_USERDATA from WM_NCCREATE on.
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    else if (message == WM_NCDESTROY)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    switch (message) {
        case WM_PAINT:
            OnPaint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_GETOBJECT:
            // A screen reader asks: the lamp's name and state in words.
            if (const auto answer =
                    win32::AnswerGetObject(reinterpret_cast<const TControl::Native*>(
                                               ::GetWindowLongPtrW(hwnd, GWLP_USERDATA)),
                                           wParam, lParam))
                return *answer;
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
        // The mouse reaches the lamp, for its tooltip and the form's context
        // menu; it takes no focus and a click does nothing.
        default:
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

ATOM win32::LampClass() {
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &LampProc;
        windowClass.hInstance = Instance();
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kLampClassName;
        return ::RegisterClassExW(&windowClass);
    }();
    return atom;
}

void win32::PaintLamp(HDC dc, const RECT& area, TColor color, int dpi) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const int x = area.left;
    const int y = area.top;
    // Drawn at the window's scale, never stretched: each line of the 96-dpi
    // lamp is `line` pixels wide.
    const auto scaled = [dpi](int layoutPixels) { return ::MulDiv(layoutPixels, dpi, kLayoutDpi); };
    const int line = std::max(1, scaled(1));
    // A sunken frame, the lit body with a darker rim, and a small highlight
    // so it reads as a lamp.
    Fill(dc, {x, y, x + w, y + line}, RGB(128, 128, 128));
    Fill(dc, {x, y, x + line, y + h}, RGB(128, 128, 128));
    Fill(dc, {x + line, y + h - line, x + w, y + h}, RGB(255, 255, 255));
    Fill(dc, {x + w - line, y + line, x + w, y + h}, RGB(255, 255, 255));
    const RECT body{x + line, y + line, x + w - line, y + h - line};
    Fill(dc, body, Scaled(color, 62));
    Fill(dc, {body.left + line, body.top + line, body.right - line, body.bottom - line}, color);
    const int highlightWidth = (body.right - body.left) / 3;
    Fill(dc,
         {body.left + scaled(3), body.top + scaled(2), body.left + scaled(3) + highlightWidth,
          body.top + scaled(4)},
         Lighter(color));
}

TControl::NativePtr backend::CreateLamp(TForm& owner, const std::string& name, TRect layout) {
    win32::LampClass();
    TForm::Native& form = owner.NativeForm();
    TControl::NativePtr native(new TControl::Native(form, win32::ControlKind::Lamp, layout, -1));
    const TRect bounds = form.ToDevice(layout);
    const HWND hwnd =
        ::CreateWindowExW(0, kLampClassName, win32::Wide(name).c_str(), WS_CHILD | WS_VISIBLE,
                          bounds.Left, bounds.Top, bounds.Width, bounds.Height, form.Handle(),
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(form.NextControlId())),
                          win32::Instance(), native.get());
    if (hwnd == nullptr) throw std::runtime_error("Error creating window");
    native->Attach(hwnd);
    return native;
}

void backend::PaintLampNow(TControl::Native& lamp, TColor color) {
    lamp.lampColor = color;
    // Painted now, not at the next turn of the loop: a run keeps the loop
    // busy, and no input is handled meanwhile.
    ::RedrawWindow(lamp.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

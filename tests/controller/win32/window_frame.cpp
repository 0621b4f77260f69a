// A top-level window's frame as Win32 delivers what the user does with it.
#include <windows.h>

#include "harness.h"
#include "vcl.h"
#include "win32_ui.h"

namespace harness {

void PressCloseButton(TForm& form) {
    // The frame's button sends the system command; the window's default
    // handling turns it into WM_CLOSE.
    ::SendMessageW(win32::Handle(form), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ResizeClientArea(TForm& form, int width, int height) {
    const HWND hwnd = win32::Handle(form);
    RECT frame;
    RECT client;
    ::GetWindowRect(hwnd, &frame);
    ::GetClientRect(hwnd, &client);
    ::SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left + width - client.right,
                   frame.bottom - frame.top + height - client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetWindowStateOf(TForm& form, WindowState state) {
    const WPARAM command = state == WindowState::Minimized   ? SC_MINIMIZE
                           : state == WindowState::Maximized ? SC_MAXIMIZE
                                                             : SC_RESTORE;
    ::SendMessageW(win32::Handle(form), WM_SYSCOMMAND, command, 0);
}

WindowState WindowStateOf(const TForm& form) {
    const HWND hwnd = win32::Handle(form);
    if (::IsIconic(hwnd)) return WindowState::Minimized;
    if (::IsZoomed(hwnd)) return WindowState::Maximized;
    return WindowState::Normal;
}

bool IsActiveWindow(const TForm& form) {
    return ::GetForegroundWindow() == win32::Handle(form);
}

}  // namespace harness

// Tooltips, accessible texts, the context menu and the clipboard on Win32.
#include <windows.h>

#include "backend.h"
#include "native.h"
#include "vcl.h"
#include "win32_ui.h"

void backend::ApplyToolTip(TControl::Native& /*control*/, const std::string& /*text*/) {}

void backend::ApplyAccessibleText(TControl::Native& control, const std::string& name,
                                  const std::string& description) {
    // The system's default accessibility proxy names a window by its text.
    if (control.kind != win32::ControlKind::Lamp) return;
    ::SetWindowTextW(control.hwnd, win32::Wide(name + ": " + description).c_str());
}

void backend::ApplyPopupMenu(TForm& /*form*/, TPopupMenu* /*menu*/) {}

void backend::SetClipboardText(const std::string& /*text*/) {}

std::string backend::ClipboardText() {
    return std::string();
}

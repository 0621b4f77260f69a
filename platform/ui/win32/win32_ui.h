// The Win32 side of the UI classes that the entry point and the tests of
// the Windows build reach: window handles, the message loop's handling of
// pending messages, text conversion and the message box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "vcl.h"
#include "wide_text.h"

namespace win32 {

HWND Handle(const TControl& control);
HWND Handle(const TForm& form);

// Handles every message waiting in the thread's queue exactly as the
// message loop of TApplication::Run does (dialog keys included). Returns
// false once a quit message was taken; it stays in the queue for the loop.
bool ProcessMessages();

// A modal message box, or a call of the sink a test has set.
void ShowMessageBox(HWND owner, const std::string& title, const std::string& text, UINT flags);

// For tests only: every message box from now on, the start-up error's
// included, goes to the sink and nothing waits for a user; an empty sink
// restores the boxes. The program itself never calls it.
using MessageBoxSink = std::function<void(const std::string& title, const std::string& text)>;
void SendMessageBoxesTo(MessageBoxSink sink);

}  // namespace win32

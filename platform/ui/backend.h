// What each system's backend supplies to the shared parts of the UI classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vcl.h"

namespace backend {

// A lamp-sized custom-drawn control on the form.
TControl::NativePtr CreateLamp(TForm& owner, const std::string& name, TRect bounds);
// Draws the lamp in the colour now, without waiting for the message loop.
void PaintLampNow(TControl::Native& lamp, TColor color);

// Shows text as the control's tooltip; an empty text shows none.
void ApplyToolTip(TControl::Native& control, const std::string& text);
// The name and description assistive technology reads for the control.
void ApplyAccessibleText(TControl::Native& control, const std::string& name,
                         const std::string& description);
// The form's context menu changed (null: none).
void ApplyPopupMenu(TForm& form, TPopupMenu* menu);
// The system clipboard, as text.
void SetClipboardText(const std::string& text);
std::string ClipboardText();

// The taskbar button of the window flashes until the user turns to it.
void RequestAttention(TForm& form);
// The system's alert sound.
void Beep();

// The system's busy pointer over the program's windows, or the usual one.
void ShowBusyPointer(bool busy);

// Called on the UI thread: runs call later from the message loop itself,
// outside the handler running now.
void RunLater(std::function<void()> call);
// Ends the message loop of TApplication::Run with exit code 0.
void EndMessageLoop();

// The modal error box: OK button, stop icon.
void ShowErrorBox(const std::string& title, const std::string& text);
// The modal question box: Ja and Nein, question icon; true for Ja.
bool AskYesNo(const std::string& title, const std::string& text);

// The system's dialog for the name of a file to save; nothing when cancelled.
std::optional<std::string> RunSaveDialog(const TSaveDialog& dialog);
// The system's dialog for a file to open; nothing when cancelled.
std::optional<std::string> RunOpenDialog(const TOpenDialog& dialog);
// A save dialog's filter as its pairs ("CSV-Datei (*.csv)", "*.csv").
struct FileType {
    std::string description;
    std::string patterns;  // separated by ';'
};
std::vector<FileType> FileTypesOf(const std::string& filter);

// The text of the error when a file cannot be written.
std::string CannotWriteMessage(const std::string& path, const std::string& reason);

}  // namespace backend

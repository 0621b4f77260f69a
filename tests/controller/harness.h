// What the controller tests need from the system they run on: starting and
// stopping programs, and a few facts about the machine. One file per system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TControl;
class TForm;
class TListView;

namespace harness {

// A program started with its standard output and error going to a file. The
// destructor ends it if it still runs.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Its exit code once it has ended within timeoutMs, else nothing.
    std::optional<int> WaitFor(int timeoutMs);
    // Asks it to stop (SIGTERM), kills it if it does not, and waits for it.
    // On Windows there is no polite request: it is terminated.
    void Stop();

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

// A path the system's own calls take ("/tmp/x" becomes "Z:\tmp\x" under Wine).
std::string NativePath(const std::string& path);

// The directory for a test's files, made fresh, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const;

  private:
    std::string path_;
};

// Wine is not Windows where the tests must know: an unconnected UDP socket
// there gets no error after an ICMP port unreachable.
bool RunningUnderWine();

// True when every IPv4 address of this machine is a loopback address or one
// of the test range 198.18.0.0/15, which only namespaces made by tests use:
// then even a broadcast cannot leave for a real network.
bool OnlyTestNetworks();

// What the user meets on a control, read from the system itself (the
// toolkit's widgets on Linux, the windows and messages of Win32).

// The text the system's tooltip holds for the control; empty when it has none.
// Line ends are "\n" on every system.
std::string ToolTipTextOf(const TControl& control);

// Rests the mouse on the control (the form is shown first) and returns the text
// of the tooltip that pops up, or nothing when none does within a few seconds.
std::string HoverToolTipOf(const TControl& control);

// What a screen reader is given for the control: its name, ": ", and its
// description or value.
std::string AccessibleTextOf(const TControl& control);

// Opens the context menu as a right-click on the control does (keyboard:
// as Shift+F10 or the menu key with the control at hand) and returns the
// captions of the menu that opened, empty when none did. The menu is closed
// again, unless pick names one of its items: then that item is chosen as the
// user does, with the arrow keys and Enter.
std::vector<std::string> OpenContextMenuAt(const TControl& control, bool keyboard,
                                           const std::string& pick = std::string());

// The text on the system's clipboard exactly as it is there.
std::string SystemClipboardText();
// The line end the system's texts use: "\r\n" on Windows, "\n" elsewhere.
std::string SystemLineEnd();

// Whether the system shows its busy pointer over the program's windows.
bool SystemShowsBusyPointer();

// What the user does to a top-level window through its frame, as the
// system delivers it (window_frame.cpp, one file per system; the program
// that tests the end of the message loop uses it too).

// Presses the window's close button.
void PressCloseButton(TForm& form);
// Sizes the window as the user drags its border, to a client area of
// width x height.
void ResizeClientArea(TForm& form, int width, int height);
enum class WindowState { Normal, Minimized, Maximized };
// Minimises, maximises or restores the window as its frame buttons do.
void SetWindowStateOf(TForm& form, WindowState state);
WindowState WindowStateOf(const TForm& form);
// Whether the window is the active one, the one the keyboard goes to.
bool IsActiveWindow(const TForm& form);

// Input to a control as the system delivers it (drawn controls such as the
// paint box). The control's form is brought to the front first.

enum class MouseInput { Move, LeftDown, LeftUp, WheelAway, WheelToward };
// Mouse input at (x, y) in the control's pixels; outside the control too.
void SendMouseInput(const TControl& control, MouseInput input, int x, int y);
// Moves the mouse pointer off the program's windows.
void MovePointerAway();
// A key stroke, with the modifier keys (ssCtrl, ...) held, to the control
// that has the focus in the form. key is a virtual-key code (vkLeft, 'D').
void PressKey(TForm& form, std::uint16_t key, unsigned shift = 0);

// Double-clicks the row of a list as the user does, or (keyboard) chooses it
// and presses Enter.
void ActivateListRow(const TListView& list, int row, bool keyboard);

// Clicks a list's column header as the user does (the column must show).
void ClickListHeader(const TListView& list, int column);
// Chooses the row, gives the list the focus and presses F2 there.
void PressF2OnListRow(const TListView& list, int row);
// Whether the list's cell editor is open.
bool ListEditorOpen(const TListView& list);
// Puts the text in the open cell editor and ends the edit with Enter, or
// gives it up with Escape.
void TypeInListEditor(const TListView& list, const std::string& text, bool enter);

// The text of the tooltip a paint box shows now (ShowHintAt); empty when
// none is shown.
std::string ShownHintOf(const TControl& control);

// An image file as the system's own decoder reads it (Qt's on Linux, the
// Windows Imaging Component on Windows): pixels as 0x00BBGGRR, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
        return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
    }
};
// Throws std::runtime_error when the file cannot be read as an image.
Image ReadImageFile(const std::string& path);
// The control's picture as the system shows it now (the form in front).
Image GrabControl(const TControl& control);

// Runs the system's message loop for a while, as the program's loop would:
// timers fire, lamps blink.
void PumpMessagesFor(int ms);
// Runs it until the condition holds (true) or the time is up (false).
bool PumpMessagesUntil(const std::function<bool()>& done, int limitMs);

// The toolkit's own application object, made before TApplication is
// initialised and destroyed at the end of main: Qt's cannot outlive main.
class ToolkitApplication {
  public:
    ToolkitApplication(int& argc, char** argv);
    ~ToolkitApplication();
    ToolkitApplication(const ToolkitApplication&) = delete;
    ToolkitApplication& operator=(const ToolkitApplication&) = delete;

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

}  // namespace harness

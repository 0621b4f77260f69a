// The user-interface classes the window is built from. One header set; each
// system draws them its own way (platform/ui/qt, platform/ui/win32).
//
// Properties become a getter and a Set... function. Events are std::function
// members; an exception escaping one is shown by TApplication, and the
// message loop goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TStringList.h"

// Colours as 0x00BBGGRR.
using TColor = std::uint32_t;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clSilver = 0x00C0C0C0;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clBlack = 0x00000000;
// The system's colour for text in windows, whatever the user's scheme: a
// system colour, not a fixed one (as 0x80000000 | COLOR_WINDOWTEXT).
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr bool IsSystemColor(TColor c) {
    return (c & 0xFF000000) == 0x80000000;
}

inline constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
inline constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TRect&) const = default;
};

class TForm;

// Every visible control: a native child of a form at a fixed place.
class TControl {
  public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    bool Visible() const;
    void SetVisible(bool visible);
    TRect BoundsRect() const;  // relative to the form's client area
    std::string Name() const { return name_; }

    // The help text the system shows when the mouse rests on the control
    // (a tooltip), while ShowHint is set.
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show);

    // What assistive technology (a screen reader) reads for the control.
    std::string AccessibleName() const { return accessibleName_; }
    std::string AccessibleDescription() const { return accessibleDescription_; }
    void SetAccessibleText(const std::string& name, const std::string& description);

    struct Native;  // the system's control, defined by each backend
    struct NativeDeleter {
        void operator()(Native* native) const;
    };
    using NativePtr = std::unique_ptr<Native, NativeDeleter>;
    Native& NativeControl() const { return *native_; }

  protected:
    TControl(std::string name, NativePtr native);

  private:
    std::string name_;
    NativePtr native_;
    std::string hint_;
    bool showHint_ = false;
    std::string accessibleName_;
    std::string accessibleDescription_;
};

enum class TFontStyle { Regular, Bold };

class TLabel : public TControl {
  public:
    // The width follows the text whenever the caption changes (auto-size).
    TLabel(TForm& owner, std::string name, TRect bounds, const std::string& caption);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetFontStyle(TFontStyle style);
    void SetFontColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    TFontStyle FontStyle() const { return fontStyle_; }
    int TextWidth() const;  // width the caption needs in the label's font

  private:
    TColor fontColor_ = clWindowText;
    TFontStyle fontStyle_ = TFontStyle::Regular;
};

class TEdit : public TControl {
  public:
    TEdit(TForm& owner, std::string name, TRect bounds, int tabOrder);
    // UTF-8; what the user typed, not trimmed.
    std::string Text() const;
    void SetText(const std::string& text);
    bool Focused() const;
    std::function<void()> OnChange;
};

class TButton : public TControl {
  public:
    TButton(TForm& owner, std::string name, TRect bounds, const std::string& caption, int tabOrder);
    std::string Caption() const;
    bool IsDefault() const;  // Enter in another control presses a default button
    void Click();            // as if the user pressed it
    std::function<void()> OnClick;
};

// A non-visual timer driven by the message loop.
class TTimer {
  public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    std::function<void()> OnTimer;

    struct Native;

  private:
    void Restart();
    bool enabled_ = true;
    unsigned interval_ = 1000;
    std::unique_ptr<Native> native_;
};

enum class TLEDStyle { LEDHorizontal };

// A small lamp. Every change is drawn at once, even while the message loop is
// busy; blinking alternates TrueColor and FalseColor every Interval ms.
class TALed : public TControl {
  public:
    TALed(TForm& owner, std::string name, int left, int top);

    bool Value() const { return value_; }
    void SetValue(bool value);
    TColor TrueColor() const { return trueColor_; }
    void SetTrueColor(TColor color);
    bool Blink() const { return blink_; }
    void SetBlink(bool blink);
    unsigned Interval() const { return blinkTimer_.Interval(); }
    void SetInterval(unsigned ms);
    TColor FalseColor() const { return falseColor_; }
    void SetFalseColor(TColor color);
    TLEDStyle LEDStyle() const { return TLEDStyle::LEDHorizontal; }

    // The colour on screen now (the blink phase included).
    TColor ShownColor() const { return shown_; }
    bool Blinking() const { return blinkTimer_.Enabled(); }

  private:
    void Redraw();
    void RestartBlink();

    bool value_ = false;
    TColor trueColor_ = clLime;
    TColor falseColor_ = clSilver;
    bool blink_ = false;
    bool blinkOn_ = true;  // phase of the alternation
    TColor shown_ = clSilver;
    TTimer blinkTimer_;
};

// The stand-in for the visual-style component: on Windows the manifest does
// the work, on Linux the toolkit's own style does.
class TThemeManager {};

// A context menu: items in order, each with its own event.
class TPopupMenu {
  public:
    struct TMenuItem {
        std::string Caption;
        std::function<void()> OnClick;
    };
    void Add(std::string caption, std::function<void()> onClick) {
        items_.push_back({std::move(caption), std::move(onClick)});
    }
    const std::vector<TMenuItem>& Items() const { return items_; }
    // As if the user picked the item: what escapes it is shown, as for any event.
    void Click(std::size_t index) const;

  private:
    std::vector<TMenuItem> items_;
};

// The system's clipboard, for text.
class TClipboard {
  public:
    void SetAsText(const std::string& text);  // UTF-8
    std::string AsText() const;
};
TClipboard& Clipboard();

// The mouse pointer over the program's windows.
enum class TCursor { crDefault, crHourGlass };

// The screen: the pointer the program shows, whatever window it is over.
class TScreen {
  public:
    TCursor Cursor() const { return cursor_; }
    // Takes effect at once, also while a handler blocks the message loop.
    void SetCursor(TCursor cursor);

  private:
    TCursor cursor_ = TCursor::crDefault;
};
TScreen& Screen();

// The window's frame: bsSingle is fixed in size, with minimise only;
// bsSizeable can be sized by the user and maximised.
enum class TBorderStyle { bsSingle, bsSizeable };

// A top-level window: button-face background, centred on the screen when
// shown. The main form (TApplication::SetMainForm) lives as long as the
// program; further windows are opened with TApplication::ShowForm.
//
// Every member is for the window's thread only, except Queue: a worker hands
// its results over with it. Whoever owns a worker that queues calls to a form
// stops it (and waits for it) before the form is destroyed, in OnClose for a
// further window: a Queue call racing the destructor reaches a form that is
// gone.
class TForm {
  public:
    TForm(std::string name, const std::string& caption, int clientWidth, int clientHeight,
          TBorderStyle borderStyle = TBorderStyle::bsSingle);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    // The client area now: a sizeable window's follows the user's sizing.
    int ClientWidth() const;
    int ClientHeight() const;
    void Show();
    bool Visible() const;
    bool Resizable() const;
    bool HasMaximizeButton() const;
    bool HasMinimizeButton() const;

    // As the user's close button: OnClose runs, the window disappears. The
    // main form's closing ends the message loop; a further window opened
    // with ShowForm is destroyed afterwards from the message loop, never
    // inside a handler; any other form is only hidden. Once per showing.
    void Close();
    std::function<void()> OnClose;
    // The client area changed size (the user sized or maximised the window).
    std::function<void()> OnResize;

    // Restores the shown window if it is minimised, raises it above the
    // others and activates it.
    void BringToFront();

    // Callable from any thread: call runs later on the window's thread, from
    // the message loop, as an event handler does (an escaping exception is
    // shown), in the order queued. Calls still waiting when the form is
    // destroyed are dropped, never run.
    void Queue(std::function<void()> call);

    // Opened by a right-click on the form or any control that has no menu of
    // its own, and by Shift+F10 or the menu key. Not owned; null for none.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);

    struct Native;
    Native& NativeForm() const { return *native_; }

  private:
    // Where the close button and Close() end, once per showing.
    void HandleClose();

    TBorderStyle borderStyle_;
    bool closed_ = false;  // closed since it was last shown
    std::unique_ptr<Native> native_;
    TPopupMenu* popupMenu_ = nullptr;
};

// The application object: title, main form, further windows, message loop
// and the display of exceptions that escape an event handler.
class TApplication {
  public:
    static TApplication& Instance();

    void Initialize();
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    // The program's icon by its name among the program's resources; forms
    // made after this show it.
    std::string Icon() const { return icon_; }
    void SetIcon(const std::string& icon) { icon_ = icon; }
    void SetMainForm(std::unique_ptr<TForm> form);
    TForm* MainForm() const { return mainForm_.get(); }
    // Shows the main form and runs the message loop until the main form
    // closes. Further windows still open then are closed (their OnClose
    // runs) and destroyed before the main form is.
    int Run();

    // Opens a further window: the application owns it until it closes, then
    // destroys it from the message loop. Returns the window, shown.
    TForm& ShowForm(std::unique_ptr<TForm> form);
    // The further windows open now, oldest first.
    std::vector<TForm*> Forms() const;

    // Shows the message of an exception that escaped a handler: a box titled
    // with the application title, OK button, stop icon.
    void ShowException(const std::exception& error);

    // Lets a test see the box's text instead of a modal box.
    std::function<void(const std::string& title, const std::string& text)> OnShowMessage;

    // Runs one event handler; what escapes it is shown, the loop goes on.
    template <class F>
    static void Dispatch(F&& handler) {
        const HandlerScope running;
        try {
            handler();
        } catch (const std::exception& error) {
            Instance().ShowException(error);
        } catch (...) {
            Instance().ShowException(std::runtime_error("Unbekannter Fehler"));
        }
    }

  private:
    friend class TForm;
    // Counts the handlers running: closed windows are destroyed only while
    // none runs, so never inside the handler that closed them (nor inside a
    // message box it shows).
    struct HandlerScope {
        HandlerScope();
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;
    };
    void FormClosed(TForm& form);
    void DestroyClosedForms();
    // Closes the further windows still open, newest first, and destroys them
    // with those already closed.
    void ReleaseForms();

    std::string title_;
    std::string icon_;
    std::unique_ptr<TForm> mainForm_;
    std::vector<std::unique_ptr<TForm>> forms_;        // open, oldest first
    std::vector<std::unique_ptr<TForm>> closedForms_;  // closed, not yet destroyed
    int runningHandlers_ = 0;
    bool destroyPosted_ = false;
    bool destroyWhenIdle_ = false;
};

// The text of the error box: a full stop is appended unless the message
// already ends in a character whose code is at most that of ".".
std::string ExceptionMessageText(const std::string& message);

// Set by the system's entry point before the program's own main runs.
void SetCommandLine(int argc, char** argv);

// What the program hands the UI layer at start-up. The program defines
// Program; each system's entry point gives the application its icon and
// runs its main.
struct TProgram {
    // Initialise, title, create the main form, run.
    int (*Main)();
    // The icon's name among the program's resources: an icon resource on
    // Windows, an image under ":/icons/" with Qt.
    std::string Icon;
};
extern const TProgram Program;

// The window of the Windows build, drawn by Win32 and driven through its
// message loop, with the checks answered by the fake system.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "expected_layout.h"
#include "fake_os.h"
#include "form_controls.h"

// After the fake: the system's headers define the sockets codes as macros.
#include "harness.h"

namespace {

using namespace std::chrono_literals;
using expected_layout::ControlOf;
using expected_layout::kClientHeight;
using expected_layout::kClientWidth;
using harness::Pump;
using harness::PumpUntil;
using win32::Handle;

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kSilver = RGB(192, 192, 192);
// A point inside a lamp's lit body, clear of its rim and highlight.
constexpr int kLampX = 11;
constexpr int kLampY = 9;

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!harness::HasDisplay()) GTEST_SKIP() << "the window needs a display (DISPLAY unset)";
        os::fake::Reset();
        form = std::make_unique<TForm1>();
        form->Show();
        Pump(50ms);
    }
    void TearDown() override {
        form.reset();
        TApplication::Instance().OnShowMessage = nullptr;
    }

    std::vector<TALed*> CheckLamps() const {
        return {&form->ALed1, &form->ALed2, &form->ALed3, &form->ALed4, &form->ALed5};
    }

    std::unique_ptr<TForm1> form;
    os::fake::State& system = os::fake::Current();
};

// ---- Window and layout ------------------------------------------------------

TEST_F(Window, IsAFixedSingleBorderWindowOf241By321CentredOnTheScreen) {
    const HWND window = Handle(*form);
    RECT client;
    ASSERT_TRUE(::GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, kClientWidth);
    EXPECT_EQ(client.bottom - client.top, kClientHeight);

    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "a sizing border";
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0) << "a maximise button";
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);

    RECT frame;
    ::GetWindowRect(window, &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    EXPECT_EQ(::GetClassLongPtrW(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_EQ(harness::PixelOf(window, 2, 2), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(::SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0) << "no window icon";
}

TEST_F(Window, MinimisesAndComesBack) {
    const HWND window = Handle(*form);
    ::SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump(50ms);
    EXPECT_TRUE(::IsIconic(window));
    ::SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    Pump(50ms);
    EXPECT_FALSE(::IsIconic(window));
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, kClientWidth);
    EXPECT_EQ(client.bottom, kClientHeight);
}

// The windows the user sees are where the controls say they are. (The places
// themselves are checked on both systems by the controller tests.)
TEST_F(Window, EveryControlsWindowIsWhereTheControlSaysItIs) {
    for (const expected_layout::Control& expected : expected_layout::kControls) {
        SCOPED_TRACE(expected.name);
        const TControl& control = ControlOf(*form, expected.name);
        const TRect shown = control.BoundsRect();
        RECT r;
        ::GetWindowRect(Handle(control), &r);
        ::MapWindowPoints(HWND_DESKTOP, Handle(*form), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, shown.Left);
        EXPECT_EQ(r.top, shown.Top);
        EXPECT_EQ(r.left, expected.left);
        EXPECT_EQ(r.top, expected.top);
        EXPECT_EQ(r.right - r.left, shown.Width);
        EXPECT_EQ(r.bottom - r.top, shown.Height);
    }
}

LOGFONTW FontOf(HWND window) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    return font;
}

// The text colour the form gives a label when it paints it.
COLORREF TextColourOf(HWND form, HWND label) {
    const HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageW(form, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(label));
    const COLORREF color = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return color;
}

// The start state as Win32 shows it: silver pixels, the focus window, the
// hidden notice window. (The state itself is checked on both systems by the
// controller tests.)
TEST_F(Window, StartsWithSilverLampsTheFocusInTheAddressBoxAndTheNoticeHidden) {
    for (TALed* lamp : CheckLamps()) {
        SCOPED_TRACE(lamp->Name());
        EXPECT_EQ(harness::PixelOf(Handle(*lamp), kLampX, kLampY), kSilver);
    }
    EXPECT_FALSE(::IsWindowVisible(Handle(form->Label7)));
    EXPECT_EQ(::GetFocus(), Handle(form->Edit1));
}

TEST_F(Window, DrawsTheHeadingInTheWindowFontTheWarningBoldAndTheNotesGrey) {
    const LOGFONTW regular = FontOf(Handle(form->Label6));
    EXPECT_EQ(std::wstring(regular.lfFaceName), L"MS Sans Serif");
    EXPECT_EQ(regular.lfHeight, -11);
    EXPECT_LT(regular.lfWeight, FW_BOLD);
    EXPECT_GE(FontOf(Handle(form->Label7)).lfWeight, FW_BOLD);
    EXPECT_EQ(FontOf(Handle(form->Edit1)).lfHeight, -11);
    EXPECT_EQ(FontOf(Handle(form->Button1)).lfHeight, -11);

    const HWND window = Handle(*form);
    EXPECT_EQ(TextColourOf(window, Handle(form->Label9)), RGB(128, 128, 128));
    EXPECT_EQ(TextColourOf(window, Handle(form->Label11)), RGB(128, 128, 128));
    EXPECT_EQ(TextColourOf(window, Handle(form->Label1)), RGB(0, 0, 0));
}

// ---- Keys -------------------------------------------------------------------

TEST_F(Window, EnterInTheAddressBoxStartsNoRunButSpaceOnTheButtonDoes) {
    // Button1 is a plain push button, never the default one.
    const LONG_PTR buttonStyle = ::GetWindowLongPtrW(Handle(form->Button1), GWL_STYLE);
    EXPECT_NE(buttonStyle & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_FALSE(form->Button1.IsDefault());

    // A run with the empty address would show "IP Eingabe ungültig".
    ::SetFocus(Handle(form->Edit1));
    harness::PostKey(Handle(form->Edit1), VK_RETURN, L'\r');
    Pump(100ms);
    EXPECT_FALSE(form->Label7.Visible()) << "Enter started a run";
    EXPECT_FALSE(form->Button1.IsDefault());

    // The same keys reach the button: Space presses it.
    ::SetFocus(Handle(form->Button1));
    harness::PostKey(Handle(form->Button1), VK_SPACE, L' ');
    Pump(100ms);
    EXPECT_TRUE(form->Label7.Visible()) << "Space on the button started no run";
}

TEST_F(Window, TabMovesTheFocusBetweenAddressBoxAndButton) {
    ASSERT_TRUE(form->Edit1.Focused());
    harness::PostKey(Handle(form->Edit1), VK_TAB, L'\t');
    Pump(50ms);
    EXPECT_EQ(::GetFocus(), Handle(form->Button1));
    harness::PostKey(Handle(form->Button1), VK_TAB, L'\t');
    Pump(50ms);
    EXPECT_TRUE(form->Edit1.Focused());
    EXPECT_EQ(form->Edit1.Text(), "") << "the Tab went into the text";
}

// ---- Editing the address ----------------------------------------------------

struct Edit {
    const char* what;
    std::function<void(HWND)> keys;
};

// Keys as the keyboard sends them reach the edit handler, and the lamps are
// repainted silver. (What an edit resets is checked on both systems by the
// controller tests.)
TEST_F(Window, KeysInTheAddressBoxRepaintTheCheckLampsSilver) {
    const std::vector<Edit> edits = {
        {"typing one character", [](HWND edit) { harness::PostKey(edit, '7', L'7'); }},
        {"deleting the whole address",
         [](HWND edit) {
             ::SendMessageW(edit, EM_SETSEL, 0, -1);
             harness::PostKey(edit, VK_BACK, L'\b');
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        form->Edit1.SetText("1.2.3");
        form->Button1.Click();  // malformed: shows the notice
        ASSERT_TRUE(form->Label7.Visible());
        for (TALed* lamp : CheckLamps()) lamp->SetValue(true);
        form->ALed1.SetTrueColor(clRed);

        ::SetFocus(Handle(form->Edit1));
        ::SendMessageW(Handle(form->Edit1), EM_SETSEL, 5, 5);
        edit.keys(Handle(form->Edit1));
        Pump(50ms);

        for (TALed* lamp : CheckLamps()) {
            SCOPED_TRACE(lamp->Name());
            EXPECT_FALSE(lamp->Value());
            EXPECT_EQ(harness::PixelOf(Handle(*lamp), kLampX, kLampY), kSilver);
        }
        EXPECT_FALSE(::IsWindowVisible(Handle(form->Label7)));
    }
    EXPECT_EQ(form->Edit1.Text(), "");
}

// ---- Test runs --------------------------------------------------------------

TEST_F(Window, EachLampIsOnScreenAsSoonAsItsCheckReturns) {
    harness::SilentPeer device;
    form->IdUDPClient80.SetPort(device.Port());
    form->Edit1.SetText("127.0.0.1");
    // Looked at from inside the echo probe, while the run holds the loop:
    // the lamps of the checks before it are already drawn.
    COLORREF sockets = 0;
    COLORREF echo = 0;
    system.onEcho = [&] {
        sockets = harness::PixelOf(Handle(form->ALed1), kLampX, kLampY);
        echo = harness::PixelOf(Handle(form->ALed4), kLampX, kLampY);
    };
    form->Button1.Click();
    EXPECT_EQ(sockets, kGreen);
    EXPECT_EQ(echo, kSilver);
    for (TALed* lamp : {&form->ALed1, &form->ALed2, &form->ALed3, &form->ALed4}) {
        SCOPED_TRACE(lamp->Name());
        EXPECT_EQ(harness::PixelOf(Handle(*lamp), kLampX, kLampY), kGreen);
    }
    // The peer never answers.
    EXPECT_FALSE(form->ALed5.Value());
    EXPECT_FALSE(form->Label7.Visible());
}

// ---- Interface display ------------------------------------------------------

// The blinking interface lamp alternates on the screen, driven by the message
// loop. (What the first tick shows is checked on both systems by the
// controller tests.)
TEST_F(Window, TheFirstTickWithSeveralInterfacesBlinksTheLampOnScreen) {
    system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                         os::fake::Row(11, "192.168.0.10"), os::fake::Row(12, "10.0.0.1")};
    ASSERT_TRUE(PumpUntil([&] { return form->Label12.Visible(); }, 3000ms)) << "Timer1 never fired";
    ASSERT_TRUE(form->ALed6.Blink());

    // It alternates on the screen, driven by the message loop.
    bool sawRed = false;
    bool sawSilver = false;
    PumpUntil(
        [&] {
            const COLORREF now = harness::PixelOf(Handle(form->ALed6), kLampX, kLampY);
            sawRed = sawRed || now == RGB(255, 0, 0);
            sawSilver = sawSilver || now == kSilver;
            return sawRed && sawSilver;
        },
        2000ms);
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawSilver);
}

// ---- Errors that escape a handler --------------------------------------------

struct Shown {
    std::string title;
    std::string text;
};

struct EventSource {
    const char* what;
    std::function<void(TForm1&, std::function<void()>)> arm;  // puts the handler in place
    std::function<void(TForm1&)> fire;                        // makes the event happen
};

TEST_F(Window, AnErrorInAnyHandlerGoesToTheMessageBoxAndTheLoopGoesOn) {
    TApplication::Instance().SetTitle("Linkwart");
    std::vector<Shown> shown;
    TApplication::Instance().OnShowMessage = [&](const std::string& title,
                                                 const std::string& text) {
        shown.push_back({title, text});
    };
    const auto failing = [] { throw std::runtime_error("Kaputt"); };
    const std::vector<EventSource> sources = {
        {"a key in the address box",
         [](TForm1& f, std::function<void()> h) { f.Edit1.OnChange = std::move(h); },
         [](TForm1& f) { harness::PostKey(Handle(f.Edit1), 'X', L'x'); }},
        {"a click of the button",
         [](TForm1& f, std::function<void()> h) { f.Button1.OnClick = std::move(h); },
         [](TForm1& f) { ::PostMessageW(Handle(f.Button1), BM_CLICK, 0, 0); }},
        {"a timer tick",
         [](TForm1& f, std::function<void()> h) {
             f.Timer1.OnTimer = std::move(h);
             f.Timer1.SetInterval(50);
             f.Timer1.SetEnabled(true);
         },
         [](TForm1&) {}},
    };
    for (const EventSource& source : sources) {
        SCOPED_TRACE(source.what);
        shown.clear();
        source.arm(*form, failing);
        source.fire(*form);
        ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }, 2000ms));
        EXPECT_EQ(shown.front().title, "Linkwart");
        EXPECT_EQ(shown.front().text, "Kaputt.");
        form->Timer1.SetEnabled(false);
    }
    // And after all that the window still takes input.
    form->Edit1.OnChange = [&] { form->Edit1Change(); };
    form->ALed1.SetValue(true);
    harness::PostKey(Handle(form->Edit1), '1', L'1');
    Pump(50ms);
    EXPECT_FALSE(form->ALed1.Value());
}

}  // namespace

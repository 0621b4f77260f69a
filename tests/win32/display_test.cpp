// The window under the user's display settings: any DPI, any colour scheme.
// display-settings.sh runs this program in a Wine prefix of its own with the
// settings in the registry, and tells it what to expect:
//
//   LINKWART_EXPECT_DPI=144        the DPI the window must have
//   LINKWART_EXPECT_SCHEME=white-on-black
//                                  window text white, button face black
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "Unit1.h"
#include "expected_layout.h"
#include "fake_os.h"
#include "form_controls.h"

// After the fake: the system's headers define the sockets codes as macros.
#include "harness.h"
#include "native.h"

#include <commctrl.h>

namespace {

using namespace std::chrono_literals;
using expected_layout::ControlOf;
using expected_layout::kClientHeight;
using expected_layout::kClientWidth;
using harness::Pump;
using win32::Handle;

std::string Expected(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

int DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) return static_cast<int>(getDpiForWindow(window));
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

RECT PlaceOnForm(HWND control, HWND form) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEXTMETRICW MetricsOf(HWND control) {
    const HDC dc = ::GetDC(control);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(control, dc);
    return metrics;
}

class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!harness::HasDisplay()) GTEST_SKIP() << "the window needs a display (DISPLAY unset)";
        os::fake::Reset();
        form = std::make_unique<TForm1>();
        form->Show();
        Pump(100ms);
    }
    void TearDown() override { form.reset(); }

    HWND Window() const { return Handle(*form); }

    // Every control where the layout puts it, scaled to dpi.
    void ExpectLayoutAt(int dpi) {
        const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, dpi, 96); };
        RECT client;
        ::GetClientRect(Window(), &client);
        EXPECT_EQ(client.right, scaled(kClientWidth));
        EXPECT_EQ(client.bottom, scaled(kClientHeight));
        EXPECT_EQ(form->ClientWidth(), scaled(kClientWidth));
        EXPECT_EQ(form->ClientHeight(), scaled(kClientHeight));
        for (const expected_layout::Control& expected : expected_layout::kControls) {
            SCOPED_TRACE(expected.name);
            const TControl& control = ControlOf(*form, expected.name);
            const RECT shown = PlaceOnForm(Handle(control), Window());
            EXPECT_EQ(shown.left, scaled(expected.left));
            EXPECT_EQ(shown.top, scaled(expected.top));
            EXPECT_EQ(shown.bottom - shown.top, scaled(expected.height));
            const auto* label = dynamic_cast<const TLabel*>(&control);
            if (label == nullptr) {
                EXPECT_EQ(shown.right - shown.left, scaled(expected.width));
                continue;
            }
            // The text is whole: as wide as the label, no taller than it.
            EXPECT_EQ(shown.right - shown.left, label->TextWidth());
            EXPECT_LE(MetricsOf(Handle(control)).tmHeight, shown.bottom - shown.top);
            if (control.Name() != "Label12") {
                EXPECT_LE(shown.right, client.right);
            }
        }
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(Display, TheWindowAndEveryControlAreScaledByTheWindowsDpi) {
    const int dpi = DpiOf(Window());
    if (const std::string expected = Expected("LINKWART_EXPECT_DPI"); !expected.empty()) {
        ASSERT_EQ(dpi, std::stoi(expected)) << "the registry's LogPixels did not take effect";
    }
    form->Label11.SetVisible(true);
    form->Label12.SetVisible(true);
    ExpectLayoutAt(dpi);
    // The font is the layout's, 8 pt at the window's DPI.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Handle(form->Label1), WM_GETFONT, 0, 0)),
                 sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -::MulDiv(8, dpi, 72));
}

TEST_F(Display, AtNinetySixDpiTheBitmapFaceGivesEveryLabelAboutItsLayoutWidth) {
    if (DpiOf(Window()) != 96) GTEST_SKIP() << "the layout's widths are those at 96 dpi";
    const HWND label1 = Handle(form->Label1);
    const TEXTMETRICW metrics = MetricsOf(label1);
    wchar_t face[LF_FACESIZE] = {};
    const HDC dc = ::GetDC(label1);
    const HGDIOBJ previous =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label1, WM_GETFONT, 0, 0)));
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, previous);
    ::ReleaseDC(label1, dc);
    if (std::wstring(face) != L"MS Sans Serif" || (metrics.tmPitchAndFamily & TMPF_VECTOR) != 0)
        GTEST_SKIP() << "the bitmap face \"MS Sans Serif\" is not installed (fonts-wine)";
    EXPECT_EQ(metrics.tmHeight, 13);
    for (const expected_layout::Control& expected : expected_layout::kControls) {
        const auto* label = dynamic_cast<const TLabel*>(&ControlOf(*form, expected.name));
        if (label == nullptr) continue;
        SCOPED_TRACE(expected.name);
        // Wine's bitmap face differs from Windows' by a pixel in a few
        // glyphs: "IP Eingabe ungültig" (bold) is 111 wide, not 112, and
        // "Corvanta Controller" 90, not 88. Every other label is exact.
        EXPECT_NEAR(label->TextWidth(), expected.width, 2);
        std::printf("%s: %d (layout %d)\n", std::string(expected.name).c_str(), label->TextWidth(),
                    expected.width);
    }
}

TEST_F(Display, MovingToAMonitorOfAnotherDpiScalesEverythingAgain) {
    // A system of more than 96 dpi has only the bitmap fonts for its own
    // DPI and up, so the moves start from 96 dpi. Each size fits 1024 x 768.
    if (DpiOf(Window()) != 96) GTEST_SKIP() << "moves are tried from a 96-dpi system";
    for (const int other : {144, 192, 120, 96}) {
        SCOPED_TRACE(other);
        RECT frame;
        ::GetWindowRect(Window(), &frame);
        RECT suggested{frame.left + 10, frame.top + 10, frame.right, frame.bottom};
        ::SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(other, other),
                       reinterpret_cast<LPARAM>(&suggested));
        Pump(50ms);
        ExpectLayoutAt(other);
        RECT moved;
        ::GetWindowRect(Window(), &moved);
        EXPECT_EQ(moved.left, suggested.left);
        EXPECT_EQ(moved.top, suggested.top);
    }
}

TEST_F(Display, TheLampsAreSharpRectanglesAtTheWindowsScale) {
    const int dpi = DpiOf(Window());
    const int line = std::max(1, ::MulDiv(1, dpi, 96));
    form->ALed1.SetValue(true);
    Pump(50ms);
    const harness::Picture lamp = harness::Capture(Handle(form->ALed1));
    ASSERT_EQ(lamp.width, ::MulDiv(22, dpi, 96));
    ASSERT_EQ(lamp.height, ::MulDiv(14, dpi, 96));
    // Only the lamp's own colours, no blend of two: nothing is stretched.
    const std::set<COLORREF> colours = {RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 158, 0),
                                        RGB(0, 255, 0), RGB(153, 255, 153)};
    for (int y = 0; y < lamp.height; ++y)
        for (int x = 0; x < lamp.width; ++x)
            ASSERT_TRUE(colours.count(lamp.At(x, y)))
                << "pixel " << x << "," << y << " is " << std::hex << lamp.At(x, y);
    // A frame `line` pixels wide, then the darker rim, then the lit body.
    for (int i = 0; i < line; ++i) EXPECT_EQ(lamp.At(lamp.width / 2, i), RGB(128, 128, 128));
    EXPECT_EQ(lamp.At(lamp.width / 2, line), RGB(0, 158, 0));
    EXPECT_EQ(lamp.At(lamp.width - 1 - 2 * line, lamp.height / 2), RGB(0, 255, 0));
}

TEST_F(Display, TooltipsWrapAtAWidthOfTheWindowsScale) {
    const int dpi = DpiOf(Window());
    const HWND toolTip = form->NativeForm().ToolTip();
    ASSERT_NE(toolTip, nullptr);
    EXPECT_EQ(::SendMessageW(toolTip, TTM_GETMAXTIPWIDTH, 0, 0), ::MulDiv(420, dpi, 96));
}

// Every pixel of a label is the face or the text colour, or (smoothed
// text) between the two; some are the text colour itself.
void ExpectTextIn(COLORREF text, const TLabel& label) {
    SCOPED_TRACE(label.Name());
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const harness::Picture picture = harness::Capture(Handle(label));
    const auto between = [](int value, int a, int b) {
        return value >= std::min(a, b) && value <= std::max(a, b);
    };
    int textPixels = 0;
    for (const COLORREF pixel : picture.pixels) {
        textPixels += pixel == text ? 1 : 0;
        ASSERT_TRUE(between(GetRValue(pixel), GetRValue(face), GetRValue(text)) &&
                    between(GetGValue(pixel), GetGValue(face), GetGValue(text)) &&
                    between(GetBValue(pixel), GetBValue(face), GetBValue(text)))
            << std::hex << pixel << " is neither text " << text << " nor face " << face;
    }
    EXPECT_GT(textPixels, 0) << "no text in the colour " << std::hex << text;
}

void ExpectSchemeColours(TForm1& form) {
    const COLORREF windowText = ::GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_EQ(harness::PixelOf(Handle(form), 2, 2), ::GetSysColor(COLOR_BTNFACE));
    for (TLabel* label : {&form.Label1, &form.Label2, &form.Label3, &form.Label4, &form.Label5,
                          &form.Label6, &form.Label7, &form.Label8, &form.Label10, &form.Label12})
        ExpectTextIn(windowText, *label);
    // Only the notes are grey, whatever the scheme.
    for (TLabel* label : {&form.Label9, &form.Label11}) ExpectTextIn(RGB(128, 128, 128), *label);
}

TEST_F(Display, LabelsAreInTheSystemsWindowTextColourOnTheButtonFace) {
    if (Expected("LINKWART_EXPECT_SCHEME") == "white-on-black") {
        ASSERT_EQ(::GetSysColor(COLOR_WINDOWTEXT), RGB(255, 255, 255));
        ASSERT_EQ(::GetSysColor(COLOR_BTNFACE), RGB(0, 0, 0));
    }
    form->Label7.SetVisible(true);
    form->Label11.SetVisible(true);
    form->Label12.SetVisible(true);
    Pump(50ms);
    ExpectSchemeColours(*form);

    // The address box's text is the window text too.
    form->Edit1.SetText("127.0.0.1");
    ::SetFocus(Handle(form->Button1));
    Pump(50ms);
    const harness::Picture edit = harness::Capture(Handle(form->Edit1));
    EXPECT_NE(std::find(edit.pixels.begin(), edit.pixels.end(), ::GetSysColor(COLOR_WINDOWTEXT)),
              edit.pixels.end());
}

// Repainting after a change of colours takes the window a few messages,
// more on a loaded machine: wait until the face and one label show them.
void AwaitSchemeColours(TForm1& form) {
    harness::PumpUntil(
        [&form] {
            const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
            if (harness::PixelOf(Handle(form), 2, 2) != ::GetSysColor(COLOR_BTNFACE)) return false;
            const harness::Picture label = harness::Capture(Handle(form.Label1));
            return std::find(label.pixels.begin(), label.pixels.end(), text) != label.pixels.end();
        },
        5s);
}

// The system's colours for a while; the old ones come back at the end.
class SchemeInUse {
  public:
    SchemeInUse(COLORREF windowText, COLORREF buttonFace)
        : old_{::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_BTNFACE)} {
        const COLORREF colours[] = {windowText, buttonFace};
        ::SetSysColors(2, kElements, colours);
    }
    ~SchemeInUse() { ::SetSysColors(2, kElements, old_); }
    SchemeInUse(const SchemeInUse&) = delete;
    SchemeInUse& operator=(const SchemeInUse&) = delete;

  private:
    static constexpr INT kElements[] = {COLOR_WINDOWTEXT, COLOR_BTNFACE};
    COLORREF old_[2];
};

TEST_F(Display, FollowsAChangeOfSchemeWhileItIsOpen) {
    form->Label7.SetVisible(true);
    form->Label11.SetVisible(true);
    form->Label12.SetVisible(true);
    {
        // SetSysColors tells every window with WM_SYSCOLORCHANGE.
        const SchemeInUse scheme(RGB(255, 255, 0), RGB(0, 0, 128));
        AwaitSchemeColours(*form);
        ASSERT_EQ(::GetSysColor(COLOR_WINDOWTEXT), RGB(255, 255, 0));
        ExpectSchemeColours(*form);
    }
    AwaitSchemeColours(*form);
    ExpectSchemeColours(*form);

    // A change of visual style repaints as well.
    ::SendMessageW(Window(), WM_THEMECHANGED, 0, 0);
    Pump(50ms);
    AwaitSchemeColours(*form);
    ExpectSchemeColours(*form);
}

}  // namespace

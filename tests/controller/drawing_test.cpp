// The controls a window draws itself, and what goes with them: the canvas
// on screen and in a bitmap saved as PNG, the paint box's mouse, wheel and
// keys, its tooltip, the drop-down list, the read-only text, the save
// dialog and keyboard shortcuts. The same tests for every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "device.h"
#include "harness.h"
#include "vcl.h"
#include "window_run.h"

namespace controller_test {
namespace {

// A sizeable window with a chart area that follows its size, a choice and
// a statistics text, as the continuous test's window has.
class ChartForm : public TForm {
  public:
    // Rectangles here are left, top, width and height. For a 400 by 260 client area the OnResize
    // formulas give these same rectangles: the chart 260 by 180 and the statistics text at left
    // 276.
    ChartForm()
        : TForm("ChartForm", "Zeichenfläche", 400, 260, TBorderStyle::bsSizeable),
          Intervall(*this, "ChartIntervall", {8, 8, 120, 21}, 0),
          Anhalten(*this, "ChartAnhalten", {136, 6, 90, 25}, "Anhalten", 1),
          Chart(*this, "Chart", {8, 40, 260, 180}, 2),
          Statistik(*this, "ChartStatistik", {276, 40, 116, 180}, 3) {
        // The chart keeps a 140-pixel margin to the right and an 80-pixel one below, and the
        // statistics text stays 124 pixels from the right edge. For a 520 by 330 client area that
        // makes the chart 380 by 250 and puts the statistics text at left 396.
        OnResize = [this] {
            Chart.SetBounds({8, 40, ClientWidth() - 140, ClientHeight() - 80});
            Statistik.SetBounds({ClientWidth() - 124, 40, 116, ClientHeight() - 80});
        };
    }
    // Stays empty until a test adds items, so its ItemIndex starts at -1.
    TComboBox Intervall;
    TButton Anhalten;
    // Its size is what the paint tests compare canvases and grabbed images against.
    TPaintBox Chart;
    TMemo Statistik;
};

// Each test gets a new ChartForm, shown and brought to the front. Message box texts are collected
// rather than shown, so a test can check that none or a given one appeared.
class DrawnControls : public ::testing::Test {
  protected:
    void SetUp() override {
        // When the test is skipped here, form_ stays empty, and TearDown only resets it.
        SKIP_WITHOUT_WINDOWS();
        // With this hook set, an error from a handler lands in messages instead of opening a box
        // that would wait for a click.
        TApplication::Instance().OnShowMessage =
            [this](const std::string&, const std::string& text) { messages.push_back(text); };
        // The optional lets the form be built after the skip check and be destroyed in TearDown at
        // a chosen point.
        form_.emplace();
        form_->Show();
        form_->BringToFront();
        // Key presses go to the active window, so the tests wait up to 5000 ms for the form to
        // become active.
        harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(*form_); }, 5000);
    }
    void TearDown() override {
        // The form goes before the message hook is cleared, so a message raised while it closes
        // still reaches the hook.
        harness::MovePointerAway();
        form_.reset();
        TApplication::Instance().OnShowMessage = nullptr;
    }
    // Valid only after SetUp created the form, that is, in tests that were not skipped.
    ChartForm& form() { return *form_; }

    std::vector<std::string> messages;

  private:
    // Empty before SetUp and after TearDown.
    std::optional<ChartForm> form_;
};

// ---- Painting ----------------------------------------------------------------------

TEST_F(DrawnControls, OnPaintGetsACanvasOfTheControlsSizeWhichFollowsTheWindow) {
    // One entry per paint, in the order the paints came, so back() is the latest size.
    std::vector<std::pair<int, int>> painted;
    // The handler fills, sets a dashed pen, draws a line and writes text, so a paint goes through
    // the usual canvas calls.
    form().Chart.OnPaint = [&painted](TCanvas& canvas) {
        painted.emplace_back(canvas.Width(), canvas.Height());
        canvas.FillRect({0, 0, canvas.Width(), canvas.Height()}, clWindow);
        canvas.SetPen(clWindowText, 2, TPenStyle::psDash);
        canvas.Line(0, canvas.Height() / 2, canvas.Width(), canvas.Height() / 2);
        canvas.TextOut(4, 4, "Umlaufzeit in ms");
    };
    // Invalidate only asks for a repaint. The paint arrives while messages are pumped.
    form().Chart.Invalidate();
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return !painted.empty(); }, 5000))
        << "no paint after Invalidate";
    // 260 by 180 is the chart size the constructor sets.
    EXPECT_EQ(painted.back(), std::make_pair(260, 180));

    // Placed anew by the program: painted at the new size.
    painted.clear();
    // A paint at the old size may still come first, so the wait below looks for the new size in
    // the latest entry.
    form().Chart.SetBounds({8, 40, 300, 150});
    form().Chart.Invalidate();
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [&] { return !painted.empty() && painted.back() == std::make_pair(300, 150); }, 5000));
    EXPECT_EQ(form().Chart.BoundsRect(), (TRect{8, 40, 300, 150}));

    // Sized by the user: the form's OnResize lays the chart out again.
    painted.clear();
    // OnResize turns the 520 by 330 client area into a 380 by 250 chart and a statistics text at
    // 520 - 124 = 396.
    harness::ResizeClientArea(form(), 520, 330);
    // On failure, the message names the last size painted, or says that nothing was painted.
    ASSERT_TRUE(harness::PumpMessagesUntil(
        [&] { return !painted.empty() && painted.back() == std::make_pair(380, 250); }, 5000))
        << (painted.empty() ? std::string("no paint")
                            : std::to_string(painted.back().first) + " x " +
                                  std::to_string(painted.back().second));
    EXPECT_EQ(form().Chart.BoundsRect(), (TRect{8, 40, 380, 250}));
    EXPECT_EQ(form().Statistik.BoundsRect().Left, 520 - 124);
    // Gtest builds the streamed text only when the check fails, so front() is read only when the
    // list is not empty.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A small chart: grid, a dashed limit, a series with markers, labels.
void DrawChart(TCanvas& canvas) {
    // Draws only through the canvas, so a window paint and a bitmap give the same calls with the
    // same numbers.
    const int w = canvas.Width();
    const int h = canvas.Height();
    canvas.FillRect({0, 0, w, h}, clWindow);
    canvas.FrameRect({0, 0, w, h}, clBtnShadow);
    canvas.SetPen(clBtnShadow, 1, TPenStyle::psDot);
    // Dotted grid lines every 40 pixels from y 30. A 180-high canvas gets lines at 30, 70, 110 and
    // 150.
    for (int y = 30; y < h; y += 40) canvas.Line(30, y, w - 10, y);
    canvas.SetPen(clRed, 2, TPenStyle::psDash);
    canvas.Line(30, h / 2, w - 10, h / 2);
    std::vector<TPoint> series;
    // Points are 20 pixels apart from x 40 while they stay left of w - 10. For w 260 that gives 11
    // points. Each y lies between h - 30 and 31. With h 180: i = 0 gives 150, i = 1 gives 113, and
    // i = 4 gives 148 % 120 = 28, so 122.
    for (int i = 0; i * 20 + 40 < w - 10; ++i)
        series.push_back({40 + i * 20, h - 30 - ((i * 37) % (h - 60))});
    canvas.SetPen(clNavy, 2);
    canvas.Polyline(series);
    // The marker shape cycles circle, square, triangle by the point's index.
    for (std::size_t i = 0; i < series.size(); ++i)
        canvas.Marker(i % 3 == 0   ? TMarkerShape::msCircle
                      : i % 3 == 1 ? TMarkerShape::msSquare
                                   : TMarkerShape::msTriangle,
                      series[i].X, series[i].Y, 7, clNavy);
    canvas.SetFontColor(clWindowText);
    canvas.SetFontSize(8);
    canvas.TextOut(4, 4, "ms");
    canvas.SetFontStyle(TFontStyle::Bold);
    // The text holds a character outside ASCII, so the two pictures also have to agree on encoded
    // text.
    canvas.TextOut(34, 4, "Umlaufzeit – 127.0.0.1");
    // The clip covers the left half of the bottom 20 rows. For w 260 the text starts at x 110 and
    // the clip ends at x 130, so only its first 20 pixels show.
    canvas.SetClipRect({0, h - 20, w / 2, 20});
    canvas.SetFontStyle(TFontStyle::Regular);
    canvas.TextOut(w / 2 - 20, h - 18, "14:02:00 abgeschnitten");
    // Clearing the clip keeps later drawing on the same canvas from being cut to the strip.
    canvas.ClearClipRect();
}

// What the paint box shows is what a bitmap saved from the same drawing
// holds: one drawing code for the window and the PNG file.
TEST_F(DrawnControls, TheWindowAndABitmapShowTheSamePicture) {
    // Counts paints so the test can wait until at least one has happened before grabbing the
    // image.
    int paints = 0;
    form().Chart.OnPaint = [&paints](TCanvas& canvas) {
        ++paints;
        DrawChart(canvas);
    };
    form().Chart.Invalidate();
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return paints > 0; }, 5000));
    // The grab has to match the chart's 260 by 180, because the bitmap is made the same size and
    // compared pixel by pixel.
    const harness::Image shown = harness::GrabControl(form().Chart);
    ASSERT_EQ(shown.width, 260);
    ASSERT_EQ(shown.height, 180);
    TBitmap bitmap(shown.width, shown.height);
    DrawChart(bitmap.Canvas());
    // Every differing pixel is counted, but only the first five are reported, so a wholly
    // different image gives a short failure text.
    int different = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if (shown.At(x, y) != bitmap.Pixel(x, y) && ++different <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": window " << std::hex
                              << shown.At(x, y) << ", bitmap " << bitmap.Pixel(x, y);
    EXPECT_EQ(different, 0);
}

// Only the first paint throws. The second Invalidate then has to produce another paint, which
// shows the paint box still works after the error.
TEST_F(DrawnControls, AnErrorInOnPaintIsShownAndTheWindowGoesOn) {
    int paints = 0;
    form().Chart.OnPaint = [&paints](TCanvas&) {
        if (++paints == 1) throw std::runtime_error("Keine Messwerte");
    };
    form().Chart.Invalidate();
    ASSERT_TRUE(harness::PumpMessagesUntil([&] { return !messages.empty(); }, 5000));
    // The full stop comes from the error box's rule of adding one after a final letter such as s.
    EXPECT_EQ(messages.front(), "Keine Messwerte.");
    form().Chart.Invalidate();
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return paints >= 2; }, 5000));
}

// ---- The canvas in a bitmap, saved as PNG -----------------------------------------

bool IsDark(TColor c) {
    // Dark means a channel sum below 384, an average below 128. Mid grey 128,128,128 sums to
    // exactly 384 and counts as light.
    return RedOf(c) + GreenOf(c) + BlueOf(c) < 3 * 128;
}

TEST(Bitmap, DrawsWhatTheCanvasIsToldAndSavesItAsAPngTheSystemReadsBack) {
    SKIP_WITHOUT_WINDOWS();
    TBitmap bitmap(160, 100);
    TCanvas& canvas = bitmap.Canvas();
    EXPECT_EQ(canvas.Width(), 160);
    EXPECT_EQ(canvas.Height(), 100);
    // Every pixel the table below expects to be white relies on this starting colour.
    EXPECT_EQ(bitmap.Pixel(80, 50), clWhite) << "a new bitmap is white";

    // Rectangles take a width and height, so this one covers x 10 to 29 and y 10 to 24. That is
    // why 29,24 is red and 30,24 is white.
    canvas.FillRect({10, 10, 20, 15}, clRed);
    canvas.FrameRect({40, 10, 20, 15}, clBlue);
    // A 3-pixel pen on y 40 inks rows 39 to 41, so row 43 has to stay white.
    canvas.SetPen(clGreen, 3);
    canvas.Line(5, 40, 150, 40);
    // A 9-pixel square centred at 20,60 reaches 4 pixels to each side, to 24,64. So 26,60 lies
    // outside it.
    canvas.Marker(TMarkerShape::msSquare, 20, 60, 9, clNavy);
    canvas.Marker(TMarkerShape::msCircle, 40, 60, 11, clMaroon);
    // 56,56 lies inside the triangle's bounding box but beside the apex, and is expected to stay
    // white.
    canvas.Marker(TMarkerShape::msTriangle, 60, 60, 11, clTeal);
    canvas.SetPen(clBlack, 1, TPenStyle::psDash);
    canvas.Line(80, 55, 150, 55);
    canvas.SetPen(clBlack, 1, TPenStyle::psDot);
    canvas.Line(80, 65, 150, 65);
    canvas.SetPen(clPurple, 1);
    // 100,90 lies between the two legs, not on them, while the apex 100,75 is inked.
    canvas.Polyline({{80, 90}, {100, 75}, {120, 90}});
    // Clipped: only the part inside the clip rectangle is drawn.
    canvas.SetClipRect({100, 5, 10, 10});
    canvas.FillRect({90, 0, 40, 30}, clOlive);
    canvas.ClearClipRect();

    const struct {
        int x, y;
        TColor color;
        const char* what;
    } kExpected[] = {
        {10, 10, clRed, "filled, first pixel"},    {29, 24, clRed, "filled, last pixel"},
        {30, 24, clWhite, "past the filled area"}, {40, 10, clBlue, "frame, corner"},
        {59, 24, clBlue, "frame, far corner"},     {50, 17, clWhite, "inside the frame"},
        {50, 40, clGreen, "thick line"},           {50, 39, clGreen, "thick line, above"},
        {50, 41, clGreen, "thick line, below"},    {50, 43, clWhite, "beside the line"},
        {20, 60, clNavy, "square marker"},         {24, 64, clNavy, "square, corner"},
        {26, 60, clWhite, "past the square"},      {40, 60, clMaroon, "circle marker"},
        {35, 55, clWhite, "outside the circle"},   {60, 62, clTeal, "triangle marker"},
        {56, 56, clWhite, "beside the apex"},      {100, 90, clWhite, "below the polyline"},
        {100, 75, clPurple, "polyline apex"},      {105, 10, clOlive, "inside the clip"},
        {95, 10, clWhite, "left of the clip"},     {115, 10, clWhite, "right of the clip"},
        {105, 20, clWhite, "below the clip"},
    };
    // On failure, each expectation names what was checked and where.
    for (const auto& expected : kExpected)
        EXPECT_EQ(bitmap.Pixel(expected.x, expected.y), expected.color)
            << expected.what << " at " << expected.x << "," << expected.y;

    // Dashes and dots leave gaps; a solid line none.
    const auto inked = [&bitmap](int y) {
        int count = 0;
        for (int x = 80; x < 150; ++x) count += bitmap.Pixel(x, y) == clBlack ? 1 : 0;
        return count;
    };
    EXPECT_GT(inked(55), 70 * 5 / 10) << "dashes";
    EXPECT_LT(inked(55), 70 * 9 / 10) << "dashes";
    EXPECT_GT(inked(65), 70 * 3 / 10) << "dots";
    EXPECT_LT(inked(65), 70 * 7 / 10) << "dots";

    harness::TempDir dir;
    // A name with an umlaut: paths are UTF-8.
    const std::string path = dir.File("Verlauf") + "-\xC3\xA4.png";
    // Read back by harness::ReadImageFile, not by TBitmap, so the file is checked with a reader
    // other than the one that wrote it.
    bitmap.SaveToPngFile(path);
    const harness::Image image = harness::ReadImageFile(path);
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 100);
    int different = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            if (image.At(x, y) != bitmap.Pixel(x, y) && ++different <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": file " << std::hex
                              << image.At(x, y) << ", bitmap " << bitmap.Pixel(x, y);
    // The same rule as before: count every difference, report the first five.
    EXPECT_EQ(different, 0);
}

// Every byte value in every channel, noise and runs longer than one copy
// of the compressor can say: the file holds the same pixels.
TEST(Bitmap, EveryColourValueNoiseAndLongRunsSurviveThePngFile) {
    SKIP_WITHOUT_WINDOWS();
    TBitmap bitmap(700, 60);
    TCanvas& canvas = bitmap.Canvas();
    // Red runs through 0 to 255 and green through 255 to 0. Because 7 is odd, i * 7 & 255 also
    // takes every value from 0 to 255 once. Columns 256 to 699 of these rows stay white.
    for (int i = 0; i < 256; ++i)
        canvas.FillRect({i, 0, 1, 20}, RGBColor(i, 255 - i, (i * 7) & 255));
    // A fixed seed makes the noise the same in every run. Unsigned arithmetic wraps modulo 2^32.
    unsigned seed = 12345;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 700; x += 3) {
            seed = seed * 1103515245u + 12345u;
            canvas.FillRect({x, y, 3, 1}, RGBColor(seed >> 24, seed >> 16, seed >> 8));
        }
    // One colour over 700 by 20 pixels gives long runs of the same bytes.
    canvas.FillRect({0, 40, 700, 20}, RGBColor(12, 34, 56));
    harness::TempDir dir;
    bitmap.SaveToPngFile(dir.File("farben.png"));
    const harness::Image image = harness::ReadImageFile(dir.File("farben.png"));
    ASSERT_EQ(image.width, 700);
    ASSERT_EQ(image.height, 60);
    int different = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 700; ++x)
            if (image.At(x, y) != bitmap.Pixel(x, y) && ++different <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": file " << std::hex
                              << image.At(x, y) << ", bitmap " << bitmap.Pixel(x, y);
    EXPECT_EQ(different, 0);
}

TEST(Bitmap, TextIsDrawnWithinItsMeasuredBoxInTheFontsColourSizeAndWeight) {
    SKIP_WITHOUT_WINDOWS();
    TBitmap bitmap(200, 60);
    TCanvas& canvas = bitmap.Canvas();
    canvas.SetFontSize(10);
    canvas.SetFontColor(clBlack);
    const std::string text = "Ausfälle: 3";
    // The measured box is where the ink check below expects all dark pixels.
    const int width = canvas.TextWidth(text);
    const int height = canvas.TextHeight(text);
    EXPECT_GT(width, canvas.TextWidth("Aus"));
    EXPECT_GT(height, 8);
    EXPECT_LT(height, 30);
    canvas.TextOut(10, 10, text);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            if (!IsDark(bitmap.Pixel(x, y))) continue;
            // The box is the measured width plus one column, and the measured height, starting at
            // the TextOut point 10,10.
            const bool within = x >= 10 && x < 10 + width + 1 && y >= 10 && y < 10 + height;
            (within ? inside : outside)++;
        }
    EXPECT_GT(inside, 20) << "the text was not drawn";
    EXPECT_EQ(outside, 0) << "ink outside the measured box";

    canvas.SetFontStyle(TFontStyle::Bold);
    EXPECT_GT(canvas.TextWidth(text), width) << "bold is wider";
    canvas.SetFontStyle(TFontStyle::Regular);
    canvas.SetFontSize(20);
    // Doubling the size from 10 to 20 has to raise the height by more than half. For a height of
    // 16 that means above 24.
    EXPECT_GT(canvas.TextHeight(text), height * 3 / 2) << "twice the size";
    // The canvas is expected to map 96 onto its own PixelsPerInch.
    EXPECT_EQ(canvas.Scale(96), canvas.PixelsPerInch());
}

TEST(Bitmap, SystemColoursAreTheUsersSchemesColours) {
    SKIP_WITHOUT_WINDOWS();
    TBitmap bitmap(10, 10);
    // Filling with a system colour leaves its RGB value from ColorToRGB in the pixels.
    bitmap.Canvas().FillRect({0, 0, 5, 10}, clBtnFace);
    bitmap.Canvas().FillRect({5, 0, 5, 10}, clWindowText);
    EXPECT_EQ(bitmap.Pixel(2, 5), ColorToRGB(clBtnFace));
    EXPECT_EQ(bitmap.Pixel(7, 5), ColorToRGB(clWindowText));
    // After conversion, none of these colours may still be a system colour.
    for (TColor system : {clWindow, clWindowText, clBtnFace, clHighlight, clGrayText})
        EXPECT_FALSE(IsSystemColor(ColorToRGB(system))) << std::hex << system;
    EXPECT_NE(ColorToRGB(clWindow), ColorToRGB(clWindowText));
    // A plain colour passes through ColorToRGB unchanged.
    EXPECT_EQ(ColorToRGB(clRed), clRed);
}

TEST(Bitmap, AFileThatCannotBeWrittenIsAnErrorWithItsReason) {
    SKIP_WITHOUT_WINDOWS();
    harness::TempDir dir;
    TBitmap bitmap(4, 4);
    // TempDir does not create the subfolder, so the path points into a folder that does not exist.
    const std::string path = dir.File("fehlt") + "/bild.png";
    try {
        bitmap.SaveToPngFile(path);
        // Reached only if saving did not throw.
        FAIL() << "saved into a folder that does not exist";
    } catch (const std::runtime_error& error) {
        // The message has to start with the path as given, followed by a reason. The second check
        // requires that reason to be non-empty.
        const std::string prefix = "Die Datei " + path + " kann nicht geschrieben werden: ";
        const std::string message = error.what();
        EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
        EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    }
}

// ---- Mouse, wheel, keys and tooltip on the paint box ------------------------------------

TEST_F(DrawnControls, MouseWheelAndKeysReachThePaintBox) {
    TPaintBox& chart = form().Chart;
    std::vector<std::string> seen;
    const auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    // Each event is logged as one exact string, such as down left 20,30, so waitFor can look for
    // it.
    chart.OnMouseDown = [&](TMouseButton button, TShiftState, int x, int y) {
        seen.push_back(std::string("down ") +
                       (button == TMouseButton::mbLeft ? "left " : "other ") + at(x, y));
    };
    chart.OnMouseMove = [&](TShiftState, int x, int y) { seen.push_back("move " + at(x, y)); };
    chart.OnMouseUp = [&](TMouseButton, TShiftState, int x, int y) {
        seen.push_back("up " + at(x, y));
    };
    // Only the wheel's delta is recorded. One notch gives 120 or -120.
    chart.OnMouseWheel = [&](int delta, TShiftState, int, int) {
        seen.push_back("wheel " + std::to_string(delta));
    };
    chart.OnMouseLeave = [&] { seen.push_back("leave"); };
    // The key code is logged as a decimal number.
    chart.OnKeyDown = [&](TKey key, TShiftState) { seen.push_back("key " + std::to_string(key)); };
    const auto has = [&seen](const std::string& what) {
        return std::find(seen.begin(), seen.end(), what) != seen.end();
    };
    // Pumps messages until the string has been logged, for at most 5000 ms.
    const auto waitFor = [&](const std::string& what) {
        return harness::PumpMessagesUntil([&] { return has(what); }, 5000);
    };
    // Joins everything logged so far, for the failure text.
    const auto dump = [&seen] {
        std::string all;
        for (const std::string& s : seen) all += s + "; ";
        return all;
    };

    // A drag that ends outside the control still ends at the control.
    harness::SendMouseInput(chart, harness::MouseInput::Move, 20, 30);
    harness::SendMouseInput(chart, harness::MouseInput::LeftDown, 20, 30);
    EXPECT_TRUE(waitFor("down left 20,30")) << dump();
    EXPECT_TRUE(chart.Focused()) << "a click focuses the paint box";
    harness::SendMouseInput(chart, harness::MouseInput::Move, 60, 45);
    EXPECT_TRUE(waitFor("move 60,45")) << dump();
    // x 300 lies past the chart's 260-pixel width. The test expects the move and the release there
    // while the left button is held.
    harness::SendMouseInput(chart, harness::MouseInput::Move, 300, 50);
    EXPECT_TRUE(waitFor("move 300,50")) << "no move outside while the button is held: " << dump();
    harness::SendMouseInput(chart, harness::MouseInput::LeftUp, 300, 50);
    EXPECT_TRUE(waitFor("up 300,50")) << dump();

    harness::SendMouseInput(chart, harness::MouseInput::Move, 50, 50);
    // Turning the wheel away is expected as +120, turning it toward the user as -120.
    harness::SendMouseInput(chart, harness::MouseInput::WheelAway, 50, 50);
    EXPECT_TRUE(waitFor("wheel 120")) << dump();
    harness::SendMouseInput(chart, harness::MouseInput::WheelToward, 50, 50);
    EXPECT_TRUE(waitFor("wheel -120")) << dump();

    // Leaving for another part of the window.
    seen.clear();
    harness::SendMouseInput(chart, harness::MouseInput::Move, 50, 60);
    // The chart's top is at y 40 in the form, so y -20 is form position 58,20. That is over the
    // Intervall box, which spans x 8 to 127 and y 8 to 28.
    harness::SendMouseInput(chart, harness::MouseInput::Move, 50, -20);
    EXPECT_TRUE(waitFor("leave")) << dump();

    seen.clear();
    chart.SetFocus();
    EXPECT_TRUE(chart.Focused());
    // Each of these keys has to reach OnKeyDown, and after all of them the focus still has to be
    // on the chart.
    const TKey keys[] = {vkLeft, vkRight, vkHome, vkEnd, vkPrior, vkNext, vkUp, vkDown};
    for (const TKey key : keys) {
        harness::PressKey(form(), key);
        EXPECT_TRUE(waitFor("key " + std::to_string(key))) << "key " << key << ": " << dump();
    }
    EXPECT_TRUE(chart.Focused()) << "an arrow key moved the focus away";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DrawnControls, TheHintNearThePointerShowsUntilHidden) {
    TPaintBox& chart = form().Chart;
    // No hint is shown before ShowHintAt.
    EXPECT_EQ(harness::ShownHintOf(chart), "");
    harness::SendMouseInput(chart, harness::MouseInput::Move, 100, 80);
    chart.ShowHintAt("14:02:07 – 12,4 ms", 100, 80);
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] { return harness::ShownHintOf(chart) == "14:02:07 – 12,4 ms"; }, 3000))
        << harness::ShownHintOf(chart);
    // A second call replaces the text that is shown.
    chart.ShowHintAt("14:02:08 – Zeitüberschreitung", 104, 80);
    EXPECT_TRUE(harness::PumpMessagesUntil(
        [&] { return harness::ShownHintOf(chart) == "14:02:08 – Zeitüberschreitung"; }, 3000))
        << harness::ShownHintOf(chart);
    // After HideHint, the shown hint reads as empty again.
    chart.HideHint();
    EXPECT_TRUE(
        harness::PumpMessagesUntil([&] { return harness::ShownHintOf(chart).empty(); }, 3000));
}

// ---- Drop-down list, button caption, read-only text -----------------------------------

TEST_F(DrawnControls, TheDropDownListKeepsItsItemsAndReportsOnlyTheUsersChoice) {
    TComboBox& box = form().Intervall;
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    // -1 means nothing is chosen.
    EXPECT_EQ(box.ItemIndex(), -1);
    const std::vector<std::string> items{"0,5 s", "1 s", "2 s", "5 s", "10 s"};
    for (const std::string& item : items) box.AddItem(item);
    EXPECT_EQ(box.Items(), items);
    EXPECT_EQ(box.ItemIndex(), -1) << "adding chooses nothing";
    EXPECT_EQ(box.Text(), "");
    box.SetItemIndex(1);
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(box.Text(), "1 s");
    // Pumping for 50 ms lets any queued change notice arrive before the count is checked.
    harness::PumpMessagesFor(50);
    EXPECT_EQ(changes, 0) << "the program's own choice is no change by the user";

    // The user picks the next item with the keyboard.
    box.SetFocus();
    harness::PumpMessagesUntil([&] { return box.Focused(); }, 3000);
    // Down moves the choice from index 1 to 2, the one change made by the user.
    harness::PressKey(form(), vkDown);
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return changes == 1; }, 5000));
    EXPECT_EQ(box.ItemIndex(), 2);
    EXPECT_EQ(box.Text(), "2 s");

    const std::vector<std::string> spans{"1 min", "10 min", "1 h", "alles"};
    // SetItems replaces the whole list and drops the choice back to -1.
    box.SetItems(spans);
    EXPECT_EQ(box.Items(), spans);
    EXPECT_EQ(box.ItemIndex(), -1);
    box.SetItemIndex(3);
    EXPECT_EQ(box.Text(), "alles");
    // The list has four items, so 7 chooses nothing, and ItemIndex reads -1.
    box.SetItemIndex(7);
    EXPECT_EQ(box.ItemIndex(), -1) << "no such item";
    harness::PumpMessagesFor(50);
    // Neither SetItems nor SetItemIndex counts as a change by the user.
    EXPECT_EQ(changes, 1);

    form().Anhalten.SetCaption("Fortsetzen");
    EXPECT_EQ(form().Anhalten.Caption(), "Fortsetzen");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DrawnControls, TheReadOnlyTextKeepsItsLinesAndIsReadAsText) {
    TMemo& memo = form().Statistik;
    // Lines are separated by \n and read back exactly as set.
    const std::string text = "Gesendet: 120\nAntworten: 117\nVerloren: 3 (2,5 %)\nMittel: 1,2 ms";
    memo.SetText(text);
    EXPECT_EQ(memo.Text(), text);
    memo.SetAccessibleText("Statistik", "Gesendet 120, verloren 3");
    // Read back as the name, a colon and a blank, then the description.
    EXPECT_EQ(harness::AccessibleTextOf(memo), "Statistik: Gesendet 120, verloren 3");

    // Typing into it changes nothing.
    memo.SetFocus();
    harness::PumpMessagesFor(50);
    // Both the typed letter and Delete have to leave the text as it was.
    harness::PressKey(form(), 'X');
    harness::PressKey(form(), vkDelete);
    harness::PumpMessagesFor(100);
    EXPECT_EQ(memo.Text(), text);
}

// ---- Save dialog -------------------------------------------------------------------------

TEST(SaveDialog, AsksThroughTheSeamAndKeepsTheChosenName) {
    SKIP_WITHOUT_WINDOWS();
    LampForm owner;
    std::vector<std::string> asked;
    std::optional<std::string> answer = "/tmp/Dauertest 127.0.0.1.csv";
    // The hook receives the dialog and returns its answer: a name, or nullopt when cancelled. Each
    // call is logged with its settings, and with whether the owner is the LampForm.
    TSaveDialog::OnExecute = [&](const TSaveDialog& dialog) {
        asked.push_back(dialog.Title() + "|" + dialog.FileName() + "|" + dialog.Filter() + "|" +
                        dialog.DefaultExt() + (dialog.Owner() == &owner ? "|owner" : "|none"));
        return answer;
    };
    TSaveDialog dialog(&owner);
    dialog.SetTitle("Messwerte speichern");
    dialog.SetFileName("Dauertest.csv");
    dialog.SetFilter("CSV-Datei (*.csv)|*.csv|Alle Dateien (*.*)|*.*");
    dialog.SetDefaultExt("csv");
    EXPECT_EQ(dialog.Execute(), answer);
    // A name that was chosen replaces the one set before.
    EXPECT_EQ(dialog.FileName(), *answer);
    answer.reset();  // cancelled
    EXPECT_EQ(dialog.Execute(), std::nullopt);
    // A cancel keeps the last name that was chosen.
    EXPECT_EQ(dialog.FileName(), "/tmp/Dauertest 127.0.0.1.csv") << "kept when cancelled";
    // The hook is cleared before the ASSERT, so a failed size check cannot leave it set for later
    // tests.
    TSaveDialog::OnExecute = nullptr;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0],
              "Messwerte speichern|Dauertest.csv|CSV-Datei (*.csv)|*.csv|Alle Dateien "
              "(*.*)|*.*|csv|owner");
}

// ---- Keyboard shortcuts ---------------------------------------------------------------------

TEST(ShortCutText, NamesTheKeysAsAGermanKeyboardDoes) {
    // Ctrl is shown as Strg and Shift as Umschalt, joined by plus signs in the order Strg,
    // Umschalt, key.
    EXPECT_EQ(ShortCutToText(ShortCut('D', ssCtrl)), "Strg+D");
    EXPECT_EQ(ShortCutToText(ShortCut(vkF10, ssShift)), "Umschalt+F10");
    EXPECT_EQ(ShortCutToText(ShortCut(vkNext, ssCtrl | ssShift)), "Strg+Umschalt+Bild ab");
    TPopupMenu menu;
    menu.Add(
        "Dauertest…", [] {}, ShortCut('D', ssCtrl));
    menu.Add("Bericht kopieren", [] {});
    // An item with a shortcut shows its caption, a tab and the shortcut's text. An item without
    // one shows only the caption.
    EXPECT_EQ(TPopupMenu::ShownText(menu.Items()[0]), "Dauertest…\tStrg+D");
    EXPECT_EQ(TPopupMenu::ShownText(menu.Items()[1]), "Bericht kopieren");
}

// WindowRun supplies form(), with its address box Edit1, and the messages list.
class Shortcuts : public WindowRun {};

// On the main window with the address box focused: the shortcut runs its
// call, and the box still takes what is typed. (Keys the main window does
// not use itself: two calls on one key would be ambiguous.)
TEST_F(Shortcuts, RunWhileTheirWindowIsActiveAndLeaveTypingAlone) {
    int first = 0;
    int second = 0;
    form().AddShortcut(ShortCut('J', ssCtrl), [&] { ++first; });
    form().AddShortcut(ShortCut('K', ssCtrl), [&] { ++second; });
    form().Show();
    form().BringToFront();
    ASSERT_TRUE(
        harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(form()); }, 5000));
    form().Edit1.SetFocus();
    ASSERT_TRUE(harness::PumpMessagesUntil([this] { return form().Edit1.Focused(); }, 3000));
    // Emptying the box lets the typed result be compared exactly.
    form().Edit1.SetText("");

    harness::PressKey(form(), 'J', ssCtrl);
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return first == 1; }, 5000));
    harness::PressKey(form(), 'K', ssCtrl);
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return second == 1; }, 5000));
    harness::PressKey(form(), '5');
    // Without Shift, the J key types a lowercase j, so the box reads 5j.
    harness::PressKey(form(), 'J');
    EXPECT_TRUE(harness::PumpMessagesUntil([&] { return form().Edit1.Text() == "5j"; }, 5000))
        << form().Edit1.Text();
    // Pumping for 100 ms gives a late shortcut call time to be counted before the checks.
    harness::PumpMessagesFor(100);
    EXPECT_EQ(first, 1) << "a J without Ctrl is typing";
    EXPECT_EQ(second, 1);

    // Another window's shortcut is not this window's.
    {
        // The other form is never shown. Ctrl+E is pressed on the main window, and the other
        // form's handler must not run. The form is destroyed at the end of the block.
        ChartForm other;
        int others = 0;
        other.AddShortcut(ShortCut('E', ssCtrl), [&] { ++others; });
        form().BringToFront();
        ASSERT_TRUE(
            harness::PumpMessagesUntil([this] { return harness::IsActiveWindow(form()); }, 5000));
        harness::PressKey(form(), 'E', ssCtrl);
        harness::PumpMessagesFor(200);
        EXPECT_EQ(others, 0);
    }
    // This checks the WindowRun messages list, into which no error text may have come.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace controller_test

// The continuous test's chart, drawn with the canvas calls every system has,
// so the window on each system and the saved picture look the same.
//
// Time runs left to right, the round trip in ms upwards, scaled to what is
// in view. Echo and controller differ in colour, line style and marker; each
// lost sample is a red mark on its probe's row under the plot; an outage is
// a shaded span with its duration; a stretch without measurement is grey.
// Everything comes from Series::Columns, one summary per pixel column, so the
// cost follows the chart's width, not the number of samples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Series.h"
#include "vcl.h"

// How much of the timeline the chart shows.
enum class ChartSpan { OneMinute, TenMinutes, OneHour, Everything };
struct ChartSpanChoice {
    ChartSpan span;
    const char* text;  // as the window's list offers it
    std::int64_t ms;   // 0: everything
};
inline constexpr std::array<ChartSpanChoice, 4> kChartSpans{{
    {ChartSpan::OneMinute, "1 min", 60'000},
    {ChartSpan::TenMinutes, "10 min", 600'000},
    {ChartSpan::OneHour, "1 h", 3'600'000},
    {ChartSpan::Everything, "alles", 0},
}};
inline constexpr ChartSpan kDefaultChartSpan = ChartSpan::TenMinutes;

// What the user chose to see: a span, and where it ends.
struct ChartView {
    ChartSpan span = kDefaultChartSpan;
    // The timeline's point at the right edge; nothing: the newest cycle,
    // following the series as it grows.
    std::optional<std::int64_t> endMs;
};

// The stretch [fromMs, toMs) of the timeline in view.
struct ChartRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::int64_t Length() const { return toMs - fromMs; }
};
ChartRange VisibleRange(const Series& series, const ChartView& view);

// Moves the view by ms (negative: back in time), within the series; at the
// newest end it follows the series again.
void ScrollView(ChartView& view, const Series& series, std::int64_t ms);
// To the first cycle (Home) or back to following the newest one (End).
void ScrollToStart(ChartView& view, const Series& series);
void ScrollToEnd(ChartView& view);

// Where the chart's parts lie in an area of a canvas.
struct ChartLayout {
    TRect plot;     // the round trips
    TRect echoRow;  // the echo's lost samples
    TRect controllerRow;
};
ChartLayout LayoutChart(TCanvas& canvas, const TRect& area);

// Draws the chart into area (the whole canvas for the window).
void DrawSeriesChart(TCanvas& canvas, const TRect& area, const Series& series,
                     const ChartView& view);

// The saved picture: a title line with the address and the time span in
// view above the chart, on a bitmap of width x height.
void DrawSeriesPicture(TCanvas& canvas, const Series& series, const ChartView& view,
                       const std::string& address);

// What the pointer at (x, y) of the chart points at: the time of the pixel
// column and each probe's values there, an outage or a stretch without
// measurement; nothing where nothing was measured.
// layout: as the chart was last drawn.
std::optional<std::string> ChartPointText(const ChartLayout& layout, const Series& series,
                                          const ChartView& view, int x, int y);

// The arithmetic of the Dauertest chart's view, without a canvas: which
// stretch of the timeline is in view, how scrolling, dragging and the wheel
// move it, where a time lies among the plot's pixel columns, and the steps
// of the value and time axes. The window draws with what it gives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Series.h"

// How much of the timeline the chart shows (catalogue::ChartSpanText names it).
enum class ChartSpan { OneMinute, TenMinutes, OneHour, Everything };
struct ChartSpanChoice {
    ChartSpan span;
    std::int64_t ms;  // 0: everything
};
inline constexpr std::array<ChartSpanChoice, 4> kChartSpans{{
    {ChartSpan::OneMinute, 60'000},
    {ChartSpan::TenMinutes, 600'000},
    {ChartSpan::OneHour, 3'600'000},
    {ChartSpan::Everything, 0},
}};
inline constexpr ChartSpan kDefaultChartSpan = ChartSpan::TenMinutes;
// The span's length in ms; 0 for everything.
std::int64_t SpanMs(ChartSpan span);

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

// How far the input moves a view of lengthMs, in ms for ScrollView. A drag
// from fromX to toX over a plot plotWidth pixels wide: the timeline follows
// the pointer, so dragging right shows earlier times.
std::int64_t DragScrollMs(std::int64_t lengthMs, int fromX, int toX, int plotWidth);
// The wheel, delta in eighths of a degree (120 a notch): a notch away from
// the user goes back by a tenth of the view.
std::int64_t WheelScrollMs(std::int64_t lengthMs, int delta);
// The keys: arrows a tenth of the view, page keys a whole view.
enum class ScrollStep { TenthBack, TenthOn, PageBack, PageOn };
std::int64_t KeyScrollMs(std::int64_t lengthMs, ScrollStep step);

// The timeline's stretch in view on the plot's pixel columns [left, left + width).
struct TimeScale {
    ChartRange range;
    int left = 0;
    int width = 1;
    // The column of a time, held to one column beyond either edge.
    int X(std::int64_t timeMs) const;
    // The time at a column's left edge.
    std::int64_t TimeAt(int x) const;
};

// Round trips upwards from 0 ms to a round top with a tick step of 1, 2 or 5
// times a power of ten, some four ticks high; decimals: as many as the step
// needs.
struct ValueScale {
    double top = 1;
    double step = 0.25;
    int decimals = 2;
    explicit ValueScale(double maxMs);
    // The pixel row of a round trip on a plot from row plotTop, height rows high.
    int Y(double ms, int plotTop, int height) const;
};

// A step for the time labels that leaves room for each (labelWidth pixels)
// on a plot width pixels wide.
std::int64_t TimeStep(std::int64_t lengthMs, int width, int labelWidth);
// The first tick at or after fromMs that falls on a whole step of the wall
// clock; wallOffsetMs: the wall clock minus the timeline there.
std::int64_t FirstTick(std::int64_t fromMs, std::int64_t wallOffsetMs, std::int64_t step);

/*
 * Works out the chart's view without a canvas. VisibleRange derives the shown stretch from the
 * series' last end and the chosen ChartView. The scroll functions read that stretch, then either
 * store a new right edge or reset it so the view follows the newest cycle again. The input helpers
 * turn drags, wheel turns and keys into millisecond offsets for ScrollView. TimeScale and
 * ValueScale map times to pixel columns and round trips to pixel rows, and TimeStep and FirstTick
 * place the time-axis labels on round wall-clock steps.
 */
#include "SeriesView.h"

#include <algorithm>
#include <cmath>

// Searches kChartSpans in order. A span missing from the table gets 0, so it is treated like
// Everything.
std::int64_t SpanMs(ChartSpan span) {
    for (const ChartSpanChoice& choice : kChartSpans)
        if (choice.span == span) return choice.ms;
    return 0;
}

ChartRange VisibleRange(const Series& series, const ChartView& view) {
    // A negative last end, as from a series with no cycles yet, counts as 0, so the range never
    // starts before the timeline.
    const std::int64_t last = std::max<std::int64_t>(series.LastEndMs(), 0);
    const std::int64_t length = SpanMs(view.span);
    // Everything runs from 0 to at least one interval, so Length stays above zero while the
    // interval does. An empty series at 1 s gives [0, 1000).
    if (length == 0) return {0, std::max<std::int64_t>(last, series.Interval().count())};
    // The end is held between length and max(last, length), so fromMs is never negative. A series
    // shorter than the span shows [0, length). For example, length 600000, last 200000 and no
    // endMs give end = clamp(200000, 600000, 600000) = 600000, so the view is [0, 600000).
    const std::int64_t end = std::clamp(view.endMs.value_or(last), length, std::max(last, length));
    return {end - length, end};
}

void ScrollView(ChartView& view, const Series& series, std::int64_t ms) {
    const std::int64_t length = SpanMs(view.span);
    if (length == 0) return;
    const std::int64_t last = series.LastEndMs();
    // The offset starts from the clamped end actually shown, not from a stored endMs that may lie
    // out of range.
    const std::int64_t end = VisibleRange(series, view).toMs + ms;
    // Reaching or passing the newest end resets endMs so the view follows the series again.
    // Otherwise the end is held at length or more, so the start stays at or after 0.
    if (end >= last)
        view.endMs.reset();
    else
        view.endMs = std::max(end, length);
}

void ScrollToStart(ChartView& view, const Series& series) {
    const std::int64_t length = SpanMs(view.span);
    // When the whole series fits in one span, following the newest end already shows the first
    // cycle, so no end is stored.
    if (length == 0 || series.LastEndMs() <= length)
        view.endMs.reset();
    else
        view.endMs = length;
}

void ScrollToEnd(ChartView& view) {
    view.endMs.reset();
}

std::int64_t DragScrollMs(std::int64_t lengthMs, int fromX, int toX, int plotWidth) {
    // The sign is flipped so that dragging right gives a negative offset, which moves back in
    // time. For example, a 600000 ms view and a 100 px drag on a 600 px plot give -100000. max(1,
    // plotWidth) keeps a zero width from dividing by zero.
    return -static_cast<std::int64_t>(toX - fromX) * lengthMs / std::max(1, plotWidth);
}

std::int64_t WheelScrollMs(std::int64_t lengthMs, int delta) {
    // 10 * 120 is ten notches. One notch forward (delta 120) on a 600000 ms view gives -60000, a
    // tenth of the view back.
    return -static_cast<std::int64_t>(delta) * lengthMs / (10 * 120);
}

std::int64_t KeyScrollMs(std::int64_t lengthMs, ScrollStep step) {
    switch (step) {
        case ScrollStep::TenthBack:
            return -lengthMs / 10;
        case ScrollStep::TenthOn:
            return lengthMs / 10;
        case ScrollStep::PageBack:
            return -lengthMs;
        case ScrollStep::PageOn:
            return lengthMs;
    }
    // This is reached only for a step value outside the four enumerators.
    return 0;
}

int TimeScale::X(std::int64_t timeMs) const {
    // Integer division truncates, and the clamp to [-1, width] keeps far-off times just beyond
    // either edge. For example, [0, 600000) on 600 columns puts 300000 at column left + 300.
    // range.Length() must not be 0.
    const std::int64_t offset = (timeMs - range.fromMs) * width / range.Length();
    return left + static_cast<int>(std::clamp<std::int64_t>(offset, -1, width));
}

std::int64_t TimeScale::TimeAt(int x) const {
    // This inverts X with a truncating division. width must not be 0.
    return range.fromMs + static_cast<std::int64_t>(x - left) * range.Length() / width;
}

// For example, maxMs 7 gives rough 1.75 and power 1. Factor 2 is the first with power * factor >=
// 1.75, so step is 2, top is ceil(3.5) * 2 = 8 and decimals is 0. A step of 0.1 would give
// decimals = 1.
ValueScale::ValueScale(double maxMs) {
    if (maxMs <= 0) maxMs = 1;
    const double rough = maxMs / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (power * factor >= rough) {
            step = power * factor;
            break;
        }
    // The 1e-9 keeps a quotient that is a whole number apart from rounding noise from raising the
    // top by a whole step.
    top = std::ceil(maxMs / step - 1e-9) * step;
    decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

int ValueScale::Y(double ms, int plotTop, int height) const {
    // The share is held to [0, 1] and counted up from the bottom row plotTop + height - 1. 0 ms
    // lands on that row and top lands on plotTop.
    const double share = std::clamp(ms / top, 0.0, 1.0);
    return plotTop + height - 1 - static_cast<int>(std::lround(share * (height - 1)));
}

std::int64_t TimeStep(std::int64_t lengthMs, int width, int labelWidth) {
    static constexpr std::int64_t kSteps[] = {
        1'000,     2'000,     5'000,      10'000,     15'000,     30'000,
        60'000,    120'000,   300'000,    600'000,    900'000,    1'800'000,
        3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000};
    // Each label is given twice its width. For example, width 600 and labelWidth 50 give room 6. A
    // 600000 ms view then skips the steps up to 60000 (10 labels) and takes 120000 (5 labels).
    const int room = std::max(1, width / std::max(1, labelWidth * 2));
    for (const std::int64_t step : kSteps)
        if (lengthMs / step <= room) return step;
    // For views longer than a day per label, the step is chosen so that lengthMs / step stays
    // within room.
    return lengthMs / room + 1;
}

std::int64_t FirstTick(std::int64_t fromMs, std::int64_t wallOffsetMs, std::int64_t step) {
    const std::int64_t firstWall = fromMs + wallOffsetMs;
    // This is a ceiling division on the wall clock, shifted back to the timeline. For example,
    // fromMs 1500, offset 0 and step 1000 give firstWall 1500 and a tick at 2000, while fromMs
    // 2000 stays at 2000.
    return (firstWall / step + (firstWall % step != 0 ? 1 : 0)) * step - wallOffsetMs;
}

// The chart's view arithmetic without a canvas: time to pixel columns and
// back, the value axis' round steps, the time labels' step and first tick,
// and how far dragging, the wheel and the keys move the view.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "SeriesCatalogue.h"
#include "SeriesView.h"
#include "series_samples.h"

namespace series_test {
namespace {

TEST(SeriesView, TimesLieOnThePlotsColumnsAndBack) {
    // A minute on 600 columns from x = 10: 100 ms a column.
    const TimeScale scale{{60'000, 120'000}, 10, 600};
    const struct {
        std::int64_t timeMs;
        int x;
    } cases[] = {
        {60'000, 10},   {60'099, 10},   {60'100, 11}, {90'000, 310},
        {119'999, 609}, {120'000, 610}, {0, 9},       {1'000'000, 610},  // held one beyond
    };
    for (const auto& c : cases) EXPECT_EQ(scale.X(c.timeMs), c.x) << c.timeMs;
    for (const int x : {10, 11, 310, 609}) EXPECT_EQ(scale.X(scale.TimeAt(x)), x) << x;
    EXPECT_EQ(scale.TimeAt(10), 60'000);
    EXPECT_EQ(scale.TimeAt(310), 90'000);
}

TEST(SeriesView, ValueAxisRisesInRoundSteps) {
    const struct {
        double maxMs;
        double top;
        double step;
        int decimals;
    } cases[] = {
        {0, 1, 0.5, 1},  // nothing answered yet
        {0.042, 0.06, 0.02, 2}, {1, 1, 0.5, 1},       {3.7, 4, 1, 0},
        {250, 300, 100, 0},     {1000, 1000, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxMs);
        const ValueScale scale(c.maxMs);
        EXPECT_DOUBLE_EQ(scale.top, c.top);
        EXPECT_DOUBLE_EQ(scale.step, c.step);
        EXPECT_EQ(scale.decimals, c.decimals);
        EXPECT_GE(scale.top, c.maxMs);
    }
    // Rows 100 to 300: 0 ms at the bottom, the top at the top, beyond held.
    const ValueScale scale(3.7);
    EXPECT_EQ(scale.Y(0, 100, 201), 300);
    EXPECT_EQ(scale.Y(2, 100, 201), 200);
    EXPECT_EQ(scale.Y(4, 100, 201), 100);
    EXPECT_EQ(scale.Y(9, 100, 201), 100);
    EXPECT_EQ(scale.Y(-1, 100, 201), 300);
}

TEST(SeriesView, TimeLabelsGetRoomAndFallOnTheWallClocksSteps) {
    const struct {
        std::int64_t lengthMs;
        int width;
        int labelWidth;
        std::int64_t step;
    } steps[] = {
        {60'000, 600, 50, 10'000},
        {600'000, 600, 50, 120'000},
        {3'600'000, 1000, 50, 600'000},
        {60'000, 20, 50, 60'000},
        {10LL * 86'400'000, 20, 50, 10LL * 86'400'000 + 1},  // past a day a step: one label
    };
    for (const auto& c : steps)
        EXPECT_EQ(TimeStep(c.lengthMs, c.width, c.labelWidth), c.step) << c.lengthMs;

    const struct {
        std::int64_t fromMs;
        std::int64_t wallOffsetMs;
        std::int64_t step;
        std::int64_t tick;
    } ticks[] = {
        {1500, 0, 1000, 2000},
        {2000, 0, 1000, 2000},
        {1500, 300, 1000, 1700},               // the wall clock 300 ms ahead of the timeline
        {0, 1'796'983'207'500, 10'000, 2500},  // a series begun at 10:00:07,5
    };
    for (const auto& c : ticks)
        EXPECT_EQ(FirstTick(c.fromMs, c.wallOffsetMs, c.step), c.tick) << c.fromMs;
}

TEST(SeriesView, InputMovesTheViewByItsShare) {
    const std::int64_t minute = 60'000;
    const struct {
        const char* name;
        std::int64_t ms;
        std::int64_t expected;
    } cases[] = {
        {"dragged right a tenth of the plot", DragScrollMs(minute, 100, 160, 600), -6000},
        {"dragged left", DragScrollMs(minute, 160, 100, 600), 6000},
        {"dragged on a plot of no width", DragScrollMs(minute, 0, 1, 0), -60'000},
        {"a wheel notch away", WheelScrollMs(minute, 120), -6000},
        {"a wheel notch towards", WheelScrollMs(minute, -120), 6000},
        {"half a notch", WheelScrollMs(minute, 60), -3000},
        {"left arrow", KeyScrollMs(minute, ScrollStep::TenthBack), -6000},
        {"right arrow", KeyScrollMs(minute, ScrollStep::TenthOn), 6000},
        {"page up", KeyScrollMs(minute, ScrollStep::PageBack), -60'000},
        {"page down", KeyScrollMs(minute, ScrollStep::PageOn), 60'000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ms, c.expected) << c.name;
}

// A drag back over an hour's series, then the keys, as the window applies them.
TEST(SeriesView, ScrollingStaysWithinTheSeries) {
    Series series;
    series.Begin(1'796'983'200'000, std::chrono::milliseconds(1000));
    for (int i = 0; i < 3600; ++i) series.Append(Cycle(series, i * 1000LL, true, true));
    ChartView view{ChartSpan::OneMinute, std::nullopt};
    EXPECT_EQ(SpanMs(view.span), 60'000);
    const std::int64_t length = VisibleRange(series, view).Length();
    ScrollView(view, series, DragScrollMs(length, 0, 300, 600));
    EXPECT_EQ(view.endMs, 3'599'010 - 30'000);
    ScrollView(view, series, KeyScrollMs(length, ScrollStep::PageOn));
    EXPECT_FALSE(view.endMs) << "at the newest end it follows the series again";
    for (int i = 0; i < 100; ++i)
        ScrollView(view, series, KeyScrollMs(length, ScrollStep::PageBack));
    EXPECT_EQ(VisibleRange(series, view).fromMs, 0);
    EXPECT_EQ(SpanMs(ChartSpan::Everything), 0);
}

TEST(SeriesView, SpansAreNamedInTheCatalogue) {
    std::string names;
    for (const ChartSpanChoice& choice : kChartSpans)
        names += std::string(catalogue::ChartSpanText(choice.span)) + ";";
    EXPECT_EQ(names, "1 min;10 min;1 h;alles;");
}

}  // namespace
}  // namespace series_test

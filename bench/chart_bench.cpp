// The Dauertest chart's drawing cost against the number of samples: a day
// at one cycle a second (86,400 samples) and one minute (60), each drawn
// onto a picture the size of a large chart, the whole series in view; then
// the day against a series of one sample per pixel column (both fill every
// column), and the day's last minute against the minute. Prints JSON:
// medians in ms and their ratios.
//   chart_bench [--runs N] [--width W] [--height H]
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "SeriesChart.h"
#include "bench_support.h"
#include "vcl.h"

namespace {

// A series of count cycles, one a second, with the round trips wandering
// and a loss now and then, so every part of the chart has work.
Series MakeSeries(int count) {
    Series series;
    series.Begin(1'796'983'200'000, std::chrono::milliseconds(1000));
    for (int i = 0; i < count; ++i) {
        CycleRecord cycle;
        Sample& sample = cycle.sample;
        sample.timeMs = i * 1000LL;
        const bool echo = i % 97 != 5;
        const bool controller = i % 131 != 7 && i % 131 != 8;
        sample.echo = echo ? EchoKey::Replied : EchoKey::TimedOut;
        sample.echoMs = echo ? 0.05f + static_cast<float>(i % 600) / 3000.0f : 0.0f;
        sample.controller = controller ? ControllerKey::Accepted : ControllerKey::NoReply;
        sample.controllerMs = controller ? 0.1f + static_cast<float>(i % 77) / 500.0f : 0.0f;
        sample.replyLength = controller ? 5 : 0;
        cycle.number = static_cast<std::uint64_t>(i) + 1;
        cycle.endMs = sample.timeMs + (echo && controller ? 1 : 1000);
        cycle.wallMs = series.StartWallMs() + sample.timeMs;
        series.Append(cycle);
    }
    return series;
}

Figures TimeDrawing(const Series& series, int runs, int width, int height,
                    ChartSpan span = ChartSpan::Everything) {
    TBitmap bitmap(width, height);
    const ChartView view{span, std::nullopt};
    for (int i = 0; i < 5; ++i)
        DrawSeriesChart(bitmap.Canvas(), {0, 0, width, height}, series, view);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const long long start = NowNs();
        DrawSeriesChart(bitmap.Canvas(), {0, 0, width, height}, series, view);
        times.push_back(MillisecondsSince(start));
    }
    return Summarise(times);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    TApplication::Instance().Initialize();
    const int runs = std::stoi(Option(argc, argv, "--runs", "200"));
    const int width = std::stoi(Option(argc, argv, "--width", "1000"));
    const int height = std::stoi(Option(argc, argv, "--height", "400"));
    const Series day = MakeSeries(86'400);
    const Series minute = MakeSeries(60);
    // One sample for each pixel column of the plot, or about.
    const Series columns = MakeSeries(width);
    const Figures large = TimeDrawing(day, runs, width, height);
    const Figures small = TimeDrawing(minute, runs, width, height);
    const Figures full = TimeDrawing(columns, runs, width, height);
    const Figures lastMinute = TimeDrawing(day, runs, width, height, ChartSpan::OneMinute);
    std::printf(
        "{\"width\": %d, \"height\": %d, \"runs\": %d, \"day_median_ms\": %.3f, "
        "\"minute_median_ms\": %.3f, \"ratio\": %.3f, \"columns_samples\": %d, "
        "\"columns_median_ms\": %.3f, \"day_vs_columns_ratio\": %.3f, "
        "\"day_last_minute_median_ms\": %.3f, \"last_minute_ratio\": %.3f}\n",
        width, height, runs, large.median, small.median, large.median / small.median, width,
        full.median, large.median / full.median, lastMinute.median,
        lastMinute.median / small.median);
    return 0;
}

// The Dauertest chart drawn by the system's canvas from known series: which
// stretch of the timeline is in view as the user scrolls, where losses,
// outages and stretches without measurement land, and what the pointer's
// hint says there.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "SeriesChart.h"
#include "device.h"
#include "series_samples.h"
#include "vcl.h"

namespace controller_test {
namespace {

using series_test::Cycle;

// 11.12.2026 10:00:00 UTC; the texts' times of day are local, so the tests
// compare only what does not depend on the zone.
constexpr std::int64_t kStartWallMs = 1'796'983'200'000;

// Builds a series of evenly spaced cycles starting at kStartWallMs, one each 1000 ms, with cycle i
// at i * 1000 ms and both of its probes answered. For example, 600 cycles put the last one at 599
// 000 ms.
Series EvenSeries(int cycles) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    for (int i = 0; i < cycles; ++i) series.Append(Cycle(series, i * 1000LL, true, true));
    return series;
}

// ---- The view --------------------------------------------------------------------

struct ScrollCase {
    // Shown by PrintTo and used as the test's name suffix.
    const char* name;
    int cycles;  // one a second, all answered (the last ends 10 ms after it starts)
    ChartSpan span;
    std::optional<std::int64_t> endMs;  // where the view was
    // Picks which scroll call runs before the checks; None leaves the view as it was built.
    enum { None, By, Start, End } action;
    // Read only when the action is By; negative values scroll back toward the first cycle.
    std::int64_t byMs;
    // An empty value means the view is expected to follow the newest cycle, not stay at a fixed
    // end.
    std::optional<std::int64_t> expectedEndMs;
    // Only fromMs and toMs are compared.
    ChartRange expectedRange;
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const ScrollCase& c, std::ostream* out) {
    *out << c.name;
}

class ChartViewScrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ChartViewScrolling, StaysWithinTheSeriesAndFollowsItAtTheNewestEnd) {
    // Each case checks two things: the end the view is left at, and the range it then shows.
    const ScrollCase& c = GetParam();
    const Series series = EvenSeries(c.cycles);
    // An empty end means the view follows the newest cycle.
    ChartView view{c.span, c.endMs};
    switch (c.action) {
        case ScrollCase::None:
            break;
        case ScrollCase::By:
            // For example, BackPastTheStartStopsThere starts at 100 000 and scrolls by -600 000.
            // That stops at 60 000, one span after the first cycle. ForwardToTheNewestFollowsAgain
            // adds 499 010 to 100 000 and reaches the newest end at 599 010, so the view follows
            // again.
            ScrollView(view, series, c.byMs);
            break;
        case ScrollCase::Start:
            // With an hour of data in a one-minute span, the start puts the end at 60 000. A
            // ten-minute span already covers all 600 cycles, so the view keeps following.
            ScrollToStart(view, series);
            break;
        case ScrollCase::End:
            // Takes no series: going to the end only returns the view to following the newest
            // cycle.
            ScrollToEnd(view);
            break;
    }
    // The end is checked before the range is derived from it, so a wrong range can be told apart
    // from a wrong end.
    EXPECT_EQ(view.endMs, c.expectedEndMs);
    // For example, 600 cycles shown in one minute give 539 010 to 599 010. With no cycles, the
    // range is the span itself, 0 to 3 600 000.
    const ChartRange range = VisibleRange(series, view);
    EXPECT_EQ(range.fromMs, c.expectedRange.fromMs);
    EXPECT_EQ(range.toMs, c.expectedRange.toMs);
}

// 600 cycles: the last starts at 599 000 ms and ends at 599 010 ms.
INSTANTIATE_TEST_SUITE_P(Cases, ChartViewScrolling,
                         ::testing::Values(ScrollCase{"FollowsTheNewest",
                                                      600,
                                                      ChartSpan::OneMinute,
                                                      std::nullopt,
                                                      ScrollCase::None,
                                                      0,
                                                      std::nullopt,
                                                      {539'010, 599'010}},
                                           ScrollCase{"BackByHalfAMinute",
                                                      600,
                                                      ChartSpan::OneMinute,
                                                      std::nullopt,
                                                      ScrollCase::By,
                                                      -30'000,
                                                      569'010,
                                                      {509'010, 569'010}},
                                           ScrollCase{"BackPastTheStartStopsThere",
                                                      600,
                                                      ChartSpan::OneMinute,
                                                      100'000,
                                                      ScrollCase::By,
                                                      -600'000,
                                                      60'000,
                                                      {0, 60'000}},
                                           ScrollCase{"ForwardToTheNewestFollowsAgain",
                                                      600,
                                                      ChartSpan::OneMinute,
                                                      100'000,
                                                      ScrollCase::By,
                                                      499'010,
                                                      std::nullopt,
                                                      {539'010, 599'010}},
                                           ScrollCase{"HomeGoesToTheFirstCycle",
                                                      600,
                                                      ChartSpan::TenMinutes,
                                                      std::nullopt,
                                                      ScrollCase::Start,
                                                      0,
                                                      std::nullopt,
                                                      {0, 600'000}},
                                           ScrollCase{"HomeWithAnHourOfDataInAMinute",
                                                      3600,
                                                      ChartSpan::OneMinute,
                                                      std::nullopt,
                                                      ScrollCase::Start,
                                                      0,
                                                      60'000,
                                                      {0, 60'000}},
                                           ScrollCase{"EndFollowsAgain",
                                                      3600,
                                                      ChartSpan::OneMinute,
                                                      120'000,
                                                      ScrollCase::End,
                                                      0,
                                                      std::nullopt,
                                                      {3'539'010, 3'599'010}},
                                           ScrollCase{"EverythingDoesNotScroll",
                                                      600,
                                                      ChartSpan::Everything,
                                                      std::nullopt,
                                                      ScrollCase::By,
                                                      -60'000,
                                                      std::nullopt,
                                                      {0, 599'010}},
                                           ScrollCase{"FewerCyclesThanTheSpanFillFromTheLeft",
                                                      10,
                                                      ChartSpan::OneMinute,
                                                      std::nullopt,
                                                      ScrollCase::By,
                                                      -10'000,
                                                      std::nullopt,
                                                      {0, 60'000}},
                                           ScrollCase{"NoCyclesYet",
                                                      0,
                                                      ChartSpan::OneHour,
                                                      std::nullopt,
                                                      ScrollCase::None,
                                                      0,
                                                      std::nullopt,
                                                      {0, 3'600'000}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The picture -------------------------------------------------------------------

bool Reddish(TColor colour) {
    // Accepts a band of channel values rather than one exact colour, so any shade within the three
    // bounds counts as red.
    return RedOf(colour) > 170 && GreenOf(colour) < 110 && BlueOf(colour) < 110;
}

// A series drawn on a bitmap, and where its times and rows lie there.
class ChartPicture : public ::testing::Test {
  protected:
    // Draws onto a fresh 1000×400 bitmap, then lays the chart out again with the same canvas and
    // area. This lets the tests find rows and plot positions in the picture. The third argument
    // asks for the extra row when there are more than two probes.
    void Draw() {
        bitmap_ = std::make_unique<TBitmap>(1000, 400);
        area_ = {0, 0, 1000, 400};
        DrawSeriesChart(bitmap_->Canvas(), area_, series_, view_);
        layout_ = LayoutChart(bitmap_->Canvas(), area_, ChartProbes(series_).size() > 2);
    }
    // Maps a time to a bitmap column inside the plot: Left + (time − from) × width / length,
    // truncated by integer division. For example, with a range of 0 to 60 000 and a plot 600
    // pixels wide, 30 000 ms lands 300 pixels right of Left.
    int X(std::int64_t timeMs) const {
        const ChartRange range = VisibleRange(series_, view_);
        return layout_.plot.Left +
               static_cast<int>((timeMs - range.fromMs) * layout_.plot.Width / range.Length());
    }
    // Whether a reddish pixel lies in the columns [x, x + width) of a row.
    bool RedIn(const TRect& row, int x, int width) const {
        // Scans columns [x, x + width) and the row's pixel lines [Top, Bottom()). Callers pass
        // X(t) − 1 and 4, a four-column strip around the time.
        for (int column = x; column < x + width; ++column)
            for (int y = row.Top; y < row.Bottom(); ++y)
                if (Reddish(bitmap_->Pixel(column, y))) return true;
        // The scan stops at the first reddish pixel, so false means none at all in the strip.
        return false;
    }

    // Filled by each fixture's SetUp before Draw is called.
    Series series_;
    // The Everything span with no end puts the whole series in view, so X needs no scrolling.
    ChartView view_{ChartSpan::Everything, std::nullopt};
    // Stays empty until Draw runs.
    std::unique_ptr<TBitmap> bitmap_;
    TRect area_;
    ChartLayout layout_;
};

// Echo lost in cycles 10 to 12 (an outage of 3 s) and in cycle 30 alone;
// then a pause of a minute and twenty cycles more, all answered.
class DrawnChart : public ChartPicture {
  protected:
    // Writes 40 cycles one second apart, with the echo lost in cycles 10 to 12 and in cycle 30,
    // while the controller answers each with 2.0 ms.
    void SetUp() override {
        SKIP_WITHOUT_WINDOWS();
        series_.Begin(kStartWallMs, std::chrono::milliseconds(1000));
        for (int i = 0; i < 40; ++i) {
            const bool echo = !(i >= 10 && i <= 12) && i != 30;
            series_.Append(Cycle(series_, i * 1000LL, echo, true, 1.0f, 2.0f));
        }
        // The second block starts at 100 000 ms. Its first cycle is marked Gap::Pause, so the
        // stretch after the first block's last cycle at 39 000 ms counts as without measurement.
        for (int i = 0; i < 20; ++i)
            series_.Append(Cycle(series_, 100'000 + i * 1000LL, true, true, 1.0f, 2.0f,
                                 i == 0 ? Gap::Pause : Gap::None));
        // Drawn only once the series is complete; every test reads this one picture.
        Draw();
    }
};

TEST_F(DrawnChart, LossesAreRedOnTheirProbesRowAndOutagesAndGapsAreShaded) {
    // Converted to RGB so it compares with the bitmap's pixel values.
    const TColor ground = ColorToRGB(clWindow);
    // The single loss at 30 s: red on the echo's row only.
    EXPECT_TRUE(RedIn(layout_.echoRow, X(30'000) - 1, 4));
    // The controller answered at 30 s, so its row stays free of red there.
    EXPECT_FALSE(RedIn(layout_.controllerRow, X(30'000) - 1, 4));
    // No loss, no mark.
    EXPECT_FALSE(RedIn(layout_.echoRow, X(20'000) - 1, 4));

    // The outage's span is shaded in the plot, the single loss's is not.
    const int top = layout_.plot.Bottom() - 3;  // below the lines, above the axis
    // 11 500 lies inside the outage of cycles 10 to 12.
    EXPECT_NE(bitmap_->Pixel(X(11'500), top), ground) << "the outage is not shaded";
    EXPECT_EQ(bitmap_->Pixel(X(30'500), top), ground) << "a single loss is shaded as an outage";

    // The pause: grey, neither ground nor the outage's shade.
    const TColor gap = bitmap_->Pixel(X(70'000), top);
    // 70 000 lies inside the pause between 39 000 and 100 000.
    EXPECT_NE(gap, ground);
    EXPECT_NE(gap, bitmap_->Pixel(X(11'500), top));
    // Channels within 8 of each other are taken as a grey.
    EXPECT_NEAR(RedOf(gap), GreenOf(gap), 8);
    EXPECT_NEAR(GreenOf(gap), BlueOf(gap), 8);
}

TEST_F(DrawnChart, HintNamesTheValuesTheOutageAndTheGapUnderThePointer) {
    // Points at the plot's vertical middle, so each hint is chosen by the column alone.
    const int y = layout_.plot.Top + layout_.plot.Height / 2;
    const auto hintAt = [&](std::int64_t timeMs) {
        // A missing hint becomes "(keiner)", which contains none of the searched texts, so the
        // checks fail with it printed.
        return ChartPointText(layout_, series_, view_, X(timeMs), y).value_or("(keiner)");
    };
    const std::string single = hintAt(30'000);
    EXPECT_NE(single.find("Echo: verloren"), std::string::npos) << single;
    // The 2.0f controller value is written with a decimal comma.
    EXPECT_NE(single.find("Controller: 2,000 ms"), std::string::npos) << single;
    EXPECT_EQ(single.find("Ausfall"), std::string::npos) << single;

    const std::string outage = hintAt(11'000);
    EXPECT_NE(outage.find("Echo: Ausfall "), std::string::npos) << outage;
    // Cycles 10, 11 and 12 were lost, giving three seconds.
    EXPECT_NE(outage.find("(3 s)"), std::string::npos) << outage;

    EXPECT_NE(hintAt(70'000).find("keine Messung: Pause"), std::string::npos) << hintAt(70'000);
    // ChartPointText gives no value for a column left of the plot.
    EXPECT_FALSE(ChartPointText(layout_, series_, view_, layout_.plot.Left - 5, y))
        << "left of the plot";
}

// Behind a gateway: the link went down at 10 s and came back at 13 s, and
// all three probes were lost meanwhile. The gateway gets a row of its own,
// the link's down time is shaded on "PC/Netz", and the outage's hint names
// its cause beside the event's.
class DrawnWayChart : public ChartPicture {
  protected:
    // Builds a path snapshot with a gateway, a reachable neighbour and a link that is up. The
    // "down" copy differs only in its carrier.
    void SetUp() override {
        SKIP_WITHOUT_WINDOWS();
        series_.Begin(kStartWallMs, std::chrono::milliseconds(1000));
        os::PathSnapshot up;
        up.route = os::RouteOutcome::Found;
        up.interfaceIndex = 2;
        up.interfaceName = "eth0";
        up.gateway = 0x0100A8C0;  // 192.168.0.1
        up.linkKnown = up.up = up.carrier = true;
        up.neighbour = os::NeighbourState::Reachable;
        up.mac = std::array<std::uint8_t, 6>{0x00, 0x30, 0xDE, 0x01, 0x02, 0x03};
        os::PathSnapshot down = up;
        down.carrier = false;
        // Thirty cycles; in cycles 10 to 12 the echo, the controller and the gateway all go
        // unanswered.
        for (int i = 0; i < 30; ++i) {
            const bool answered = i < 10 || i > 12;
            CycleRecord cycle = Cycle(series_, i * 1000LL, answered, answered);
            cycle.sample.gateway = answered ? EchoKey::Replied : EchoKey::TimedOut;
            cycle.sample.gatewayMs = answered ? 0.5f : 0.0f;
            series_.Append(cycle);
            // Each path observation comes 5 ms after its cycle. The carrier is lost for cycles 10
            // to 12, so it drops at 10 005 ms and returns at 13 005 ms.
            series_.ObservePath(i >= 10 && i < 13 ? down : up, i * 1000LL + 5, 0x3200A8C0);
        }
        Draw();
    }
};

TEST_F(DrawnWayChart, GatewayRowEventTicksAndTheCauseInTheHint) {
    // A third probe, the gateway, is what gives the layout its gateway row.
    ASSERT_EQ(ChartProbes(series_).size(), 3u);
    EXPECT_GT(layout_.gatewayRow.Height, 0);
    // 11 000 lies within the gateway's three lost cycles.
    EXPECT_TRUE(RedIn(layout_.gatewayRow, X(11'000) - 1, 4)) << "the gateway's loss";
    EXPECT_FALSE(RedIn(layout_.gatewayRow, X(20'000) - 1, 4));
    // The ticks of "Verbindung getrennt" and "wieder da", in the loss colour
    // for the one that may explain an outage.
    EXPECT_TRUE(RedIn(layout_.eventRow, X(10'005) - 1, 4));
    // No path change happened near 20 s, so no tick is drawn there.
    EXPECT_FALSE(RedIn(layout_.eventRow, X(20'000) - 1, 4));

    // Points into the event row, so the hint includes the event under the pointer.
    const int y = layout_.eventRow.Top + layout_.eventRow.Height / 2;
    // Asks at 10 005 ms, the moment the carrier loss was observed.
    const std::string atDown =
        ChartPointText(layout_, series_, view_, X(10'005), y).value_or("(keiner)");
    EXPECT_NE(atDown.find("eth0: Verbindung getrennt"), std::string::npos) << atDown;
    EXPECT_NE(atDown.find("Die Verbindung dieses PCs (eth0) war getrennt."), std::string::npos)
        << atDown;
    EXPECT_NE(atDown.find("Gateway: Ausfall"), std::string::npos) << atDown;
}

}  // namespace
}  // namespace controller_test

/*
 * Paints a recorded series of round trips onto a canvas and tells what lies under the pointer.
 * DrawSeriesChart lays out a plot with a row for each probe and an event row below it. It asks the
 * series for one column per plot pixel over the visible range and scales the values to the largest
 * answered round trip. It then draws in layers: legend, shaded gaps and outages, axes, span
 * labels, every probe's spread bands, then each probe's losses, line and markers, and finally the
 * event ticks. ChartPointText maps a pixel back to time through the same layout and view, so the
 * two must be given matching arguments.
 */
#include "SeriesChart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "OutageCause.h"
#include "SeriesCatalogue.h"

namespace {

// ---- Colours ------------------------------------------------------------------

TColor Blend(TColor colour, TColor ground, double share) {
    // Each channel is share parts colour and the rest ground. For example, red (220,0,0) at 0.2
    // over white gives (248,204,204).
    const auto mix = [share](int a, int b) {
        return static_cast<int>(std::lround(a * share + b * (1.0 - share)));
    };
    return RGBColor(mix(RedOf(colour), RedOf(ground)), mix(GreenOf(colour), GreenOf(ground)),
                    mix(BlueOf(colour), BlueOf(ground)));
}

// The chart's colours from the user's scheme: on a dark ground the series
// get lighter shades, so they stand out as much as on a light one.
struct ChartColours {
    TColor ground;
    TColor text;
    TColor grid;
    TColor echo;
    TColor controller;
    TColor gateway;
    TColor loss;
    TColor outage;
    TColor gap;

    ChartColours() {
        // The window colours are turned into plain RGB, so RedOf, GreenOf and BlueOf work even on
        // system colour constants.
        ground = ColorToRGB(clWindow);
        text = ColorToRGB(clWindowText);
        // Weighted brightness from 0 to 255. White gives 255, and a ground of (30,30,30) gives 30,
        // which counts as dark.
        const int brightness =
            (RedOf(ground) * 299 + GreenOf(ground) * 587 + BlueOf(ground) * 114) / 1000;
        const bool dark = brightness < 128;
        // The grid is 18 % text over ground, a faint line in either scheme.
        grid = Blend(text, ground, 0.18);
        echo = dark ? RGBColor(110, 170, 255) : RGBColor(0, 90, 200);
        controller = dark ? RGBColor(255, 170, 60) : RGBColor(205, 95, 0);
        gateway = dark ? RGBColor(120, 210, 120) : RGBColor(0, 130, 60);
        loss = dark ? RGBColor(255, 90, 90) : RGBColor(220, 0, 0);
        // Outage shading is only 20 % of the loss colour, so the full-strength loss marks stay
        // visible on top of it.
        outage = Blend(loss, ground, 0.2);
        gap = Blend(RGBColor(128, 128, 128), ground, 0.3);
    }
    // Any probe other than Echo and Controller gets the gateway colour.
    TColor Of(Probe probe) const {
        return probe == Probe::Echo ? echo : probe == Probe::Controller ? controller : gateway;
    }
};

// Each probe's look beyond its colour, so the chart reads without colour.
TPenStyle LineOf(Probe probe) {
    // Three-way choice. DrawProbe tests for psDash to draw its own dashes.
    return probe == Probe::Echo         ? TPenStyle::psSolid
           : probe == Probe::Controller ? TPenStyle::psDash
                                        : TPenStyle::psDot;
}
TMarkerShape MarkerOf(Probe probe) {
    return probe == Probe::Echo         ? TMarkerShape::msCircle
           : probe == Probe::Controller ? TMarkerShape::msSquare
                                        : TMarkerShape::msTriangle;
}

// Changes that may explain an outage are marked in the loss colour.
bool Troubling(PathEventKind kind) {
    // LinkUp and all other kinds count as plain ticks.
    switch (kind) {
        case PathEventKind::LinkDown:
        case PathEventKind::AddressRemoved:
        case PathEventKind::RouteLost:
        case PathEventKind::NeighbourLost:
        case PathEventKind::MacChanged:
            return true;
        default:
            return false;
    }
}

// The stretches of the timeline the route's link was down: from each
// LinkDown to the next LinkUp, or to the series' end while it lasts.
std::vector<std::pair<std::int64_t, std::int64_t>> LinkDownSpans(const Series& series) {
    // Only the first LinkDown opens a span. A repeated LinkDown before a LinkUp is ignored, and so
    // is a LinkUp with no open span.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::optional<std::int64_t> downSince;
    for (const PathEvent& event : series.Path().Events()) {
        if (event.kind == PathEventKind::LinkDown && !downSince) downSince = event.timeMs;
        if (event.kind == PathEventKind::LinkUp && downSince) {
            spans.emplace_back(*downSince, event.timeMs);
            downSince.reset();
        }
    }
    // A span still open runs to the series' last end. The max keeps it from ending before it
    // starts when that end is earlier than the LinkDown.
    if (downSince) spans.emplace_back(*downSince, std::max(*downSince, series.LastEndMs()));
    return spans;
}

constexpr const char* kEventRowName = "PC/Netz";

// ---- Scales ---------------------------------------------------------------------

// The round trips' scale on the plot's rows.
struct ValueAxis {
    ValueScale scale;
    TRect plot;
    // Maps a round trip in milliseconds to a row inside the plot's vertical extent.
    int Y(double ms) const { return scale.Y(ms, plot.Top, plot.Height); }
};

std::string TimeLabel(const Series& series, std::int64_t timeMs, bool withDate) {
    // Labels use the wall time the series gives for timeMs, not the series' own time.
    const std::int64_t wall = series.WallMsAt(timeMs);
    return withDate ? catalogue::ShortDateTimeText(wall) : catalogue::ClockTimeText(wall);
}

void TextCentred(TCanvas& canvas, int x, int y, const std::string& text) {
    // Centres the text on x using its measured width.
    canvas.TextOut(x - canvas.TextWidth(text) / 2, y, text);
}

std::vector<Outage> OutagesOf(const Series& series, Probe probe) {
    // The ended outages come first, then the one still running, if any.
    std::vector<Outage> outages(series.EndedOutages(probe).begin(),
                                series.EndedOutages(probe).end());
    if (const std::optional<Outage> current = series.Stats(probe).current)
        outages.push_back(*current);
    return outages;
}

// ---- Parts of the chart ----------------------------------------------------------

void DrawLegend(TCanvas& canvas, const TRect& area, const ChartColours& colours,
                const std::vector<Probe>& probes) {
    // The legend runs left to right on one line at the area's top: each probe's line sample with
    // its marker and name, then three colour keys, then the event row's tick.
    const int height = canvas.TextHeight("Ag");
    const int middle = area.Top + height / 2;
    const int sample = canvas.Scale(24);
    const int gap = canvas.Scale(6);
    int x = area.Left;
    for (const Probe probe : probes) {
        canvas.SetPen(colours.Of(probe), canvas.Scale(2), LineOf(probe));
        canvas.Line(x, middle, x + sample, middle);
        canvas.Marker(MarkerOf(probe), x + sample / 2, middle, canvas.Scale(7), colours.Of(probe));
        x += sample + gap;
        canvas.TextOut(x, area.Top, catalogue::ProbeName(probe));
        x += canvas.TextWidth(catalogue::ProbeName(probe)) + 2 * gap;
    }
    // Key boxes are four pixels shorter than the text height, but never smaller than 4.
    const int box = std::max(4, height - 4);
    const struct {
        TColor colour;
        const char* text;
    } keys[] = {
        {colours.loss, "verloren"}, {colours.outage, "Ausfall"}, {colours.gap, "keine Messung"}};
    for (const auto& key : keys) {
        // The loss key is a thin bar like the loss marks in the rows, and the other keys are
        // squares.
        const int width = key.colour == colours.loss ? canvas.Scale(3) : box;
        canvas.FillRect({x, middle - box / 2, width, box}, key.colour);
        x += width + gap;
        canvas.TextOut(x, area.Top, key.text);
        x += canvas.TextWidth(key.text) + 2 * gap;
    }
    // The event row's tick.
    canvas.FillRect({x, middle - box / 2, std::max(1, canvas.Scale(1)), box}, colours.text);
    x += canvas.Scale(1) + gap;
    const std::string eventKey = std::string(kEventRowName) + ": Ereignis";
    canvas.TextOut(x, area.Top, eventKey);
}

// Adds the columns [left, right) of a band to rects, joined with the last
// one where they touch: many short outages side by side cost one fill.
void AddSpan(std::vector<TRect>& rects, int left, int right, const TRect& band) {
    // Merges only within the same band (same Top) and when the new span starts at or before the
    // last one's right edge, which assumes spans arrive left to right. For example, a last span
    // [10,15) and a new [14,20) become [10,20).
    if (!rects.empty() && rects.back().Top == band.Top && left <= rects.back().Right()) {
        TRect& last = rects.back();
        last.Width = std::max(last.Right(), right) - last.Left;
        return;
    }
    rects.push_back({left, band.Top, right - left, band.Height});
}

// The shaded spans, and their labels once the grid is drawn over them.
void DrawShadedSpans(TCanvas& canvas, const Series& series, const TimeScale& time,
                     const ChartLayout& layout, const ChartColours& colours, bool labels) {
    // Called twice. With labels false it fills before the axes, so the grid lies over the shading.
    // With labels true it only writes the texts, after the grid.
    const ChartRange& range = time.range;
    const TRect& plot = layout.plot;
    const int textHeight = canvas.TextHeight("0");
    // Narrower spans than the shortest label are not measured at all.
    const int shortestLabel = canvas.TextWidth("0 s") + 4;
    const std::string gapText = "keine Messung";
    const int gapTextWidth = canvas.TextWidth(gapText) + 4;
    std::vector<TRect> gaps;
    for (const GapRecord& gap : series.Gaps()) {
        // Gaps entirely outside the visible range are skipped.
        if (gap.toMs <= range.fromMs || gap.fromMs >= range.toMs) continue;
        const int left = std::max(plot.Left, time.X(gap.fromMs));
        // Each gap is at least one pixel wide and clipped to the plot.
        const int right = std::min(plot.Right(), std::max(time.X(gap.toMs), left + 1));
        AddSpan(gaps, left, right, plot);
        if (labels && gapTextWidth <= right - left)
            TextCentred(canvas, (left + right) / 2, plot.Top + plot.Height / 2 - textHeight / 2,
                        gapText);
    }
    // All gaps are filled in one call.
    if (!labels) canvas.FillRects(gaps, colours.gap);

    std::vector<TRect> outages;
    const std::vector<Probe> probes = ChartProbes(series);
    // Each outage shades the whole plot height and also its probe's row. Row spans are gathered
    // apart from the plot spans because AddSpan only merges with the last rectangle.
    for (const Probe probe : probes) {
        const TRect& row = layout.RowOf(probe);
        std::vector<TRect> rowSpans;
        for (const Outage& outage : OutagesOf(series, probe)) {
            if (outage.endMs <= range.fromMs || outage.startMs >= range.toMs) continue;
            const int left = std::max(plot.Left, time.X(outage.startMs));
            // An outage is at least Scale(2) wide, so a very short one stays visible.
            const int right =
                std::min(plot.Right(), std::max(time.X(outage.endMs), left + canvas.Scale(2)));
            if (!labels) {
                AddSpan(outages, left, right, plot);
                AddSpan(rowSpans, left, right, row);
                continue;
            }
            // Spans narrower than the shortest possible label get no text.
            if (right - left < shortestLabel) continue;
            // The duration where it fits, the probe's name too where there is room.
            const std::string duration = catalogue::DurationText(outage.DurationMs());
            const std::string named = std::string(catalogue::ProbeName(probe)) + " " + duration;
            // The probe's name with the duration is used when it fits. Otherwise the duration
            // alone is used, and if even that does not fit nothing is written.
            const std::string& label =
                canvas.TextWidth(named) + 4 <= right - left ? named : duration;
            if (canvas.TextWidth(label) + 4 <= right - left) {
                // Each probe's labels sit on their own text line, offset by the probe's enum
                // value, so overlapping outages of different probes do not overprint.
                const int y = plot.Top + 2 + static_cast<int>(probe) * textHeight;
                canvas.SetFontColor(colours.loss);
                TextCentred(canvas, (left + right) / 2, y, label);
                canvas.SetFontColor(colours.text);
            }
        }
        outages.insert(outages.end(), rowSpans.begin(), rowSpans.end());
    }
    if (!labels) {
        canvas.FillRects(outages, colours.outage);
        // The link's down time on the event row.
        std::vector<TRect> down;
        for (const auto& [from, to] : LinkDownSpans(series)) {
            // A span only leaves the view if it ends before the range starts or starts at or after
            // its end.
            if (to < range.fromMs || from >= range.toMs) continue;
            const int left = std::max(plot.Left, time.X(from));
            const int right = std::min(plot.Right(), std::max(time.X(to), left + 1));
            AddSpan(down, left, right, layout.eventRow);
        }
        canvas.FillRects(down, colours.outage);
    }
}

// A tick on the event row for each change in view; the troubling ones in
// the loss colour.
void DrawEvents(TCanvas& canvas, const Series& series, const TimeScale& time,
                const ChartLayout& layout, const ChartColours& colours) {
    const TRect& row = layout.eventRow;
    const int width = std::max(1, canvas.Scale(2));
    std::vector<TRect> plain;
    std::vector<TRect> troubling;
    for (const PathEvent& event : series.Path().Events()) {
        // The range is half-open: an event exactly at its end is not drawn.
        if (event.timeMs < time.range.fromMs || event.timeMs >= time.range.toMs) continue;
        const int x = time.X(event.timeMs);
        // Ticks leave a pixel at the row's top and two at its bottom, and are never less than one
        // pixel high.
        AddSpan(Troubling(event.kind) ? troubling : plain, x, x + width,
                {x, row.Top + 1, width, std::max(1, row.Height - 3)});
    }
    canvas.FillRects(plain, colours.text);
    canvas.FillRects(troubling, colours.loss);
}

void DrawAxes(TCanvas& canvas, const Series& series, const TimeScale& time, const ValueAxis& values,
              const ChartLayout& layout, const ChartColours& colours) {
    const TRect& plot = layout.plot;
    const int textHeight = canvas.TextHeight("0");
    const int pad = canvas.Scale(4);

    // The round trips: grid lines and their values.
    for (int tick = 0;; ++tick) {
        // Ticks step up until just past the scale's top. The half-step slack keeps a top that
        // lands on a step, despite rounding, from losing its line. With step 20 and top 100, ticks
        // run from 0 to 100.
        const double ms = tick * values.scale.step;
        if (ms > values.scale.top + values.scale.step / 2) break;
        const int y = values.Y(ms);
        canvas.SetPen(colours.grid);
        // Tick 0 gets its value written but no grid line.
        if (tick > 0) canvas.Line(plot.Left, y, plot.Right() - 1, y);
        const std::string text = catalogue::DecimalText(ms, values.scale.decimals);
        canvas.TextOut(plot.Left - pad - canvas.TextWidth(text), y - textHeight / 2, text);
    }
    // The unit sits above the column of values.
    canvas.TextOut(plot.Left - pad - canvas.TextWidth("ms"), plot.Top - textHeight - pad / 2, "ms");

    // The times of day under the rows.
    const ChartRange& range = time.range;
    // Time labels carry the date once the visible range is longer than a day.
    const bool withDate = range.Length() > 24LL * 3600 * 1000;
    // The width of the first label is measured so that TimeStep can space the ticks far enough
    // apart for their labels.
    const int labelWidth = canvas.TextWidth(TimeLabel(series, range.fromMs, withDate));
    const std::int64_t step = TimeStep(range.Length(), plot.Width, labelWidth);
    // FirstTick is given the offset between wall time and series time, so ticks are placed in
    // wall-clock terms.
    std::int64_t tick = FirstTick(range.fromMs, series.WallMsAt(range.fromMs) - range.fromMs, step);
    const int labelTop = layout.eventRow.Bottom() + pad;
    for (; tick < range.toMs; tick += step) {
        const int x = time.X(tick);
        canvas.SetPen(colours.grid);
        // Time grid lines run through the plot and the rows down to the event row's bottom.
        canvas.Line(x, plot.Top, x, layout.eventRow.Bottom());
        const std::string text = TimeLabel(series, tick, withDate);
        // Labels are kept from running past the plot's right edge and may start at most pad left
        // of it.
        const int left = std::clamp(x - canvas.TextWidth(text) / 2, plot.Left - pad,
                                    plot.Right() - canvas.TextWidth(text));
        canvas.TextOut(left, labelTop, text);
    }

    // The frame lies one pixel outside the plot on every side.
    canvas.FrameRect({plot.Left - 1, plot.Top - 1, plot.Width + 2, plot.Height + 2}, colours.text);
    // Each probe's row, then the event row, gets a bottom line and its name right-aligned to the
    // left of the plot.
    std::vector<std::pair<const TRect*, const char*>> rows;
    for (const Probe probe : ChartProbes(series))
        rows.emplace_back(&layout.RowOf(probe), catalogue::ProbeName(probe));
    rows.emplace_back(&layout.eventRow, kEventRowName);
    for (const auto& [row, name] : rows) {
        canvas.SetPen(colours.grid);
        canvas.Line(row->Left, row->Bottom() - 1, row->Right() - 1, row->Bottom() - 1);
        canvas.TextOut(row->Left - pad - canvas.TextWidth(name),
                       row->Top + (row->Height - textHeight) / 2, name);
    }
}

// Each column's spread (bands), or the losses, the line and its markers: all
// bands go first, so no probe's spread hides the other's line. Each kind of
// mark goes to the canvas in one call, so the cost follows the columns.
void DrawProbe(TCanvas& canvas, Probe probe, const std::vector<ChartColumn>& columns,
               const ValueAxis& values, const ChartLayout& layout, const ChartColours& colours,
               bool bands) {
    const TRect& plot = layout.plot;
    const TRect& row = layout.RowOf(probe);
    const TColor colour = colours.Of(probe);
    const int markerSize = canvas.Scale(7);
    const int markerSpacing = canvas.Scale(12);
    const int lossWidth = std::max(1, canvas.Scale(2));

    std::vector<TRect> spreads;
    std::vector<TRect> losses;
    // Starts with one empty polyline. breakLine opens a new one only when the current one has
    // points, so several breaks in a row leave no empty polylines behind.
    std::vector<std::vector<TPoint>> lines(1);
    std::vector<TPoint> markers;
    // Set so that the first answered column always gets a marker.
    int lastMarker = plot.Left - markerSpacing;
    const auto breakLine = [&] {
        if (!lines.back().empty()) lines.emplace_back();
    };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ChartColumn& column = columns[c];
        const ProbeColumn& probeColumn = column[probe];
        // One column per pixel: column c is drawn at plot.Left + c.
        const int x = plot.Left + static_cast<int>(c);
        if (bands) {
            // As rectangles (toolkits fill those faster than lines), one for
            // neighbouring columns of the same spread.
            if (probeColumn.answered > 0 && probeColumn.minMs != probeColumn.maxMs) {
                const int high = values.Y(probeColumn.maxMs);
                const int height = values.Y(probeColumn.minMs) - high + 1;
                if (!spreads.empty() && spreads.back().Right() == x && spreads.back().Top == high &&
                    spreads.back().Height == height)
                    ++spreads.back().Width;
                else
                    spreads.push_back({x, high, 1, height});
            }
            // The bands pass draws nothing else.
            continue;
        }
        // A gap column breaks the line even if it has answers.
        if (column.gap) breakLine();
        // A column with any loss gets a mark in the probe's row.
        if (probeColumn.lost > 0)
            AddSpan(losses, x, x + lossWidth,
                    {x, row.Top + 1, lossWidth, std::max(1, row.Height - 3)});
        if (probeColumn.answered == 0) {
            // A column of losses only breaks the line; an empty one (fewer
            // samples than columns) does not.
            if (probeColumn.lost > 0) breakLine();
            continue;
        }
        // The line passes through the middle of the column's min and max.
        const int middle = (values.Y(probeColumn.minMs) + values.Y(probeColumn.maxMs)) / 2;
        lines.back().push_back({x, middle});
        // Markers are at least markerSpacing pixels apart.
        if (x - lastMarker >= markerSpacing) {
            markers.push_back({x, middle});
            lastMarker = x;
        }
    }
    if (bands) {
        // Bands are 40 % of the probe's colour over the ground, so lines drawn later stand out on
        // them.
        canvas.FillRects(spreads, Blend(colour, colours.ground, 0.4));
        return;
    }
    canvas.FillRects(losses, colours.loss);
    const int thickness = canvas.Scale(2);
    // Where the line steps from one column to the next (a dense series), it
    // is a rectangle per column from the last height to this one: toolkits
    // fill those many times faster than they stroke a line that zigzags
    // through every column, the dashed one most of all. A dash there is
    // columns left out, in the pen's pattern of four on and two off.
    const int dash = canvas.Scale(1);
    const bool dashed = LineOf(probe) == TPenStyle::psDash;
    std::vector<TRect> steps;
    std::vector<std::vector<TPoint>> strokes;
    for (const std::vector<TPoint>& line : lines) {
        if (line.size() < 2) continue;
        bool stroking = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const TPoint& from = line[i - 1];
            const TPoint& to = line[i];
            // Neighbouring points become a one-pixel-wide rectangle at to.X, spanning both heights
            // plus the thickness. From Y 50 to Y 45 with thickness 2 gives top 45 and height 7.
            if (to.X - from.X == 1) {
                stroking = false;
                // For the dashed probe, positions 4 and 5 of every 6 (in units of dash) from the
                // plot's left are left out.
                if (dashed && (to.X - plot.Left) / dash % 6 >= 4) continue;
                const int top = std::min(from.Y, to.Y);
                steps.push_back({to.X, top, 1, std::max(from.Y, to.Y) - top + thickness});
                continue;
            }
            // Points further apart than one column are stroked instead. A run of such segments
            // shares one polyline, starting at its first point.
            if (!stroking) strokes.push_back({from});
            strokes.back().push_back(to);
            stroking = true;
        }
    }
    canvas.FillRects(steps, colour);
    // A thick line as thin ones side by side: a wide pen costs a toolkit
    // many times more.
    canvas.SetPen(colour, 1, LineOf(probe));
    // Each pass shifts the strokes one pixel down in place, so after all passes they cover
    // thickness rows, the same depth the step rectangles reach below their lower end.
    for (int offset = 0; offset < thickness; ++offset)
        for (std::vector<TPoint>& stroke : strokes) {
            if (offset > 0)
                for (TPoint& point : stroke) ++point.Y;
            canvas.Polyline(stroke);
        }
    // Markers go last, over the line.
    for (const TPoint& point : markers)
        canvas.Marker(MarkerOf(probe), point.X, point.Y, markerSize, colour);
}

}  // namespace

std::vector<Probe> ChartProbes(const Series& series) {
    // The probes in kProbes are always charted, and the gateway only once a probe has been sent to
    // it.
    std::vector<Probe> probes(std::begin(kProbes), std::end(kProbes));
    if (series.Stats(Probe::Gateway).sent > 0) probes.push_back(Probe::Gateway);
    return probes;
}

ChartLayout LayoutChart(TCanvas& canvas, const TRect& area, bool withGateway) {
    const int textHeight = canvas.TextHeight("Ag");
    const int pad = canvas.Scale(6);
    // The left margin fits the wider of a row name and a value label.
    const int left = std::max(canvas.TextWidth("Controller"), canvas.TextWidth("00000,0")) + pad;
    const int top = 3 * textHeight + pad;  // the legend, then the unit above the values
    const int rowHeight = textHeight + canvas.Scale(2);
    const int rows = withGateway ? 4 : 3;  // the probes' and "PC/Netz"
    // Below the plot: the rows, a pad, then the time labels.
    const int bottom = rows * rowHeight + pad + textHeight + pad / 2;
    ChartLayout layout;
    // The plot is at least one pixel in each direction, however small the area.
    layout.plot = {area.Left + left, area.Top + top, std::max(1, area.Width - left - 2 * pad),
                   std::max(1, area.Height - top - bottom)};
    layout.echoRow = {layout.plot.Left, layout.plot.Bottom() + pad, layout.plot.Width, rowHeight};
    layout.controllerRow = {layout.plot.Left, layout.echoRow.Bottom(), layout.plot.Width,
                            rowHeight};
    // Without a gateway its row has zero height, so the event row moves up directly under the
    // controller row.
    layout.gatewayRow = {layout.plot.Left, layout.controllerRow.Bottom(), layout.plot.Width,
                         withGateway ? rowHeight : 0};
    layout.eventRow = {layout.plot.Left, layout.gatewayRow.Bottom(), layout.plot.Width, rowHeight};
    return layout;
}

void DrawSeriesChart(TCanvas& canvas, const TRect& area, const Series& series,
                     const ChartView& view) {
    // Colours are read from the scheme on every draw, so a change of scheme shows on the next
    // paint.
    const ChartColours colours;
    canvas.SetFontColor(colours.text);
    canvas.FillRect(area, colours.ground);
    canvas.SetClipRect(area);
    const std::vector<Probe> probes = ChartProbes(series);
    // The gateway row exists only when there are more than two probes.
    const ChartLayout layout = LayoutChart(canvas, area, probes.size() > 2);
    const TimeScale time{VisibleRange(series, view), layout.plot.Left, layout.plot.Width};
    // One column per pixel of the plot's width.
    const std::vector<ChartColumn> columns =
        series.Columns(time.range.fromMs, time.range.toMs, layout.plot.Width);

    // The scale follows the largest answered round trip of any charted probe, and stays 0 when
    // nothing was answered.
    double maxMs = 0;
    for (const ChartColumn& column : columns)
        for (const Probe probe : probes)
            if (column[probe].answered > 0)
                maxMs = std::max(maxMs, static_cast<double>(column[probe].maxMs));
    const ValueAxis values{ValueScale(maxMs), layout.plot};

    DrawLegend(canvas, area, colours, probes);
    // The shading goes first so the axes' grid lies over it; the labels come after the grid.
    DrawShadedSpans(canvas, series, time, layout, colours, false);
    DrawAxes(canvas, series, time, values, layout, colours);
    DrawShadedSpans(canvas, series, time, layout, colours, true);
    // The plot and, under it, the rows of the loss marks.
    canvas.SetClipRect({layout.plot.Left, layout.plot.Top, layout.plot.Width,
                        layout.eventRow.Bottom() - layout.plot.Top});
    // Every probe's bands go down before any probe's line.
    for (const bool bands : {true, false})
        for (const Probe probe : probes)
            DrawProbe(canvas, probe, columns, values, layout, colours, bands);
    // Event ticks go last, still inside the plot-and-rows clip.
    DrawEvents(canvas, series, time, layout, colours);
    canvas.ClearClipRect();
}

void DrawSeriesPicture(TCanvas& canvas, const Series& series, const ChartView& view,
                       const std::string& address) {
    const ChartColours colours;
    const TRect whole{0, 0, canvas.Width(), canvas.Height()};
    canvas.FillRect(whole, colours.ground);
    const ChartRange range = VisibleRange(series, view);
    // The title ends at the last measurement, but never after the range's end or before its start.
    const std::int64_t to = std::min(range.toMs, std::max(series.LastEndMs(), range.fromMs));
    const std::string title = catalogue::SeriesTitle() + " " + address + ", " +
                              catalogue::DateTimeText(series.WallMsAt(range.fromMs)) + " – " +
                              catalogue::DateTimeText(series.WallMsAt(to));
    const int pad = canvas.Scale(8);
    canvas.SetFontColor(colours.text);
    canvas.SetFontStyle(TFontStyle::Bold);
    canvas.TextOut(pad, pad, title);
    const int titleHeight = canvas.TextHeight(title);
    canvas.SetFontStyle(TFontStyle::Regular);
    const int top = pad + titleHeight + pad;
    // The chart fills the picture below the title.
    DrawSeriesChart(canvas, {pad, top, canvas.Width() - 2 * pad, canvas.Height() - top - pad},
                    series, view);
}

std::optional<std::string> ChartPointText(const ChartLayout& layout, const Series& series,
                                          const ChartView& view, int x, int y) {
    const TRect& plot = layout.plot;
    // The pointer counts only within the plot's columns and, vertically, in the plot or the rows.
    // The pad between the plot and the echo row counts for neither.
    const bool inRows = y >= layout.echoRow.Top && y < layout.eventRow.Bottom();
    if (x < plot.Left || x >= plot.Right() || (!plot.Contains(x, y) && !inRows))
        return std::nullopt;
    const TimeScale time{VisibleRange(series, view), plot.Left, plot.Width};
    const std::int64_t from = time.TimeAt(x);
    // The column under pixel x covers at least one millisecond.
    const std::int64_t to = std::max(from + 1, time.TimeAt(x + 1));
    const std::vector<ChartColumn> columns = series.Columns(from, to, 1);
    const ChartColumn& column = columns.front();

    const std::vector<Probe> probes = ChartProbes(series);
    std::string text;
    // A time range is shown when the pixel covers more than one measuring interval.
    if (column.cycles > 0) {
        text = TimeLabel(series, from, false);
        if (to - from > series.Interval().count()) text += "–" + TimeLabel(series, to, false);
        for (const Probe probe : probes) {
            const ProbeColumn& values = column[probe];
            text += "\n" + std::string(catalogue::ProbeName(probe)) + ": ";
            if (values.answered > 0) {
                text += catalogue::DecimalText(values.minMs, 3);
                if (values.maxMs != values.minMs)
                    text += "–" + catalogue::DecimalText(values.maxMs, 3);
                text += " ms";
            }
            if (values.lost > 0) {
                if (values.answered > 0) text += ", ";
                // A single loss with no answer reads "verloren"; otherwise the count is given.
                text += values.lost == 1 && values.answered == 0
                            ? std::string("verloren")
                            : std::to_string(values.lost) + " verloren";
            }
        }
    }
    // Every outage overlapping the pixel's time is listed with its explanation.
    for (const Probe probe : probes)
        for (const Outage& outage : OutagesOf(series, probe))
            if (outage.startMs < to && outage.endMs > from) {
                const std::int64_t start = series.WallMsAt(outage.startMs);
                const std::int64_t end = series.WallMsAt(outage.endMs);
                text += (text.empty() ? "" : "\n") +
                        catalogue::OutageLine(probe, catalogue::ClockTimeText(start),
                                              catalogue::ClockTimeText(end), outage.DurationMs(),
                                              outage.ongoing) +
                        " – " + ExplainOutage(series, outage).sentence;
            }
    // The changes of the PC's side near the pointer: a tick is narrow, so
    // two columns either side count.
    const std::int64_t nearFrom = time.TimeAt(x - 2);
    // The window runs from pixel x-2 up to, but not including, x+3, so five columns in all.
    const std::int64_t nearTo = std::max(nearFrom + 1, time.TimeAt(x + 3));
    for (const PathEvent& event : series.Path().Events())
        if (event.timeMs >= nearFrom && event.timeMs < nearTo)
            text += (text.empty() ? "" : "\n") +
                    catalogue::ClockTimeText(series.WallMsAt(event.timeMs)) + " " + event.text;
    for (const GapRecord& gap : series.Gaps())
        if (gap.fromMs < to && gap.toMs > from && column.cycles == 0) {
            text += (text.empty() ? "" : "\n") + std::string("keine Messung: ") +
                    catalogue::GapWords(gap.kind);
            break;
        }
    // Nothing at all under the pointer gives no text.
    if (text.empty()) return std::nullopt;
    return text;
}

// The continuous test's chart, drawn with the canvas calls every system has,
// so the window on each system and the saved picture look the same.
//
// Time runs left to right, the round trip in ms upwards, scaled to what is
// in view. Echo, controller and (behind a router) the gateway differ in
// colour, line style and marker; each lost sample is a red mark on its
// probe's row under the plot; an outage is a shaded span with its duration;
// a stretch without measurement is grey. The row "PC/Netz" under them marks
// each change on this PC's side of the way (link, address, route, ARP) with
// a tick, and the time the link was down as a span.
// Everything comes from Series::Columns, one summary per pixel column, so the
// cost follows the chart's width, not the number of samples. What is in view
// and where it lies on the plot is SeriesView's arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Series.h"
#include "SeriesView.h"
#include "vcl.h"

// Where the chart's parts lie in an area of a canvas.
struct ChartLayout {
    TRect plot;     // the round trips
    TRect echoRow;  // the echo's lost samples
    TRect controllerRow;
    TRect gatewayRow;  // no height without a gateway
    TRect eventRow;    // "PC/Netz"
    const TRect& RowOf(Probe probe) const {
        return probe == Probe::Echo         ? echoRow
               : probe == Probe::Controller ? controllerRow
                                            : gatewayRow;
    }
};
// withGateway: the series measured a gateway (ChartProbes).
ChartLayout LayoutChart(TCanvas& canvas, const TRect& area, bool withGateway = false);

// The probes the chart draws: echo and controller, and the gateway where
// the series measured one.
std::vector<Probe> ChartProbes(const Series& series);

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

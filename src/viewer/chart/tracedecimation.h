#pragma once
// Reduction of a trace to the points a chart of a given pixel width can show: per pixel
// column the first, lowest, highest and last point for lines, one point per pixel cell
// for scatter plots. Plain numbers in, indices of kept points out; no drawing here.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace korvane {

// An axis range and whether the axis is logarithmic.
struct AxisScale {
    double min = 0.0;
    double max = 1.0;
    bool log = false;
};

// A value can be drawn when it is finite, differs from the chart's null value and, on a
// logarithmic axis, is above zero.
inline bool IsDrawableValue(double value, double nullValue, bool logAxis) {
    return std::isfinite(value) && value != nullValue && (!logAxis || value > 0.0);
}

// The range of the drawable points of a trace; the positive minima serve log axes.
struct TraceExtent {
    bool any = false;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    bool anyPositiveX = false;
    double minPositiveX = 0.0;
    bool anyPositiveY = false;
    double minPositiveY = 0.0;
    // Every X is drawable (finite, not null) and none is below the one before: the usual
    // case of time and frequency traces, reduced without looking at each X.
    bool xAscending = false;
};

TraceExtent MeasureTrace(std::span<const double> x, std::span<const double> y, double nullX,
                         double nullY);

struct DecimationRequest {
    AxisScale xScale;
    AxisScale yScale;
    int columns = 1024;  // pixel columns the X range is drawn on (at least)
    int rows = 1024;     // pixel rows, used for scatter plots only
    bool scatter = false;
    double nullX = NAN;
    double nullY = NAN;
    // Set from TraceExtent::xAscending when known; lets lines skip the per-point X work.
    bool xAscending = false;
};

// Traces of at most this many points per column are handed over whole.
inline constexpr int kPointsPerColumn = 4;

// Indices, ascending, of the points to draw. A line keeps per column its first, lowest,
// highest and last point, plus the nearest point outside each end of the X range so the
// line runs to the edges; a scatter plot keeps the first point of every occupied cell
// inside the ranges. Undrawable points (null, non-finite, not positive on a log axis) are
// never kept, so lines run across them without a gap.
std::vector<std::size_t> DecimateTrace(std::span<const double> x, std::span<const double> y,
                                       const DecimationRequest& request);

}  // namespace korvane

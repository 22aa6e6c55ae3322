/*
 * Measures traces and cuts them down to the points that can show at a given size. MeasureTrace
 * finds drawable X and Y extents and the smallest positive values for log axes; when X is drawable
 * and non-decreasing it reads only Y and sets xAscending. DecimateTrace keeps every drawable point
 * of a short trace. For scatter plots it keeps one point per grid cell; for lines, each pixel
 * column's first, lowest, highest and last point plus the nearest drawable point beyond each end.
 * Results are trace indices in ascending order.
 */
#include "viewer/chart/tracedecimation.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korvane {
namespace {

// Marks a column slot or neighbour that has no index yet.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Scatter plots are reduced on a grid of at most this many cells per side, so a print at
// printer resolution does not allocate a bitmap of the page.
constexpr int kMaxScatterCells = 4096;

// Maps a coordinate to a cell index along one axis; values on the upper edge fall into
// the last cell.
class CellMapper {
public:
    // Maps the range onto equal cells, linearly or by natural log on a log axis. A non-positive
    // log bound maps to 0, and a range with no width gives a factor of 0, which puts every value
    // in cell 0. With 0 to 10 over 1024 cells, 5 lands in cell 512 and 10 in cell 1023.
    CellMapper(const AxisScale& scale, int cells) : m_cells(std::max(cells, 1)), m_log(scale.log) {
        double lo = scale.min;
        double hi = scale.max;
        if (m_log) {
            lo = lo > 0.0 ? std::log(lo) : 0.0;
            hi = hi > 0.0 ? std::log(hi) : 0.0;
        }
        m_origin = lo;
        m_factor = hi > lo ? m_cells / (hi - lo) : 0.0;
    }

    int Cell(double value) const {
        double t = ((m_log ? std::log(value) : value) - m_origin) * m_factor;
        // Truncation toward zero plus the clamp sends values below the range to cell 0 and values
        // above it to the last cell.
        int cell = static_cast<int>(t);
        return std::clamp(cell, 0, m_cells - 1);
    }

private:
    int m_cells;
    bool m_log;
    double m_origin = 0.0;
    double m_factor = 0.0;
};

// Appends a column's four kept points in index order, each once.
void KeepColumn(std::vector<std::size_t>& kept, std::size_t first, std::size_t low,
                std::size_t high, std::size_t last) {
    // Sorting puts repeats side by side: first 10, low 10, high 14, last 17 keeps 10, 14, 17.
    std::size_t four[] = {first, low, high, last};
    std::sort(std::begin(four), std::end(four));
    for (std::size_t k = 0; k < 4; ++k) {
        if (k == 0 || four[k] != four[k - 1]) {
            kept.push_back(four[k]);
        }
    }
}

bool Drawable(double x, double y, const DecimationRequest& r) {
    return IsDrawableValue(x, r.nullX, r.xScale.log) && IsDrawableValue(y, r.nullY, r.yScale.log);
}

std::vector<std::size_t> KeepAllDrawable(std::span<const double> x, std::span<const double> y,
                                         std::size_t n, const DecimationRequest& r) {
    // Used when reduction would save nothing; keeps every drawable point in index order.
    std::vector<std::size_t> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (Drawable(x[i], y[i], r)) {
            kept.push_back(i);
        }
    }
    return kept;
}

// Reduces a line whose X may be in any order, in one pass. Left of the range, only the point with
// the largest X is kept, the later index on ties. Right of it, only the one with the smallest X,
// the earlier index on ties, so the line still leaves the plot at both edges. Inside, each column
// records its first and last visited index and where its lowest and highest Y are.
std::vector<std::size_t> DecimateLine(std::span<const double> x, std::span<const double> y,
                                      std::size_t n, const DecimationRequest& r) {
    const int columns = std::max(r.columns, 1);
    const double lo = r.xScale.min;
    const double hi = r.xScale.max;
    const CellMapper mapper(r.xScale, columns);

    struct Column {
        std::size_t first = kNone;
        std::size_t last = kNone;
        std::size_t low = kNone;
        std::size_t high = kNone;
    };
    std::vector<Column> cols(static_cast<std::size_t>(columns));
    std::size_t left = kNone;   // nearest point left of the range
    std::size_t right = kNone;  // nearest point right of the range

    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        if (!Drawable(xi, yi, r)) {
            continue;
        }
        if (xi < lo) {
            if (left == kNone || xi >= x[left]) {
                left = i;
            }
            continue;
        }
        if (xi > hi) {
            if (right == kNone || xi < x[right]) {
                right = i;
            }
            continue;
        }
        Column& c = cols[static_cast<std::size_t>(mapper.Cell(xi))];
        if (c.first == kNone) {
            c.first = c.low = c.high = i;
        } else if (yi < y[c.low]) {
            c.low = i;
        } else if (yi > y[c.high]) {
            c.high = i;
        }
        c.last = i;
    }

    std::vector<std::size_t> kept;
    // Reserves room for every column at its fullest plus the two outside neighbours.
    kept.reserve(static_cast<std::size_t>(columns) * kPointsPerColumn + 2);
    if (left != kNone) {
        kept.push_back(left);
    }
    for (const Column& c : cols) {
        if (c.first == kNone) {
            continue;
        }
        KeepColumn(kept, c.first, c.low, c.high, c.last);
    }
    if (right != kNone) {
        kept.push_back(right);
    }
    // Unsorted X data gives columns out of index order; drawing order follows the index.
    if (!std::is_sorted(kept.begin(), kept.end())) {
        std::sort(kept.begin(), kept.end());
    }
    return kept;
}

// Lines over ascending X: each column is a run of consecutive indices found by binary
// search, so only Y is looked at point by point.
std::vector<std::size_t> DecimateAscendingLine(std::span<const double> x, std::span<const double> y,
                                               std::size_t n, const DecimationRequest& r) {
    // Relies on what MeasureTrace sets xAscending for: every X is drawable and non-decreasing, so
    // X needs no test beyond the log cut-off.
    const int columns = std::max(r.columns, 1);
    const double lo = r.xScale.min;
    const double hi = r.xScale.max;
    const CellMapper mapper(r.xScale, columns);
    const bool xLog = r.xScale.log;
    const bool yLog = r.yScale.log;
    const double nullY = r.nullY;
    auto drawableY = [&](std::size_t i) { return IsDrawableValue(y[i], nullY, yLog); };
    const auto xBegin = x.begin();
    const auto xEnd = x.begin() + static_cast<std::ptrdiff_t>(n);

    // On a log axis X values up to 0 cannot be drawn; they come first in ascending data.
    const std::size_t firstX =
        xLog ? static_cast<std::size_t>(std::upper_bound(xBegin, xEnd, 0.0) - xBegin) : 0;
    // begin is the first index at or after firstX with X at least lo, and end is the first with X
    // above hi, so [begin, end) holds the points inside the X range.
    const std::size_t begin = static_cast<std::size_t>(
        std::lower_bound(xBegin + static_cast<std::ptrdiff_t>(firstX), xEnd, lo) - xBegin);
    const std::size_t end = static_cast<std::size_t>(std::upper_bound(xBegin, xEnd, hi) - xBegin);

    std::vector<std::size_t> kept;
    kept.reserve(static_cast<std::size_t>(columns) * kPointsPerColumn + 2);
    // Walks back from just before begin, no further than firstX, to the nearest point with
    // drawable Y, which becomes the left neighbour.
    for (std::size_t i = begin; i > firstX; --i) {
        if (drawableY(i - 1)) {
            kept.push_back(i - 1);
            break;
        }
    }
    std::size_t from = begin;
    while (from < end) {
        // Cell never decreases as X grows, so each column's points form one run and
        // partition_point finds its end by binary search.
        const int cell = mapper.Cell(x[from]);
        // First index of a later column.
        const std::size_t to = static_cast<std::size_t>(
            std::partition_point(xBegin + static_cast<std::ptrdiff_t>(from),
                                 xBegin + static_cast<std::ptrdiff_t>(end),
                                 [&](double v) { return mapper.Cell(v) <= cell; }) -
            xBegin);
        std::size_t first = from;
        // The run's first and last drawable-Y points bound the column, and a run with none is
        // skipped.
        while (first < to && !drawableY(first)) {
            ++first;
        }
        if (first == to) {
            from = to;
            continue;
        }
        std::size_t last = to - 1;
        // This backward search stops at the latest at first, which is drawable.
        while (!drawableY(last)) {
            --last;
        }
        // Extremes kept in registers; the test for a new extreme is rarely taken.
        std::size_t low = first;
        std::size_t high = first;
        double lowValue = y[first];
        double highValue = lowValue;
        // Strict comparisons keep the earliest index among equal extremes.
        for (std::size_t i = first + 1; i <= last; ++i) {
            const double yi = y[i];
            if (!IsDrawableValue(yi, nullY, yLog)) {
                continue;
            }
            if (yi < lowValue) {
                lowValue = yi;
                low = i;
            } else if (yi > highValue) {
                highValue = yi;
                high = i;
            }
        }
        KeepColumn(kept, first, low, high, last);
        from = to;
    }
    // The first drawable-Y point at or after end becomes the right neighbour.
    for (std::size_t i = end; i < n; ++i) {
        if (drawableY(i)) {
            kept.push_back(i);
            break;
        }
    }
    return kept;
}

// Keeps the lowest-index point in each grid cell of the shown area and drops points outside it;
// unlike lines, no outside neighbours are kept. The grid uses one byte per cell: at the 4096 cap
// that is about 16.8 million bytes.
std::vector<std::size_t> DecimateScatter(std::span<const double> x, std::span<const double> y,
                                         std::size_t n, const DecimationRequest& r) {
    const int columns = std::clamp(r.columns, 1, kMaxScatterCells);
    const int rows = std::clamp(r.rows, 1, kMaxScatterCells);
    const CellMapper xMapper(r.xScale, columns);
    const CellMapper yMapper(r.yScale, rows);
    std::vector<std::uint8_t> occupied(static_cast<std::size_t>(columns) * rows, 0);

    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        if (!Drawable(xi, yi, r) || xi < r.xScale.min || xi > r.xScale.max || yi < r.yScale.min ||
            yi > r.yScale.max) {
            continue;
        }
        // Row-major cell index: the Y cell times the column count, plus the X cell.
        std::size_t cell = static_cast<std::size_t>(yMapper.Cell(yi)) * columns + xMapper.Cell(xi);
        if (!occupied[cell]) {
            occupied[cell] = 1;
            kept.push_back(i);
        }
    }
    return kept;
}

}  // namespace

namespace {

// Traces whose every X is drawable and ascending, the usual case, are measured by a pass
// over Y alone; the X extremes are then the X of the first and last drawable points.
bool AscendingDrawableX(std::span<const double> x, std::size_t n, double nullX) {
    double previous = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        // The negated test also fails on NaN; equal X values are allowed, and an empty trace
        // counts as ascending.
        if (!(xi >= previous) || !IsDrawableValue(xi, nullX, false)) {
            return false;
        }
        previous = xi;
    }
    return true;
}

// Needs AscendingDrawableX to hold. Since X never decreases, the X extent comes from the first and
// last points with drawable Y. The smallest positive X comes from a binary search over that span
// followed by a scan to the first drawable Y. A trace with no drawable Y returns with any false
// but xAscending true.
TraceExtent MeasureAscending(std::span<const double> x, std::span<const double> y, std::size_t n,
                             double nullY) {
    TraceExtent e;
    e.xAscending = true;
    std::size_t first = kNone;
    std::size_t last = kNone;
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -minY;
    double minPositiveY = minY;
    for (std::size_t i = 0; i < n; ++i) {
        const double yi = y[i];
        if (!IsDrawableValue(yi, nullY, false)) {
            continue;
        }
        if (first == kNone) {
            first = i;
        }
        last = i;
        minY = std::min(minY, yi);
        maxY = std::max(maxY, yi);
        if (yi > 0.0 && yi < minPositiveY) {
            minPositiveY = yi;
        }
    }
    if (first == kNone) {
        return e;
    }
    e.any = true;
    e.minX = x[first];
    e.maxX = x[last];
    e.minY = minY;
    e.maxY = maxY;
    e.anyPositiveY = minPositiveY < std::numeric_limits<double>::infinity();
    // With no positive Y, the minimum is reported as 0 and anyPositiveY stays false.
    e.minPositiveY = e.anyPositiveY ? minPositiveY : 0.0;
    // The first positive X whose point is drawable.
    auto positive = std::upper_bound(x.begin() + static_cast<std::ptrdiff_t>(first),
                                     x.begin() + static_cast<std::ptrdiff_t>(last) + 1, 0.0);
    for (std::size_t i = static_cast<std::size_t>(positive - x.begin()); i <= last; ++i) {
        if (IsDrawableValue(y[i], nullY, false)) {
            e.anyPositiveX = true;
            e.minPositiveX = x[i];
            break;
        }
    }
    return e;
}

void Widen(double value, double& lo, double& hi) {
    lo = std::min(lo, value);
    hi = std::max(hi, value);
}

// Keeps the smallest positive value seen; the first positive value sets it, whatever minimum held
// before.
void Lower(double value, bool& any, double& minimum) {
    if (value > 0.0 && (!any || value < minimum)) {
        any = true;
        minimum = value;
    }
}

}  // namespace

// The general pass counts a point only when both coordinates are drawable, tested as for a linear
// axis. The smallest positive X and Y are kept apart for log axes, and xAscending is not set here.
TraceExtent MeasureTrace(std::span<const double> x, std::span<const double> y, double nullX,
                         double nullY) {
    // Mismatched lengths are cut to the shorter.
    const std::size_t n = std::min(x.size(), y.size());
    if (AscendingDrawableX(x, n, nullX)) {
        return MeasureAscending(x, y, n, nullY);
    }
    TraceExtent e;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        if (!IsDrawableValue(xi, nullX, false) || !IsDrawableValue(yi, nullY, false)) {
            continue;
        }
        if (!e.any) {
            e.any = true;
            e.minX = e.maxX = xi;
            e.minY = e.maxY = yi;
        } else {
            Widen(xi, e.minX, e.maxX);
            Widen(yi, e.minY, e.maxY);
        }
        Lower(xi, e.anyPositiveX, e.minPositiveX);
        Lower(yi, e.anyPositiveY, e.minPositiveY);
    }
    return e;
}

std::vector<std::size_t> DecimateTrace(std::span<const double> x, std::span<const double> y,
                                       const DecimationRequest& request) {
    const std::size_t n = std::min(x.size(), y.size());
    // A trace with no more than columns × kPointsPerColumn points keeps all its drawable points.
    // Otherwise scatter plots use the grid, and lines use the binary-search path when X is
    // ascending and the single general pass when it is not.
    const std::size_t small =
        static_cast<std::size_t>(std::max(request.columns, 1)) * kPointsPerColumn;
    if (n <= small) {
        return KeepAllDrawable(x, y, n, request);
    }
    if (request.scatter) {
        return DecimateScatter(x, y, n, request);
    }
    return request.xAscending ? DecimateAscendingLine(x, y, n, request)
                              : DecimateLine(x, y, n, request);
}

}  // namespace korvane

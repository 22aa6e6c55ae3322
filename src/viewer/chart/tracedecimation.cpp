#include "viewer/chart/tracedecimation.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace korvane {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
// Scatter plots are reduced on a grid of at most this many cells per side, so a print at
// printer resolution does not allocate a bitmap of the page.
constexpr int kMaxScatterCells = 4096;

// Maps a coordinate to a cell index along one axis; values on the upper edge fall into
// the last cell.
class CellMapper {
public:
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
        int cell = static_cast<int>(t);
        return std::clamp(cell, 0, m_cells - 1);
    }

private:
    int m_cells;
    bool m_log;
    double m_origin = 0.0;
    double m_factor = 0.0;
};

bool Drawable(double x, double y, const DecimationRequest& r) {
    return IsDrawableValue(x, r.nullX, r.xScale.log) && IsDrawableValue(y, r.nullY, r.yScale.log);
}

std::vector<std::size_t> KeepAllDrawable(std::span<const double> x, std::span<const double> y,
                                         std::size_t n, const DecimationRequest& r) {
    std::vector<std::size_t> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (Drawable(x[i], y[i], r)) {
            kept.push_back(i);
        }
    }
    return kept;
}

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
    kept.reserve(static_cast<std::size_t>(columns) * kPointsPerColumn + 2);
    if (left != kNone) {
        kept.push_back(left);
    }
    for (const Column& c : cols) {
        if (c.first == kNone) {
            continue;
        }
        std::size_t four[] = {c.first, c.low, c.high, c.last};
        std::sort(std::begin(four), std::end(four));
        for (std::size_t k = 0; k < 4; ++k) {
            if (k == 0 || four[k] != four[k - 1]) {
                kept.push_back(four[k]);
            }
        }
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
        std::size_t cell = static_cast<std::size_t>(yMapper.Cell(yi)) * columns + xMapper.Cell(xi);
        if (!occupied[cell]) {
            occupied[cell] = 1;
            kept.push_back(i);
        }
    }
    return kept;
}

void Widen(double value, double& lo, double& hi) {
    lo = std::min(lo, value);
    hi = std::max(hi, value);
}

}  // namespace

TraceExtent MeasureTrace(std::span<const double> x, std::span<const double> y, double nullX,
                         double nullY) {
    TraceExtent e;
    const std::size_t n = std::min(x.size(), y.size());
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
        if (xi > 0.0 && (!e.anyPositiveX || xi < e.minPositiveX)) {
            e.anyPositiveX = true;
            e.minPositiveX = xi;
        }
        if (yi > 0.0 && (!e.anyPositiveY || yi < e.minPositiveY)) {
            e.anyPositiveY = true;
            e.minPositiveY = yi;
        }
    }
    return e;
}

std::vector<std::size_t> DecimateTrace(std::span<const double> x, std::span<const double> y,
                                       const DecimationRequest& request) {
    const std::size_t n = std::min(x.size(), y.size());
    const std::size_t small =
        static_cast<std::size_t>(std::max(request.columns, 1)) * kPointsPerColumn;
    if (n <= small) {
        return KeepAllDrawable(x, y, n, request);
    }
    return request.scatter ? DecimateScatter(x, y, n, request) : DecimateLine(x, y, n, request);
}

}  // namespace korvane

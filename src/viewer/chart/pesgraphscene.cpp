// Building the plotting library's scene from the chart's settings and data.

#include "viewer/chart/chartlayers.h"
#include "viewer/chart/pesgraph.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Traces are reduced for at least this many pixel columns, so a window widened up to it
// needs no new reduction.
constexpr int kMinColumns = 1024;
// Rows with a fixed height (titles, legend, tables) get a negligible stretch.
constexpr double kFixedRowStretch = 0.001;
// Gap above and below stacked axes when separators are on, in pixels.
constexpr int kSeparatorGap = 5;
// Share of the data range added above and below an automatic Y axis.
constexpr double kAutoPadding = 0.05;
// Entries per legend row: with the columns-first fill order set below, a ninth entry starts a
// second row.
constexpr int kLegendColumns = 8;
// A table location code below this puts the table above the graph, else below.
constexpr int kTableBelowGraph = 8;

// Turns any range into one an axis can show. Non-finite ends give {0, 1}, or {1, 10} on a log
// axis, and reversed ends are swapped. On a log axis a range wholly at or below zero becomes {1,
// 10}. A non-positive minimum becomes three decades under the maximum, so {-2, 50} gives {0.05,
// 50}, and equal ends are halved and doubled, so {3, 3} gives {1.5, 6}. On a linear axis equal
// ends move apart by a tenth of their size, or by 1 at zero: {5, 5} gives {4.5, 5.5} and {0, 0}
// gives {-1, 1}.
ChartRange Sanitize(ChartRange r, bool log) {
    // One non-finite end is enough to replace both, so a half-known range falls back to the
    // default as a whole.
    if (!std::isfinite(r.min) || !std::isfinite(r.max)) {
        r = log ? ChartRange{1.0, 10.0} : ChartRange{0.0, 1.0};
    }
    if (r.min > r.max) {
        std::swap(r.min, r.max);
    }
    if (log) {
        if (r.max <= 0.0) {
            return {1.0, 10.0};
        }
        if (r.min <= 0.0) {
            r.min = r.max / 1000.0;
        }
        if (r.min == r.max) {
            r.min /= 2.0;
            r.max *= 2.0;
        }
        return r;
    }
    if (r.min == r.max) {
        const double d = r.min != 0.0 ? std::abs(r.min) * 0.1 : 1.0;
        r.min -= d;
        r.max += d;
    }
    return r;
}

// Adds kAutoPadding of the span on each side, so linear {0, 100} becomes {-5, 105}. On a log axis
// the padding is a share of the decades: {1, 1000} widens by a factor of 1000^0.05, about 1.41, at
// each end. A range that is empty or inverted, or has a NaN end, fails the test below and comes
// back unchanged.
ChartRange Padded(ChartRange r, bool log) {
    if (!(r.max > r.min)) {
        return r;
    }
    if (log && r.min > 0.0) {
        const double f = std::pow(r.max / r.min, kAutoPadding);
        return {r.min / f, r.max * f};
    }
    const double d = (r.max - r.min) * kAutoPadding;
    return {r.min - d, r.max + d};
}

// Each manual bit set in control replaces that end of the automatic range, and the other end stays
// automatic. Nothing is checked here, so a manual minimum above the automatic maximum yields an
// inverted range, which the caller's Sanitize swaps.
ChartRange ApplyManual(ChartRange automatic, int control, double min, double max) {
    if (control & PESGraph::kManualMin) {
        automatic.min = min;
    }
    if (control & PESGraph::kManualMax) {
        automatic.max = max;
    }
    return automatic;
}

}  // namespace

// Works out the range each axis shows in this order: automatic, then frozen, then manual, then
// zoom, then Sanitize, with later steps overriding earlier ones. Per-subset extents are measured
// first and cached until m_extentsValid is cleared, because both automatic ranges read them. The
// results go to m_shownX and to each axis's shown range, which BuildAxisRects and BuildGraphs
// read, so this must run before them.
void PESGraph::ComputeRanges() {
    if (!m_extentsValid) {
        m_extents.assign(static_cast<std::size_t>(m_subsets), TraceExtent{});
        for (int s = 0; s < m_subsets; ++s) {
            // Subsets are stored one after another in m_x and m_y: with m_points = 1000, subset 2
            // covers indices 2000 to 2999.
            const std::size_t begin = static_cast<std::size_t>(s) * m_points;
            m_extents[static_cast<std::size_t>(s)] = MeasureTrace(
                std::span<const double>(m_x).subspan(begin, m_points),
                std::span<const double>(m_y).subspan(begin, m_points), m_nullX, m_nullY);
        }
        m_extentsValid = true;
    }

    const bool xLog = m_xScaleControl == kScaleLog;
    ChartRange autoX = AutoRangeX();
    // With automatic scaling of data off, an automatic range found earlier is reused, so the axes
    // stop following later data changes.
    if (!m_autoScaleData && m_hadAutoRangeX) {
        autoX = m_lastAutoRangeX;
    }
    // The range in use is stored even when it was reused, so a frozen range stays fixed over any
    // number of rebuilds.
    m_lastAutoRangeX = autoX;
    m_hadAutoRangeX = true;
    ChartRange x = ApplyManual(autoX, m_xManualControl, m_xManualMin, m_xManualMax);
    // Zoom replaces the X range unless the manual control equals kManualMinMax, in which case the
    // manual ends win.
    if (m_zoomed && m_xManualControl != kManualMinMax) {
        x = m_zoomX;
    }
    // Sanitize comes last so manual or zoomed ends that are equal, reversed or non-positive on a
    // log axis still give a drawable axis.
    m_shownX = Sanitize(x, xLog);

    const int count = AxisCount();
    Axis(count - 1);
    for (int a = 0; a < count; ++a) {
        AxisSettings& axis = m_axes[static_cast<std::size_t>(a)];
        const bool yLog = axis.scaleControl == kScaleLog;
        ChartRange autoY = AutoRangeY(a);
        if (!m_autoScaleData && axis.hadAutoRange) {
            autoY = axis.lastAutoRange;
        }
        axis.lastAutoRange = autoY;
        axis.hadAutoRange = true;
        ChartRange y = ApplyManual(autoY, axis.manualControl, axis.manualMin, axis.manualMax);
        // Only the axis the zoom was made on takes the zoomed Y range, whatever that axis's manual
        // control is; the other axes keep their own ranges.
        if (m_zoomed && a == m_zoomAxis) {
            y = m_zoomY;
        }
        axis.shown = Sanitize(y, yLog);
    }
}

// The union of every subset's X extent, whichever Y axis the subset belongs to. On a log axis each
// subset gives its smallest positive X, and subsets with none are skipped. Unlike Y, no padding is
// added. With nothing to measure, the result is the default range from Sanitize.
ChartRange PESGraph::AutoRangeX() {
    const bool log = m_xScaleControl == kScaleLog;
    bool any = false;
    ChartRange r;
    for (const TraceExtent& e : m_extents) {
        if (log ? !e.anyPositiveX : !e.any) {
            continue;
        }
        const double lo = log ? e.minPositiveX : e.minX;
        // The first contributing subset seeds both ends, so the starting contents of r never take
        // part.
        r.min = any ? std::min(r.min, lo) : lo;
        r.max = any ? std::max(r.max, e.maxX) : e.maxX;
        any = true;
    }
    return any ? Sanitize(r, log) : Sanitize(ChartRange{NAN, NAN}, log);
}

// Works like AutoRangeX, but only over the subsets that AxisOfSubset assigns to this axis, and it
// adds padding. An axis with no drawable data, or with no positive Y on a log axis, gets the
// unpadded default {0, 1} or {1, 10}.
ChartRange PESGraph::AutoRangeY(int axis) {
    const bool log = m_axes[static_cast<std::size_t>(axis)].scaleControl == kScaleLog;
    bool any = false;
    ChartRange r;
    for (int s = 0; s < m_subsets; ++s) {
        const TraceExtent& e = m_extents[static_cast<std::size_t>(s)];
        if (AxisOfSubset(s) != axis || (log ? !e.anyPositiveY : !e.any)) {
            continue;
        }
        const double lo = log ? e.minPositiveY : e.minY;
        r.min = any ? std::min(r.min, lo) : lo;
        r.max = any ? std::max(r.max, e.maxY) : e.maxY;
        any = true;
    }
    // Sanitize runs before Padded so that equal ends have width to pad: all Y at 5 gives {4.5,
    // 5.5} and then {4.45, 5.55}.
    return any ? Padded(Sanitize(r, log), log) : Sanitize(ChartRange{NAN, NAN}, log);
}

// Tears the whole scene down and builds it again. First the ranges, then the layout rows from top
// to bottom: titles, upper tables, one axis rect per Y axis, the legend, lower tables. Then come
// graphs, annotations and mouse behaviour, and last a replot. Traces are reduced for the largest
// of minimumColumns, the widget width and kMinColumns. An 800-pixel widget with 0 passed gives
// 1024 columns; a 1900-pixel one gives 1900. The count used is kept in m_builtColumns.
void PESGraph::RebuildScene(int minimumColumns) {
    ComputeRanges();

    m_plot->clearItems();
    m_plot->clearPlottables();
    // Clearing the layout deletes its elements, the old axis rects among them, so the stored
    // pointers to those rects are dropped too.
    m_plot->plotLayout()->clear();
    m_axisRects.clear();
    m_plot->setBackground(QBrush(ToQColor(m_deskColor)));
    if (m_deskGradient) {
        // The gradient runs down the widget's height, lighter at the top and darker at the bottom,
        // and replaces the flat brush set above. The height is held at 1 or more so that a widget
        // not yet sized still gets a valid gradient.
        QLinearGradient gradient(0, 0, 0, std::max(m_plot->height(), 1));
        gradient.setColorAt(0.0, ToQColor(m_deskColor).lighter(115));
        gradient.setColorAt(1.0, ToQColor(m_deskColor).darker(110));
        m_plot->setBackground(QBrush(gradient));
    }

    QCPLayoutGrid* layout = m_plot->plotLayout();
    const QColor textColor = ToQColor(m_textColor);
    const QFont baseFont = m_plot->font();
    int row = 0;
    // Each fixed element takes the next full-width row in column 0. The tiny stretch keeps fixed
    // rows at their minimum height and gives the spare height to the axis rows.
    auto addFixed = [&](QCPLayoutElement* element) {
        layout->addElement(row, 0, element);
        layout->setRowStretchFactor(row, kFixedRowStretch);
        ++row;
    };
    if (!m_mainTitle.isEmpty()) {
        QFont font = ScaledFont(baseFont, 1.3);
        font.setBold(true);
        auto* title = new QCPTextElement(m_plot, m_mainTitle, font);
        title->setTextColor(textColor);
        addFixed(title);
    }
    if (!m_subTitle.isEmpty()) {
        QFont font = baseFont;
        font.setItalic(true);
        auto* subTitle = new QCPTextElement(m_plot, m_subTitle, font);
        subTitle->setTextColor(textColor);
        addFixed(subTitle);
    }
    for (const ChartTable& table : m_tables) {
        // Tables go above or below the graph by location code, and each group keeps the order of
        // m_tables.
        if (table.shown && table.location < kTableBelowGraph) {
            addFixed(new TableElement(m_plot, table, ScaledFont(baseFont, table.textSize / 100.0)));
        }
    }
    const int axisCount = AxisCount();
    // Axis rects take rows row to row + axisCount - 1, so the counter moves past them before the
    // legend and lower tables are added.
    BuildAxisRects(row, axisCount);
    row += axisCount;

    const int columns = std::max({minimumColumns, m_plot->width(), kMinColumns});
    // Graphs need the axis rects just built and the ranges from ComputeRanges; the returned vector
    // is indexed by subset.
    const std::vector<QCPGraph*> graphs = BuildGraphs(columns);

    const std::vector<int> legendSubsets = LegendSubsets();
    if (!legendSubsets.empty()) {
        // The legend sits centred between two empty cells that take the spare width.
        auto* row = new QCPLayoutGrid;
        addFixed(row);
        auto* legend = new QCPLegend;
        row->addElement(0, 0, new QCPLayoutElement(m_plot));
        row->addElement(0, 1, legend);
        row->addElement(0, 2, new QCPLayoutElement(m_plot));
        legend->setLayer(QStringLiteral("legend"));
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setWrap(kLegendColumns);
        // The legend font factor is held to 0.75–2.0, so a factor of 3.0 gives twice the base
        // size.
        legend->setFont(ScaledFont(baseFont, std::clamp(m_legendFontFactor, 0.75, 2.0)));
        legend->setTextColor(textColor);
        legend->setBrush(QBrush(ToQColor(m_backColor)));
        legend->setBorderPen(QPen(ToQColor(m_shadowColor)));
        for (int s : legendSubsets) {
            // LegendSubsets gives subset numbers, which index graphs directly.
            graphs[static_cast<std::size_t>(s)]->addToLegend(legend);
        }
        // Set only after the entries are added, because the minimum size depends on them; without
        // the cap the legend itself would take the spare width.
        legend->setMaximumSize(legend->minimumOuterSizeHint());
    }
    for (const ChartTable& table : m_tables) {
        if (table.shown && table.location >= kTableBelowGraph) {
            addFixed(new TableElement(m_plot, table, ScaledFont(baseFont, table.textSize / 100.0)));
        }
    }

    BuildAnnotations();
    // In custom mode the plot only reports the rectangle the mouse drew and takes no zoom action
    // of its own. With no zoom style, dragging draws no rectangle.
    m_plot->setSelectionRectMode(m_zoomStyle == ZoomStyle::None ? QCP::srmNone : QCP::srmCustom);
    // The cross cursor appears only when hot spots are allowed and the cursor mode is the hot-spot
    // mode.
    m_plot->setCursor(m_allowHotSpots && m_cursorMode == kCursorHotSpot ? Qt::CrossCursor
                                                                        : Qt::ArrowCursor);
    m_built = true;
    m_builtColumns = columns;
    Replot();
}

// Adds one axis rect per Y axis, from firstRow down, and records the row weights in m_axisWeights
// for BalanceAxisHeights. A non-negative proportion is used as given. Axes with a negative one
// share what the given ones leave, with at least 0.1 to share in all. With proportions 0.5, -1, -1
// each unset axis gets 0.25; with 1.2 and one unset axis, that axis gets 0.1.
void PESGraph::BuildAxisRects(int firstRow, int count) {
    QCPLayoutGrid* layout = m_plot->plotLayout();
    m_firstAxisRow = firstRow;
    m_axisWeights.clear();
    double given = 0.0;
    int unset = 0;
    for (int a = 0; a < count; ++a) {
        const double p = m_axes[static_cast<std::size_t>(a)].proportion;
        if (p >= 0.0) {
            given += p;
        } else {
            ++unset;
        }
    }
    const double share = unset > 0 ? std::max(1.0 - given, 0.1) / unset : 0.0;

    const QColor back = ToQColor(m_backColor);
    const QColor fore = ToQColor(m_foreColor);
    const QColor xColor = ToQColor(m_xAxisColor);
    const QColor yColor = ToQColor(m_yAxisColor);
    const bool xLog = m_xScaleControl == kScaleLog;
    const int gap = m_separators ? kSeparatorGap : 0;
    for (int a = 0; a < count; ++a) {
        const AxisSettings& settings = m_axes[static_cast<std::size_t>(a)];
        const bool last = a == count - 1;
        auto* rect = new QCPAxisRect(m_plot, true);
        layout->addElement(firstRow + a, 0, rect);
        const double p = settings.proportion >= 0.0 ? settings.proportion : share;
        // Weights are floored at 0.01, so an axis set to proportion 0 still keeps a sliver of
        // height and the total weight stays positive.
        m_axisWeights.push_back(std::max(p, 0.01));
        layout->setRowStretchFactor(firstRow + a, m_axisWeights.back());
        // The shared margin group lines up the left and right edges of the stacked plotting areas
        // even when their Y labels differ in width.
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_marginGroup);
        rect->setBackground(QBrush(back));
        // When axes are stacked, only the sides and the outer top and bottom margins are sized
        // automatically; the facing edges get the fixed gap. With separators and three axes, the
        // top rect has 5 pixels below it, the middle one 5 above and below, and the last 5 above;
        // without separators all these gaps are 0.
        if (count > 1) {
            QCP::MarginSides sides = QCP::msLeft | QCP::msRight;
            if (a == 0) {
                sides |= QCP::msTop;
            }
            if (last) {
                sides |= QCP::msBottom;
            }
            rect->setAutoMargins(sides);
            rect->setMargins(QMargins(0, a == 0 ? 0 : gap, 0, last ? 0 : gap));
        }

        QCPAxis* x = rect->axis(QCPAxis::atBottom);
        StyleAxis(x, xLog, xColor, fore);
        x->setRange(m_shownX.min, m_shownX.max);
        // All rects share the X range, but only the bottom one shows X tick labels and the X
        // label.
        x->setTickLabels(last);
        x->setLabel(last ? m_xLabel : QString());
        QCPAxis* y = rect->axis(QCPAxis::atLeft);
        StyleAxis(y, settings.scaleControl == kScaleLog, yColor, fore);
        y->setRange(settings.shown.min, settings.shown.max);
        y->setLabel(settings.label);
        // The top and right axes are styled with the X and Y axis colours respectively.
        StyleFrameAxis(rect->axis(QCPAxis::atTop), xColor);
        StyleFrameAxis(rect->axis(QCPAxis::atRight), yColor);

        // Bands are added only for a positive alpha, which is capped at 255.
        if (m_gridBandAlpha > 0) {
            QColor band = fore;
            band.setAlpha(std::clamp(m_gridBandAlpha, 0, 255));
            // Owned by the axis rect so it goes with it at the next rebuild.
            (new GridBands(m_plot, rect, band))->setParent(rect);
        }
        m_axisRects.push_back(rect);
    }
}

// Adds one graph per subset, in subset order, on the axis rect of that subset's axis. Each graph
// gets the subset's points reduced for the given column count against the ranges now shown. The
// kept indices, counted from the subset's start, are stored in m_drawn for DrawnPoints and
// DrawnPointCount.
std::vector<QCPGraph*> PESGraph::BuildGraphs(int columns) {
    std::vector<QCPGraph*> graphs;
    graphs.reserve(static_cast<std::size_t>(m_subsets));
    m_drawn.assign(static_cast<std::size_t>(m_subsets), {});
    const bool xLog = m_xScaleControl == kScaleLog;
    for (int s = 0; s < m_subsets; ++s) {
        const SubsetStyle& style = m_styles[static_cast<std::size_t>(s)];
        const int axis = AxisOfSubset(s);
        const AxisSettings& settings = m_axes[static_cast<std::size_t>(axis)];
        QCPAxisRect* rect = m_axisRects[static_cast<std::size_t>(axis)];
        QCPGraph* graph =
            m_plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        graphs.push_back(graph);
        // The data handed over is already reduced, so the library's own sampling is switched off.
        graph->setAdaptiveSampling(false);
        graph->setName(style.label);
        const QColor color = ToQColor(style.color);
        graph->setPen(LinePen(style.lineType, color));
        // Line draws lines only, Point draws markers only, and any other method draws both.
        const bool points = m_method != PlottingMethod::Line;
        graph->setLineStyle(m_method == PlottingMethod::Point ? QCPGraph::lsNone
                                                              : QCPGraph::lsLine);
        if (points) {
            graph->setScatterStyle(PointStyle(style.pointType, color, m_pointSize));
        }

        DecimationRequest request;
        request.xScale = {m_shownX.min, m_shownX.max, xLog};
        request.yScale = {settings.shown.min, settings.shown.max,
                          settings.scaleControl == kScaleLog};
        request.columns = columns;
        // Rows equal columns, so a scatter plot is reduced on a square grid.
        request.rows = columns;
        request.scatter = m_method == PlottingMethod::Point;
        request.nullX = m_nullX;
        request.nullY = m_nullY;
        // The cached xAscending flag selects the binary-search reduction for sorted X.
        request.xAscending = m_extents[static_cast<std::size_t>(s)].xAscending;
        const std::size_t begin = static_cast<std::size_t>(s) * m_points;
        const std::span<const double> xs = std::span<const double>(m_x).subspan(begin, m_points);
        const std::span<const double> ys = std::span<const double>(m_y).subspan(begin, m_points);
        std::vector<std::size_t> kept;
        // A subset with no drawable point skips reduction and gets an empty graph.
        if (m_extents[static_cast<std::size_t>(s)].any) {
            kept = DecimateTrace(xs, ys, request);
        }

        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(kept.size()));
        bool sorted = true;
        for (std::size_t i : kept) {
            // sorted stays true only while each kept X is at least the one before it.
            sorted = sorted && (data.isEmpty() || xs[i] >= data.back().key);
            data.append(QCPGraphData(xs[i], ys[i]));
        }
        // The flag tells the container whether it must sort by key itself; kept indices follow
        // data order, so unsorted X data gets reordered by X here.
        graph->data()->set(data, sorted);
        m_drawn[static_cast<std::size_t>(s)] = std::move(kept);
    }
    return graphs;
}

// Places graph annotations as markers, with optional text, on their axis rect. Vertical-line
// annotations go across every axis rect, with their text shown once at the top. Nothing is placed
// before any axis rect exists, since every item needs one.
void PESGraph::BuildAnnotations() {
    if (m_axisRects.empty()) {
        return;
    }
    const QFont font = ScaledFont(m_plot->font(), m_annotationTextSize / 100.0);
    const bool xLog = m_xScaleControl == kScaleLog;
    const int lastAxis = static_cast<int>(m_axisRects.size()) - 1;

    for (const GraphAnnotation& a : m_graphAnnotations) {
        // An out-of-range axis number is clamped to the nearest rect: 5 with two axes uses axis 1,
        // and -1 uses axis 0.
        const int axis = std::clamp(a.axis, 0, lastAxis);
        const bool yLog = m_axes[static_cast<std::size_t>(axis)].scaleControl == kScaleLog;
        // Annotations whose point cannot be drawn on the current X or Y scale are left out.
        if (!IsDrawableValue(a.x, NAN, xLog) || !IsDrawableValue(a.y, NAN, yLog)) {
            continue;
        }
        QCPAxisRect* rect = m_axisRects[static_cast<std::size_t>(axis)];
        const QColor color = ToQColor(a.color);
        auto* marker = new QCPItemTracer(m_plot);
        marker->setClipAxisRect(rect);
        marker->position->setType(QCPItemPosition::ptPlotCoords);
        marker->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        marker->position->setCoords(a.x, a.y);
        marker->setPen(QPen(color));
        // Measure annotations show a plus of size 9; all others show a circle of size 4.
        if (a.type == kAnnotationMeasure) {
            marker->setStyle(QCPItemTracer::tsPlus);
            marker->setSize(9);
        } else {
            marker->setStyle(QCPItemTracer::tsCircle);
            marker->setSize(4);
        }
        if (!a.text.isEmpty()) {
            auto* text = new QCPItemText(m_plot);
            text->setClipAxisRect(rect);
            // With the marker as parent anchor the coordinates are a pixel offset, so the text
            // starts 6 pixels right of the marker and 3 above it.
            text->position->setParentAnchor(marker->position);
            text->position->setCoords(6, -3);
            text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            text->setFont(font);
            text->setColor(color);
            text->setText(a.text);
        }
    }

    for (const VertLineAnnotation& v : m_vertLineAnnotations) {
        if (!IsDrawableValue(v.x, NAN, xLog)) {
            continue;
        }
        const QColor color = ToQColor(v.color);
        // One line per axis rect, each clipped to its own rect, so the line crosses all the
        // stacked graphs.
        for (QCPAxisRect* rect : m_axisRects) {
            auto* line = new QCPItemStraightLine(m_plot);
            line->setClipAxisRect(rect);
            line->setPen(LinePen(v.type, color));
            for (QCPItemPosition* p : {line->point1, line->point2}) {
                p->setTypeX(QCPItemPosition::ptPlotCoords);
                // X is a data coordinate while Y is a fraction of the rect's height, so 0 to 1
                // spans the rect whatever its Y range.
                p->setTypeY(QCPItemPosition::ptAxisRectRatio);
                p->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
                p->setAxisRect(rect);
            }
            line->point1->setCoords(v.x, 0.0);
            line->point2->setCoords(v.x, 1.0);
        }
        if (!v.text.isEmpty()) {
            // The text's top-left corner sits at the line's X on the top edge of the first axis
            // rect, so the label appears once for the whole stack.
            QCPAxisRect* top = m_axisRects.front();
            auto* text = new QCPItemText(m_plot);
            text->setClipAxisRect(top);
            text->position->setTypeX(QCPItemPosition::ptPlotCoords);
            text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            text->position->setAxes(top->axis(QCPAxis::atBottom), top->axis(QCPAxis::atLeft));
            text->position->setAxisRect(top);
            text->position->setCoords(v.x, 0.0);
            text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
            text->setFont(font);
            text->setColor(color);
            text->setText(v.text);
        }
    }
}

// Needs the rects and m_axisWeights from BuildAxisRects. The trial layout gives each rect its
// current margins, which include the gaps and the bottom rect's tick-label space.
void PESGraph::BalanceAxisHeights() {
    if (m_axisRects.size() < 2) {
        return;
    }
    // The layout shares heights by stretch over whole rows, margins included, and only
    // the bottom axis carries tick labels; set the stretches so that the plotting areas
    // themselves get their proportions. Margins come from a trial layout.
    QCPLayoutGrid* layout = m_plot->plotLayout();
    // These three update passes lay the plot out without drawing, so the heights and margins read
    // below are current.
    layout->update(QCPLayoutElement::upPreparation);
    layout->update(QCPLayoutElement::upMargins);
    layout->update(QCPLayoutElement::upLayout);
    double outer = 0.0;
    double margins = 0.0;
    double weights = 0.0;
    for (std::size_t a = 0; a < m_axisRects.size(); ++a) {
        const QCPAxisRect* rect = m_axisRects[a];
        outer += rect->outerRect().height();
        margins += rect->margins().top() + rect->margins().bottom();
        weights += m_axisWeights[a];
    }
    // Inner is the height left for the plotting areas once every rect's top and bottom margins are
    // taken off.
    const double inner = outer - margins;
    if (inner <= 0.0 || weights <= 0.0) {
        return;
    }
    // Each row's stretch is its share of the inner height plus its own margins, in pixels. With
    // equal weights, two rows of 300 pixels and margins of 15 and 45, inner is 540. The stretches
    // become 285 and 315, giving both plotting areas 270 pixels.
    for (std::size_t a = 0; a < m_axisRects.size(); ++a) {
        const QCPAxisRect* rect = m_axisRects[a];
        const double height =
            m_axisWeights[a] / weights * inner + rect->margins().top() + rect->margins().bottom();
        layout->setRowStretchFactor(m_firstAxisRow + static_cast<int>(a), std::max(height, 1.0));
    }
}

void PESGraph::Replot() {
    m_plot->replot();
}

// Rebuilds with no minimum column count, so reduction follows the current width, at least
// kMinColumns. Any exception from the rebuild is caught and dropped here and does not reach the
// caller.
void PESGraph::RedrawAfterViewChange() {
    try {
        RebuildScene(0);
    } catch (...) {
    }
}

// Returns the points a subset's graph was given, in data coordinates, from the kept indices offset
// by the subset's start. An unknown subset, or a call before the first build, gives an empty list.
std::vector<QPointF> PESGraph::DrawnPoints(int subset) const {
    std::vector<QPointF> points;
    if (subset < 0 || subset >= static_cast<int>(m_drawn.size())) {
        return points;
    }
    const std::size_t begin = static_cast<std::size_t>(subset) * m_points;
    for (std::size_t i : m_drawn[static_cast<std::size_t>(subset)]) {
        points.emplace_back(m_x[begin + i], m_y[begin + i]);
    }
    return points;
}

QColor PESGraph::SubsetDrawColor(int subset) const {
    // Graph index equals subset number because BuildGraphs adds one graph per subset in order
    // after the plottables are cleared. Without such a graph, the configured subset colour is
    // used.
    if (subset >= 0 && subset < m_plot->graphCount()) {
        return m_plot->graph(subset)->pen().color();
    }
    return ToQColor(SubsetColor(subset));
}

int PESGraph::DrawnPointCount(int subset) const {
    // Counts the points the subset's graph received after reduction; an unknown subset gives 0.
    if (subset < 0 || subset >= static_cast<int>(m_drawn.size())) {
        return 0;
    }
    return static_cast<int>(m_drawn[static_cast<std::size_t>(subset)].size());
}

}  // namespace korvane

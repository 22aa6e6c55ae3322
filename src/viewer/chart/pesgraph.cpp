/*
 * Keeps a chart's whole state in plain fields and vectors and hosts a QCustomPlot widget whose
 * mouse, selection, context-menu and before-replot signals go to its handlers. X and Y data are
 * flat arrays of subsets x points, subset-major, and every change of either count refills them
 * with NaN. Axis settings, tables and annotations live in vectors that grow to the index written;
 * axis and table indexes are clamped to 16 entries. Setters without an index act on the working
 * axis or working table, so SetWorkingAxis or SetWorkingTable must come first. Getters given an
 * unknown index return defaults and grow nothing.
 */
#include "viewer/chart/pesgraph.h"

#include "viewer/chart/chartlayers.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {
namespace {

// Enough stacked axes and tables for any page; indexes beyond are clamped so a stray
// value cannot make the chart allocate without bound.
constexpr int kMaxAxes = 16;
constexpr int kMaxTables = 16;

// Default subset colours in the 0x00BBGGRR settings form. Subset s takes entry s mod 8, so the
// ninth subset repeats the first colour.
constexpr ChartColor kDefaultSubsetColors[] = {
    0x00C00000, 0x000000C0, 0x00008000, 0x00808000, 0x00800080, 0x00008080, 0x00404040, 0x000080FF,
};

// Shared empty table that Table returns for an index never written, so callers always get a
// reference.
const ChartTable kEmptyTable{};

}  // namespace

QString ChartTable::Text(int row, int column) const {
    // Out-of-range coordinates, and cells missing from a short cells vector, read as empty text.
    // Example: in a 3 x 4 table, row 2 column 1 reads cells[9].
    if (row < 0 || column < 0 || row >= rows || column >= columns) {
        return {};
    }
    const std::size_t index = static_cast<std::size_t>(row) * columns + column;
    return index < cells.size() ? cells[index] : QString();
}

PESGraph::PESGraph(QWidget* parent)
    : QWidget(parent),
      m_nullX(std::numeric_limits<double>::quiet_NaN()),
      m_nullY(std::numeric_limits<double>::quiet_NaN()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_plot = new QCustomPlot(this);
    layout->addWidget(m_plot);
    m_plot->setAutoAddPlottableToLegend(false);
    m_plot->setContextMenuPolicy(Qt::CustomContextMenu);
    m_marginGroup = new QCPMarginGroup(m_plot);

    connect(m_plot, &QCustomPlot::mousePress, this, &PESGraph::OnMousePress);
    connect(m_plot, &QCustomPlot::mouseMove, this, &PESGraph::OnMouseMove);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &PESGraph::OnMouseRelease);
    connect(m_plot->selectionRect(), &QCPSelectionRect::accepted, this,
            &PESGraph::OnSelectionAccepted);
    connect(m_plot, &QWidget::customContextMenuRequested, this, &PESGraph::ShowContextMenu);
    // Connected to beforeReplot, so BalanceAxisHeights runs ahead of each replot.
    connect(m_plot, &QCustomPlot::beforeReplot, this, &PESGraph::BalanceAxisHeights);

    // One axis and one style with the first default colour exist before any subset count is set.
    m_axes.resize(1);
    m_styles.resize(1);
    m_styles[0].color = kDefaultSubsetColors[0];
    ResizeData();
    RebuildScene(0);
}

PESGraph::~PESGraph() = default;

// ---- layout ------------------------------------------------------------------------

void PESGraph::SetSubsets(int count) {
    // Styles of kept subsets survive, and only new ones take default colours. Example: going from
    // 2 to 4 subsets gives subsets 2 and 3 the colours 0x00008000 and 0x00808000.
    const int old = m_subsets;
    m_subsets = std::max(count, 0);
    m_styles.resize(static_cast<std::size_t>(m_subsets));
    for (int s = old; s < m_subsets; ++s) {
        m_styles[static_cast<std::size_t>(s)].color =
            kDefaultSubsetColors[s % std::size(kDefaultSubsetColors)];
    }
    // All X and Y data are discarded on any count change, so data must be set after SetSubsets and
    // SetPoints.
    ResizeData();
}

void PESGraph::SetPoints(int count) {
    m_points = std::max(count, 0);
    ResizeData();
}

void PESGraph::ResizeData() {
    // Example: 3 subsets of 100 points make 300 entries, with subset 1 at indexes 100 to 199.
    const std::size_t size = static_cast<std::size_t>(m_subsets) * m_points;
    // Fresh entries hold NaN, which is never drawn whatever null values are set later.
    m_x.assign(size, std::numeric_limits<double>::quiet_NaN());
    m_y.assign(size, std::numeric_limits<double>::quiet_NaN());
    InvalidateExtents();
}

PESGraph::AxisSettings& PESGraph::Axis(int axis) {
    // Any index, negative or too large, is clamped into 0 to 15, and the vector grows to reach it,
    // so this accessor always returns a valid entry. Example: Axis(20) grows the vector to 16
    // entries and returns the last.
    const int index = std::clamp(axis, 0, kMaxAxes - 1);
    if (index >= static_cast<int>(m_axes.size())) {
        m_axes.resize(static_cast<std::size_t>(index) + 1);
    }
    return m_axes[static_cast<std::size_t>(index)];
}

const PESGraph::AxisSettings* PESGraph::FindAxis(int axis) const {
    // Unlike Axis, this lookup never grows the vector; an axis never touched gives nullptr.
    if (axis < 0 || axis >= static_cast<int>(m_axes.size())) {
        return nullptr;
    }
    return &m_axes[static_cast<std::size_t>(axis)];
}

void PESGraph::SetMultiAxesSubsets(int axis, int count) {
    // A negative axis is ignored here instead of being clamped to axis 0.
    if (axis < 0) {
        return;
    }
    Axis(axis).subsets = std::max(count, 0);
}

int PESGraph::MultiAxesSubsets(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    return a ? a->subsets : 0;
}

void PESGraph::SetMultiAxesProportions(int axis, double fraction) {
    // NaN or infinite fractions are ignored; others are clamped to 0 to 1.
    if (axis < 0 || !std::isfinite(fraction)) {
        return;
    }
    Axis(axis).proportion = std::clamp(fraction, 0.0, 1.0);
}

double PESGraph::MultiAxesProportion(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    // -1 marks an axis that was never created.
    return a ? a->proportion : -1.0;
}

void PESGraph::SetMultiAxesSeparators(bool on) {
    m_separators = on;
}

void PESGraph::SetWorkingAxis(int axis) {
    // Touching the axis makes it exist, so later setters and FindAxis see it.
    m_workingAxis = std::clamp(axis, 0, kMaxAxes - 1);
    Axis(m_workingAxis);
}

int PESGraph::AxisCount() const {
    // The count runs to the last axis that has subsets, with a floor of one; an empty axis between
    // used ones still counts. Example: subset counts 2, 0, 1 give 3 axes.
    int count = 1;
    for (int a = 0; a < static_cast<int>(m_axes.size()); ++a) {
        if (m_axes[static_cast<std::size_t>(a)].subsets > 0) {
            count = a + 1;
        }
    }
    return count;
}

int PESGraph::AxisOfSubset(int subset) const {
    // Walks the running total of subset counts. Example: counts 2 and 3 put subsets 0 and 1 on
    // axis 0 and subsets 2 to 4 on axis 1; subset 7, past every count, falls to the last axis, 1.
    const int count = AxisCount();
    int end = 0;
    for (int a = 0; a < count; ++a) {
        end += m_axes[static_cast<std::size_t>(a)].subsets;
        if (subset < end) {
            return a;
        }
    }
    return count - 1;
}

// ---- data --------------------------------------------------------------------------

void PESGraph::SetData(std::vector<double>& target, std::span<const double> values) {
    // Copies as many values as fit; extra values are dropped and a short input leaves the rest
    // NaN. Example: 250 values into 300 slots leave the last 50 NaN.
    const std::size_t n = std::min(values.size(), target.size());
    std::copy_n(values.begin(), n, target.begin());
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(),
              std::numeric_limits<double>::quiet_NaN());
    InvalidateExtents();
}

void PESGraph::SetXData(std::span<const double> values) {
    SetData(m_x, values);
}

void PESGraph::SetYData(std::span<const double> values) {
    SetData(m_y, values);
}

double PESGraph::XData(int subset, int point) const {
    // Out-of-range subsets or points read as NaN.
    if (subset < 0 || subset >= m_subsets || point < 0 || point >= m_points) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return m_x[static_cast<std::size_t>(subset) * m_points + point];
}

double PESGraph::YData(int subset, int point) const {
    if (subset < 0 || subset >= m_subsets || point < 0 || point >= m_points) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return m_y[static_cast<std::size_t>(subset) * m_points + point];
}

void PESGraph::SetNullDataValueX(double value) {
    m_nullX = value;
    InvalidateExtents();
}

void PESGraph::SetNullDataValueY(double value) {
    m_nullY = value;
    InvalidateExtents();
}

void PESGraph::InvalidateExtents() {
    m_extentsValid = false;
    // m_drawn is emptied along with the extents flag whenever data or null values change.
    m_drawn.clear();
}

// ---- texts and look ----------------------------------------------------------------

void PESGraph::SetYAxisLabel(const QString& text) {
    // Labels the working axis, creating it if needed.
    Axis(m_workingAxis).label = text;
}

QString PESGraph::YAxisLabel(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    return a ? a->label : QString();
}

void PESGraph::SetSubsetLabels(int subset, const QString& text) {
    if (subset >= 0 && subset < m_subsets) {
        m_styles[static_cast<std::size_t>(subset)].label = text;
    }
}

QString PESGraph::SubsetLabel(int subset) const {
    if (subset < 0 || subset >= m_subsets) {
        return {};
    }
    return m_styles[static_cast<std::size_t>(subset)].label;
}

void PESGraph::SetSubsetsToLegend(int slot, int subset) {
    // Any call, even with a negative slot, switches the legend from label-driven to the explicit
    // slot list.
    m_legendListSet = true;
    if (slot < 0) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(slot);
    if (subset < 0) {
        // A negative subset cuts the list at this slot, removing it and every later slot.
        if (index < m_legendSlots.size()) {
            m_legendSlots.resize(index);
        }
        return;
    }
    if (index >= m_legendSlots.size()) {
        // Gaps made by writing past the end are filled with -1, which LegendSubsets skips.
        m_legendSlots.resize(index + 1, -1);
    }
    m_legendSlots[index] = subset;
}

std::vector<int> PESGraph::LegendSubsets() const {
    std::vector<int> subsets;
    // Without an explicit list, the legend shows every subset with a non-empty label, in subset
    // order.
    if (!m_legendListSet) {
        for (int s = 0; s < m_subsets; ++s) {
            if (!m_styles[static_cast<std::size_t>(s)].label.isEmpty()) {
                subsets.push_back(s);
            }
        }
        return subsets;
    }
    for (int s : m_legendSlots) {
        // Slots naming a subset that no longer exists are skipped, so shrinking the subset count
        // prunes the legend without editing the list.
        if (s >= 0 && s < m_subsets) {
            subsets.push_back(s);
        }
    }
    return subsets;
}

void PESGraph::SetSubsetColors(int subset, ChartColor color) {
    if (subset >= 0 && subset < m_subsets) {
        m_styles[static_cast<std::size_t>(subset)].color = color;
    }
}

ChartColor PESGraph::SubsetColor(int subset) const {
    // Out-of-range subsets read as colour 0, black; the two getters below fall back to a thin
    // solid line and a solid dot.
    return subset >= 0 && subset < m_subsets ? m_styles[static_cast<std::size_t>(subset)].color : 0;
}

void PESGraph::SetSubsetLineTypes(int subset, int type) {
    if (subset >= 0 && subset < m_subsets) {
        m_styles[static_cast<std::size_t>(subset)].lineType = type;
    }
}

int PESGraph::SubsetLineType(int subset) const {
    return subset >= 0 && subset < m_subsets ? m_styles[static_cast<std::size_t>(subset)].lineType
                                             : kLineThinSolid;
}

void PESGraph::SetSubsetPointTypes(int subset, int code) {
    if (subset >= 0 && subset < m_subsets) {
        m_styles[static_cast<std::size_t>(subset)].pointType = code;
    }
}

int PESGraph::SubsetPointType(int subset) const {
    return subset >= 0 && subset < m_subsets ? m_styles[static_cast<std::size_t>(subset)].pointType
                                             : kPointDotSolid;
}

void PESGraph::SetDataPrecision(int decimals) {
    // Decimals are clamped to 0 to 7.
    m_dataPrecision = std::clamp(decimals, 0, 7);
}

// ---- scaling -----------------------------------------------------------------------

void PESGraph::SetYAxisScaleControl(int control) {
    Axis(m_workingAxis).scaleControl = control;
}

int PESGraph::YAxisScaleControl(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    // An axis never created reads as linear.
    return a ? a->scaleControl : kScaleLinear;
}

void PESGraph::SetManualScaleControlY(int control) {
    Axis(m_workingAxis).manualControl = control;
}

void PESGraph::SetManualMinY(double value) {
    Axis(m_workingAxis).manualMin = value;
}

void PESGraph::SetManualMaxY(double value) {
    Axis(m_workingAxis).manualMax = value;
}

ChartRange PESGraph::VisibleRangeY(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    // An axis never created reports the default range 0 to 1.
    return a ? a->shown : ChartRange{};
}

// ---- annotations and tables --------------------------------------------------------

void PESGraph::SetGraphAnnotation(int index, const GraphAnnotation& annotation) {
    // A negative index clears every graph annotation.
    if (index < 0) {
        m_graphAnnotations.clear();
        return;
    }
    const std::size_t i = static_cast<std::size_t>(index);
    if (i >= m_graphAnnotations.size()) {
        // Writing past the end fills the gap with placeholders at NaN coordinates. Example:
        // setting index 3 on an empty list creates three such placeholders before it.
        GraphAnnotation hidden;
        hidden.x = std::numeric_limits<double>::quiet_NaN();
        hidden.y = hidden.x;
        m_graphAnnotations.resize(i + 1, hidden);
    }
    m_graphAnnotations[i] = annotation;
}

void PESGraph::SetVertLineAnnotation(int index, const VertLineAnnotation& annotation) {
    // Same rules as graph annotations: a negative index clears all, and gaps get a NaN x.
    if (index < 0) {
        m_vertLineAnnotations.clear();
        return;
    }
    const std::size_t i = static_cast<std::size_t>(index);
    if (i >= m_vertLineAnnotations.size()) {
        VertLineAnnotation hidden;
        hidden.x = std::numeric_limits<double>::quiet_NaN();
        m_vertLineAnnotations.resize(i + 1, hidden);
    }
    m_vertLineAnnotations[i] = annotation;
}

void PESGraph::SetWorkingTable(int table) {
    // The index is clamped to 0 to 15, and the table is created at once.
    m_workingTable = std::clamp(table, 0, kMaxTables - 1);
    WorkingTableRef();
}

ChartTable& PESGraph::WorkingTableRef() {
    if (m_workingTable >= static_cast<int>(m_tables.size())) {
        m_tables.resize(static_cast<std::size_t>(m_workingTable) + 1);
    }
    return m_tables[static_cast<std::size_t>(m_workingTable)];
}

namespace {

// Resizes a table's cells to rows x columns keeping every text at its row and column.
void ReshapeTable(ChartTable& t, int rows, int columns) {
    // Copies the overlap of the old and new shapes; cells outside it are dropped or start empty.
    // Example: going from 2 x 3 to 3 x 2 keeps rows 0 and 1, columns 0 and 1.
    std::vector<QString> cells(static_cast<std::size_t>(rows) * columns);
    for (int r = 0; r < std::min(rows, t.rows); ++r) {
        for (int c = 0; c < std::min(columns, t.columns); ++c) {
            cells[static_cast<std::size_t>(r) * columns + c] = t.Text(r, c);
        }
    }
    t.cells = std::move(cells);
    t.rows = rows;
    t.columns = columns;
    // New column widths start at 0, so added columns fit their texts.
    t.columnWidths.resize(static_cast<std::size_t>(columns), 0);
}

}  // namespace

void PESGraph::SetTableRows(int rows) {
    ChartTable& t = WorkingTableRef();
    // Negative counts become 0, which empties the table's cells.
    ReshapeTable(t, std::max(rows, 0), t.columns);
}

void PESGraph::SetTableColumns(int columns) {
    ChartTable& t = WorkingTableRef();
    ReshapeTable(t, t.rows, std::max(columns, 0));
}

void PESGraph::SetTableHeaderRows(int rows) {
    WorkingTableRef().headerRows = std::max(rows, 0);
}

void PESGraph::SetTableHeaderColumn(bool on) {
    WorkingTableRef().headerColumn = on;
}

void PESGraph::SetTableColumnWidth(int column, int characters) {
    ChartTable& t = WorkingTableRef();
    if (column >= 0 && column < t.columns) {
        // Widths are stored only for existing columns, so the column count must be set first.
        t.columnWidths[static_cast<std::size_t>(column)] = std::max(characters, 0);
    }
}

void PESGraph::SetTableText(int row, int column, const QString& text) {
    ChartTable& t = WorkingTableRef();
    // Texts outside the current shape are dropped, so the table must be sized before it is filled.
    if (row >= 0 && column >= 0 && row < t.rows && column < t.columns) {
        t.cells[static_cast<std::size_t>(row) * t.columns + column] = text;
    }
}

void PESGraph::SetTableLocation(int code) {
    WorkingTableRef().location = code;
}

void PESGraph::SetTableBorder(int code) {
    WorkingTableRef().border = code;
}

void PESGraph::SetTableBackColor(ChartColor color) {
    WorkingTableRef().backColor = color;
}

void PESGraph::SetTableTextColor(ChartColor color) {
    WorkingTableRef().textColor = color;
}

void PESGraph::SetTableTextSize(int percent) {
    WorkingTableRef().textSize = percent;
}

void PESGraph::SetTableAxisLocation(int code) {
    WorkingTableRef().axisLocation = code;
}

void PESGraph::SetShowTableAnnotation(bool on) {
    WorkingTableRef().shown = on;
}

const ChartTable& PESGraph::Table(int table) const {
    if (table < 0 || table >= static_cast<int>(m_tables.size())) {
        // An index never written returns the shared empty table rather than growing the list.
        return kEmptyTable;
    }
    return m_tables[static_cast<std::size_t>(table)];
}

}  // namespace korvane

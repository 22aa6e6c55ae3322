#include "viewer/chart/pesgraph.h"

#include "viewer/chart/chartlayers.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolTip>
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
// A press and release closer than this (Manhattan distance, pixels) is a click.
constexpr int kClickDistance = 3;
// A zoom rectangle narrower or lower than this in a zoomed direction is ignored.
constexpr int kMinZoomPixels = 3;
// Printed charts are laid out at this resolution; output stays vector.
constexpr int kPrintDotsPerInch = 96;

constexpr ChartColor kDefaultSubsetColors[] = {
    0x00C00000, 0x000000C0, 0x00008000, 0x00808000, 0x00800080, 0x00008080, 0x00404040, 0x000080FF,
};

const ChartTable kEmptyTable{};

}  // namespace

QString ChartTable::Text(int row, int column) const {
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
    connect(m_plot, &QCustomPlot::beforeReplot, this, &PESGraph::BalanceAxisHeights);

    m_axes.resize(1);
    m_styles.resize(1);
    m_styles[0].color = kDefaultSubsetColors[0];
    ResizeData();
    RebuildScene(0);
}

PESGraph::~PESGraph() = default;

// ---- layout ------------------------------------------------------------------------

void PESGraph::SetSubsets(int count) {
    const int old = m_subsets;
    m_subsets = std::max(count, 0);
    m_styles.resize(static_cast<std::size_t>(m_subsets));
    for (int s = old; s < m_subsets; ++s) {
        m_styles[static_cast<std::size_t>(s)].color =
            kDefaultSubsetColors[s % std::size(kDefaultSubsetColors)];
    }
    ResizeData();
}

void PESGraph::SetPoints(int count) {
    m_points = std::max(count, 0);
    ResizeData();
}

void PESGraph::ResizeData() {
    const std::size_t size = static_cast<std::size_t>(m_subsets) * m_points;
    // Fresh entries hold NaN, which is never drawn whatever null values are set later.
    m_x.assign(size, std::numeric_limits<double>::quiet_NaN());
    m_y.assign(size, std::numeric_limits<double>::quiet_NaN());
    InvalidateExtents();
}

PESGraph::AxisSettings& PESGraph::Axis(int axis) {
    const int index = std::clamp(axis, 0, kMaxAxes - 1);
    if (index >= static_cast<int>(m_axes.size())) {
        m_axes.resize(static_cast<std::size_t>(index) + 1);
    }
    return m_axes[static_cast<std::size_t>(index)];
}

const PESGraph::AxisSettings* PESGraph::FindAxis(int axis) const {
    if (axis < 0 || axis >= static_cast<int>(m_axes.size())) {
        return nullptr;
    }
    return &m_axes[static_cast<std::size_t>(axis)];
}

void PESGraph::SetMultiAxesSubsets(int axis, int count) {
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
    if (axis < 0 || !std::isfinite(fraction)) {
        return;
    }
    Axis(axis).proportion = std::clamp(fraction, 0.0, 1.0);
}

double PESGraph::MultiAxesProportion(int axis) const {
    const AxisSettings* a = FindAxis(axis);
    return a ? a->proportion : -1.0;
}

void PESGraph::SetMultiAxesSeparators(bool on) {
    m_separators = on;
}

void PESGraph::SetWorkingAxis(int axis) {
    m_workingAxis = std::clamp(axis, 0, kMaxAxes - 1);
    Axis(m_workingAxis);
}

int PESGraph::AxisCount() const {
    int count = 1;
    for (int a = 0; a < static_cast<int>(m_axes.size()); ++a) {
        if (m_axes[static_cast<std::size_t>(a)].subsets > 0) {
            count = a + 1;
        }
    }
    return count;
}

int PESGraph::AxisOfSubset(int subset) const {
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
    m_drawn.clear();
}

// ---- texts and look ----------------------------------------------------------------

void PESGraph::SetYAxisLabel(const QString& text) {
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
    m_legendListSet = true;
    if (slot < 0) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(slot);
    if (subset < 0) {
        if (index < m_legendSlots.size()) {
            m_legendSlots.resize(index);
        }
        return;
    }
    if (index >= m_legendSlots.size()) {
        m_legendSlots.resize(index + 1, -1);
    }
    m_legendSlots[index] = subset;
}

std::vector<int> PESGraph::LegendSubsets() const {
    std::vector<int> subsets;
    if (!m_legendListSet) {
        for (int s = 0; s < m_subsets; ++s) {
            if (!m_styles[static_cast<std::size_t>(s)].label.isEmpty()) {
                subsets.push_back(s);
            }
        }
        return subsets;
    }
    for (int s : m_legendSlots) {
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
    m_dataPrecision = std::clamp(decimals, 0, 7);
}

// ---- scaling -----------------------------------------------------------------------

void PESGraph::SetYAxisScaleControl(int control) {
    Axis(m_workingAxis).scaleControl = control;
}

int PESGraph::YAxisScaleControl(int axis) const {
    const AxisSettings* a = FindAxis(axis);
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
    return a ? a->shown : ChartRange{};
}

// ---- zoom --------------------------------------------------------------------------

void PESGraph::SetZoomLimitsX(double min, double max) {
    m_hasZoomLimitsX = true;
    m_zoomLimitsX = {std::min(min, max), std::max(min, max)};
}

void PESGraph::SetZoomMinY(double value) {
    m_zoomY.min = value;
    if (m_zoomed) {
        RedrawAfterViewChange();
    }
}

void PESGraph::SetZoomMaxY(double value) {
    m_zoomY.max = value;
    if (m_zoomed) {
        RedrawAfterViewChange();
    }
}

void PESGraph::UndoZoom() {
    if (!m_zoomed) {
        return;
    }
    m_zoomed = false;
    RedrawAfterViewChange();
    emit ZoomOut();
}

void PESGraph::ZoomRectangleSelected(const QRect& pixels) {
    if (m_zoomStyle == ZoomStyle::None) {
        return;
    }
    const QRect r = pixels.normalized();
    const int axis = AxisRectAt(r.center());
    if (axis < 0) {
        return;
    }
    const bool horizontal = m_zoomStyle != ZoomStyle::Vertical;
    const bool vertical = m_zoomStyle != ZoomStyle::Horizontal;
    if ((horizontal && r.width() < kMinZoomPixels) || (vertical && r.height() < kMinZoomPixels)) {
        return;
    }
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    PixelToDataOnAxis(QPointF(r.left(), r.bottom()), axis, &x1, &y1);
    PixelToDataOnAxis(QPointF(r.right(), r.top()), axis, &x2, &y2);

    ChartRange x = m_shownX;
    ChartRange y = VisibleRangeY(axis);
    if (horizontal) {
        x = {std::min(x1, x2), std::max(x1, x2)};
        if (m_hasZoomLimitsX) {
            x.min = std::max(x.min, m_zoomLimitsX.min);
            x.max = std::min(x.max, m_zoomLimitsX.max);
        }
        if (!(x.max > x.min)) {
            return;
        }
    }
    if (vertical) {
        y = {std::min(y1, y2), std::max(y1, y2)};
    }
    m_zoomed = true;
    m_zoomAxis = axis;
    m_zoomX = x;
    m_zoomY = y;
    RedrawAfterViewChange();
    emit ZoomIn();
}

// ---- hot spots ---------------------------------------------------------------------

void PESGraph::SetCursorMode(int mode) {
    m_cursorMode = mode;
}

void PESGraph::PlotClicked(const QPoint& pixel) {
    if (!m_allowHotSpots || m_cursorMode != kCursorHotSpot) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    int axis = 0;
    if (PixelToData(pixel, &x, &y, &axis)) {
        emit GraphHotSpot(x, y, axis);
    }
}

int PESGraph::AxisRectAt(const QPointF& pixel) const {
    for (std::size_t a = 0; a < m_axisRects.size(); ++a) {
        if (QRectF(m_axisRects[a]->rect()).contains(pixel)) {
            return static_cast<int>(a);
        }
    }
    return -1;
}

void PESGraph::PixelToDataOnAxis(const QPointF& pixel, int axis, double* x, double* y) const {
    QCPAxisRect* rect = m_axisRects[static_cast<std::size_t>(axis)];
    *x = rect->axis(QCPAxis::atBottom)->pixelToCoord(pixel.x());
    *y = rect->axis(QCPAxis::atLeft)->pixelToCoord(pixel.y());
}

bool PESGraph::PixelToData(const QPointF& pixel, double* x, double* y, int* axis) const {
    const int a = AxisRectAt(pixel);
    if (a < 0) {
        return false;
    }
    PixelToDataOnAxis(pixel, a, x, y);
    *axis = a;
    return true;
}

QPointF PESGraph::DataToPixel(double x, double y, int axis) const {
    if (axis < 0 || axis >= static_cast<int>(m_axisRects.size())) {
        return {};
    }
    QCPAxisRect* rect = m_axisRects[static_cast<std::size_t>(axis)];
    return {rect->axis(QCPAxis::atBottom)->coordToPixel(x),
            rect->axis(QCPAxis::atLeft)->coordToPixel(y)};
}

QWidget* PESGraph::PlotSurface() const {
    return m_plot;
}

void PESGraph::OnMousePress(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->pos();
}

void PESGraph::OnMouseMove(QMouseEvent* event) {
    if (!m_allowHotSpots || m_cursorMode != kCursorHotSpot) {
        return;
    }
    // The measuring cursor shows where a click would land, at the data precision.
    double x = 0.0;
    double y = 0.0;
    int axis = 0;
    if (PixelToData(event->position(), &x, &y, &axis)) {
        QToolTip::showText(event->globalPosition().toPoint(),
                           QStringLiteral("%1, %2")
                               .arg(x, 0, 'f', m_dataPrecision)
                               .arg(y, 0, 'f', m_dataPrecision),
                           m_plot);
    } else {
        QToolTip::hideText();
    }
}

void PESGraph::OnMouseRelease(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       (event->pos() - m_pressPos).manhattanLength() <= kClickDistance;
    m_pressed = false;
    if (click) {
        PlotClicked(event->pos());
    }
}

void PESGraph::OnSelectionAccepted(const QRect& rect, QMouseEvent* event) {
    if (event && event->button() != Qt::LeftButton) {
        return;
    }
    ZoomRectangleSelected(rect);
}

// ---- annotations and tables --------------------------------------------------------

void PESGraph::SetGraphAnnotation(int index, const GraphAnnotation& annotation) {
    if (index < 0) {
        m_graphAnnotations.clear();
        return;
    }
    const std::size_t i = static_cast<std::size_t>(index);
    if (i >= m_graphAnnotations.size()) {
        GraphAnnotation hidden;
        hidden.x = std::numeric_limits<double>::quiet_NaN();
        hidden.y = hidden.x;
        m_graphAnnotations.resize(i + 1, hidden);
    }
    m_graphAnnotations[i] = annotation;
}

void PESGraph::SetVertLineAnnotation(int index, const VertLineAnnotation& annotation) {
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
    std::vector<QString> cells(static_cast<std::size_t>(rows) * columns);
    for (int r = 0; r < std::min(rows, t.rows); ++r) {
        for (int c = 0; c < std::min(columns, t.columns); ++c) {
            cells[static_cast<std::size_t>(r) * columns + c] = t.Text(r, c);
        }
    }
    t.cells = std::move(cells);
    t.rows = rows;
    t.columns = columns;
    t.columnWidths.resize(static_cast<std::size_t>(columns), 0);
}

}  // namespace

void PESGraph::SetTableRows(int rows) {
    ChartTable& t = WorkingTableRef();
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
        t.columnWidths[static_cast<std::size_t>(column)] = std::max(characters, 0);
    }
}

void PESGraph::SetTableText(int row, int column, const QString& text) {
    ChartTable& t = WorkingTableRef();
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
        return kEmptyTable;
    }
    return m_tables[static_cast<std::size_t>(table)];
}

// ---- actions -----------------------------------------------------------------------

void PESGraph::SetPEactions(int action) {
    if (action == kActionRebuild) {
        // A failure while drawing must not take the page down; the old image stays.
        try {
            RebuildScene(0);
        } catch (...) {
        }
    } else if (action == kActionPrint) {
        QPrinter printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted && !Print(printer)) {
            QMessageBox::warning(this, tr("Print"), tr("The printer could not be opened."));
        }
    }
}

bool PESGraph::Print(QPrinter& printer) {
    printer.setResolution(kPrintDotsPerInch);
    QCPPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    bool ok = true;
    try {
        PrepareOffscreenSize(page.width(), page.height());
        m_plot->toPainter(&painter, page.width(), page.height());
    } catch (...) {
        ok = false;
    }
    painter.end();
    RestoreWidgetSize();
    return ok;
}

bool PESGraph::RenderToFile(const QString& path, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    bool ok = false;
    try {
        PrepareOffscreenSize(width, height);
        if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            ok = m_plot->savePdf(path, width, height);
        } else {
            ok = m_plot->savePng(path, width, height);
        }
    } catch (...) {
        ok = false;
    }
    RestoreWidgetSize();
    return ok;
}

void PESGraph::PrepareOffscreenSize(int width, int height) {
    RebuildScene(width);
    // Lay the stacked axes out for the target size; the library draws at that size but
    // would keep the stretches computed for the widget.
    m_widgetViewport = m_plot->viewport();
    m_plot->setViewport(QRect(0, 0, width, height));
    BalanceAxisHeights();
}

void PESGraph::RestoreWidgetSize() {
    // Back to the widget's own size, for the mouse mapping.
    m_plot->setViewport(m_widgetViewport);
    Replot();
}

// ---- user interface ----------------------------------------------------------------

void PESGraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_built && width() > m_builtColumns && !m_redrawQueued) {
        m_redrawQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_redrawQueued = false;
                RedrawAfterViewChange();
            },
            Qt::QueuedConnection);
    }
}

void PESGraph::ShowContextMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* undo = menu.addAction(tr("Undo Zoom"), this, &PESGraph::UndoZoom);
    undo->setEnabled(m_zoomed);
    menu.addSeparator();
    menu.addAction(tr("Customize..."), this, &PESGraph::OpenCustomizeDialog);
    menu.addAction(tr("Export Image..."), this, &PESGraph::ExportImage);
    menu.addAction(tr("Print..."), this, [this] { SetPEactions(kActionPrint); });
    menu.exec(m_plot->mapToGlobal(pos));
}

void PESGraph::OpenCustomizeDialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Customize Chart"));
    auto* form = new QFormLayout(&dialog);
    auto* title = new QLineEdit(m_mainTitle, &dialog);
    auto* subTitle = new QLineEdit(m_subTitle, &dialog);
    form->addRow(tr("Title"), title);
    form->addRow(tr("Subtitle"), subTitle);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_mainTitle = title->text();
    m_subTitle = subTitle->text();
    SetPEactions(kActionRebuild);
    emit CustomizeDlg();
}

void PESGraph::ExportImage() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export Image"), QString(), tr("PNG image (*.png);;PDF document (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    if (!RenderToFile(path, std::max(m_plot->width(), 1), std::max(m_plot->height(), 1))) {
        QMessageBox::warning(this, tr("Export Image"), tr("Could not write %1.").arg(path));
    }
}

}  // namespace korvane

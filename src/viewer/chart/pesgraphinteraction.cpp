// The chart's interaction: rectangle zoom, hot-spot clicks, the measuring cursor, the
// context menu with its dialogs, printing and rendering to files.

#include "viewer/chart/chartlayers.h"
#include "viewer/chart/pesgraph.h"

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

#include <algorithm>

namespace korvane {
namespace {

// A press and release closer than this (Manhattan distance, pixels) is a click.
constexpr int kClickDistance = 3;
// A zoom rectangle narrower or lower than this in a zoomed direction is ignored.
constexpr int kMinZoomPixels = 3;
// Printed charts are laid out at this resolution; output stays vector.
constexpr int kPrintDotsPerInch = 96;

}  // namespace

// ---- zoom --------------------------------------------------------------------------

void PESGraph::SetZoomLimitsX(double min, double max) {
    // The bounds are stored in order, so SetZoomLimitsX(10, 2) keeps {2, 10}. They only clamp
    // later rectangle zooms; a zoom already shown is not redrawn.
    m_hasZoomLimitsX = true;
    m_zoomLimitsX = {std::min(min, max), std::max(min, max)};
}

// When no zoom is active, the value is only stored, and the next rectangle zoom overwrites it.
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

// Without an active zoom, nothing is redrawn and ZoomOut is not raised. The zoom ranges themselves
// are kept.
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
    // Normalizing gives a positive width and height whichever way the mouse was dragged.
    const QRect r = pixels.normalized();
    // The rectangle belongs to the axis under its centre. A rectangle centred outside every axis
    // rect, such as in the gap between stacked axes, is ignored.
    const int axis = AxisRectAt(r.center());
    if (axis < 0) {
        return;
    }
    // The size check only covers the zoomed directions. A Horizontal zoom 50 pixels wide and 1
    // pixel high is accepted.
    const bool horizontal = m_zoomStyle != ZoomStyle::Vertical;
    const bool vertical = m_zoomStyle != ZoomStyle::Horizontal;
    if ((horizontal && r.width() < kMinZoomPixels) || (vertical && r.height() < kMinZoomPixels)) {
        return;
    }
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    // Pixel Y grows downward, so bottom-left gives the low corner and top-right the high one. The
    // min/max below still orders them if an axis runs reversed.
    PixelToDataOnAxis(QPointF(r.left(), r.bottom()), axis, &x1, &y1);
    PixelToDataOnAxis(QPointF(r.right(), r.top()), axis, &x2, &y2);

    // A direction that is not zoomed keeps its shown range, so a Horizontal zoom keeps the axis's
    // visible Y.
    ChartRange x = m_shownX;
    ChartRange y = VisibleRangeY(axis);
    if (horizontal) {
        x = {std::min(x1, x2), std::max(x1, x2)};
        // Example: a selection of 0..50 with limits 10..100 becomes 10..50. A selection wholly
        // outside the limits ends with max <= min and is dropped below.
        if (m_hasZoomLimitsX) {
            x.min = std::max(x.min, m_zoomLimitsX.min);
            x.max = std::min(x.max, m_zoomLimitsX.max);
        }
        // Written as a negation so that NaN bounds are also rejected.
        if (!(x.max > x.min)) {
            return;
        }
    }
    if (vertical) {
        y = {std::min(y1, y2), std::max(y1, y2)};
    }
    // The zoom state is stored before the redraw and the signal, so both already see the new zoom.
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

// Both the permission and cursor mode 5 are required. Clicks off every axis raise nothing.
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

// This uses the axis rects of the last rebuild. The first rect containing the pixel wins, and -1
// means none does.
int PESGraph::AxisRectAt(const QPointF& pixel) const {
    for (std::size_t a = 0; a < m_axisRects.size(); ++a) {
        if (QRectF(m_axisRects[a]->rect()).contains(pixel)) {
            return static_cast<int>(a);
        }
    }
    return -1;
}

// There is no bounds check, so callers pass an index obtained from AxisRectAt.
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

// An axis index out of range yields the point (0, 0).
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

// Every press is recorded, but only a left press arms a click. A right press followed by a left
// release therefore does not count.
void PESGraph::OnMousePress(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->pos();
}

// Example: at precision 2 the point (3.14159, 0.5) shows as "3.14, 0.50".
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

// A move of (2, 1) has Manhattan length 3 and is still a click; a move of (2, 2) has length 4 and
// is not. Every release disarms the press.
void PESGraph::OnMouseRelease(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       (event->pos() - m_pressPos).manhattanLength() <= kClickDistance;
    m_pressed = false;
    if (click) {
        PlotClicked(event->pos());
    }
}

// A null event counts as a left-button selection. Other buttons never zoom.
void PESGraph::OnSelectionAccepted(const QRect& rect, QMouseEvent* event) {
    if (event && event->button() != Qt::LeftButton) {
        return;
    }
    ZoomRectangleSelected(rect);
}

// ---- actions -----------------------------------------------------------------------

void PESGraph::SetPEactions(int action) {
    // Action codes other than 0 and 8 do nothing.
    if (action == kActionRebuild) {
        // A failure while drawing must not take the page down; the old image stays.
        try {
            RebuildScene(0);
        } catch (...) {
        }
    } else if (action == kActionPrint) {
        // Landscape is only the preset; the dialog can change it.
        QPrinter printer;
        printer.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&printer, this);
        // Cancelling the dialog prints nothing and shows no warning.
        if (dialog.exec() == QDialog::Accepted && !Print(printer)) {
            QMessageBox::warning(this, tr("Print"), tr("The printer could not be opened."));
        }
    }
}

// The resolution is set before painting begins, so the paint rect comes out in 96-dpi pixels; for
// example, 8 inches of width gives 768 pixels.
bool PESGraph::Print(QPrinter& printer) {
    printer.setResolution(kPrintDotsPerInch);
    QCPPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Vectorized drawing without caching keeps the output as vector drawing rather than cached
    // bitmaps.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    bool ok = true;
    try {
        PrepareOffscreenSize(page.width(), page.height());
        m_plot->toPainter(&painter, page.width(), page.height());
    } catch (...) {
        ok = false;
    }
    // The painter is ended and the widget size restored even when drawing threw. A failed begin
    // returns earlier, before anything was resized.
    painter.end();
    RestoreWidgetSize();
    return ok;
}

// Sizes of zero or below are rejected before the scene is touched. The ".pdf" match ignores case,
// so "Chart.PDF" gives a PDF; any other name, including one without an extension, gives a PNG.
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

// The scene is rebuilt with the target width as its minimum column count before the viewport
// changes.
void PESGraph::PrepareOffscreenSize(int width, int height) {
    RebuildScene(width);
    // Lay the stacked axes out for the target size; the library draws at that size but
    // would keep the stretches computed for the widget.
    m_widgetViewport = m_plot->viewport();
    m_plot->setViewport(QRect(0, 0, width, height));
    BalanceAxisHeights();
}

// The replot puts the axis rects back at widget size, which PixelToData and DataToPixel read.
void PESGraph::RestoreWidgetSize() {
    // Back to the widget's own size, for the mouse mapping.
    m_plot->setViewport(m_widgetViewport);
    Replot();
}

// ---- user interface ----------------------------------------------------------------

void PESGraph::resizeEvent(QResizeEvent* event) {
    // Only growing wider than the columns of the last build triggers a redraw; shrinking or a
    // height change does not. The flag folds a burst of resizes into one queued redraw, which runs
    // once control returns to the event loop.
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

// Undo is enabled only while zoomed. Print goes through SetPEactions, so it uses the same dialog
// and warning.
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

// The fields and buttons are owned by the dialog and go away with it. Cancelling changes nothing
// and emits nothing; on OK, the rebuild runs before CustomizeDlg is emitted.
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

// An empty path means the dialog was cancelled. No extension is added, so the typed name alone
// decides between PDF and PNG.
void PESGraph::ExportImage() {
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export Image"), QString(), tr("PNG image (*.png);;PDF document (*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    // The size is at least 1 to pass RenderToFile's check, so a plot of width 0 still exports 1
    // pixel wide.
    if (!RenderToFile(path, std::max(m_plot->width(), 1), std::max(m_plot->height(), 1))) {
        QMessageBox::warning(this, tr("Export Image"), tr("Could not write %1.").arg(path));
    }
}

}  // namespace korvane

/*
 * Hosts a plot whose background layer holds one picture stretched over the axis ranges, with a
 * colour scale to its right. Boxes with labels and cursor cross-hairs are plot items that each
 * setter deletes and recreates as a set. No setter redraws: Replot queues a redraw, and Grab draws
 * at once. Press and release positions tell clicks apart from drags, while dragged rectangles
 * arrive through the plot's selection rectangle.
 */
#include "viewer/chart/spectrogramchart.h"

#include <qcustomplot.h>

#include <QMouseEvent>
#include <QVBoxLayout>

namespace korvane {

namespace {

// A press and release closer than this is a click, not a rectangle.
constexpr int kClickPixels = 4;

}  // namespace

SpectrogramChart::SpectrogramChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_plot = new QCustomPlot(this);
    layout->addWidget(m_plot);
    m_plot->xAxis->setLabel(QStringLiteral("Time (s)"));
    m_plot->yAxis->setLabel(QStringLiteral("Frequency (Hz)"));
    // Also shows top and right axes that follow the bottom and left ranges, so the picture is
    // framed on all four sides.
    m_plot->axisRect()->setupFullAxesBox(true);
    m_plot->xAxis->grid()->setVisible(false);
    m_plot->yAxis->grid()->setVisible(false);

    m_picture = new QCPItemPixmap(m_plot);
    // The pixmap is stretched to the rectangle set by SetRanges whatever its pixel size or aspect.
    // It sits on the background layer so boxes and cursors draw over it.
    m_picture->setScaled(true, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_picture->topLeft->setType(QCPItemPosition::ptPlotCoords);
    m_picture->bottomRight->setType(QCPItemPosition::ptPlotCoords);
    m_picture->setClipToAxisRect(true);
    m_picture->setLayer(QStringLiteral("background"));

    m_scale = new QCPColorScale(m_plot);
    m_scale->setType(QCPAxis::atRight);
    m_scale->setLabel(QStringLiteral("dBFS"));
    // Column 1 of the top layout row puts the colour scale right of the axis rect, and the margin
    // group keeps their tops and bottoms level.
    m_plot->plotLayout()->addElement(0, 1, m_scale);
    auto* margins = new QCPMarginGroup(m_plot);
    m_plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    m_scale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);

    // Rectangles are drawn by the plot's own selection rectangle; clicks are told apart
    // by how far the mouse moved.
    m_plot->setSelectionRectMode(QCP::srmCustom);
    connect(m_plot, &QCustomPlot::mousePress, this, &SpectrogramChart::OnMousePress);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &SpectrogramChart::OnMouseRelease);
    connect(m_plot->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { OnSelection(rect); });
}

SpectrogramChart::~SpectrogramChart() = default;

void SpectrogramChart::SetRanges(double fromSeconds, double toSeconds, double lowHz,
                                 double highHz) {
    m_plot->xAxis->setRange(fromSeconds, toSeconds);
    m_plot->yAxis->setRange(lowHz, highHz);
    // Frequency rises upwards, so the picture's top-left corner is at the highest frequency and
    // the earliest time.
    m_picture->topLeft->setCoords(fromSeconds, highHz);
    m_picture->bottomRight->setCoords(toSeconds, lowHz);
}

void SpectrogramChart::SetPicture(const QImage& picture) {
    m_picture->setPixmap(QPixmap::fromImage(picture));
}

void SpectrogramChart::SetColorScale(const std::array<std::uint32_t, 256>& colors, double topDb,
                                     double rangeDb) {
    QCPColorGradient gradient;
    gradient.clearColorStops();
    // Stops are evenly spaced from 0 to 1 and the gradient has 256 levels, so each entry gives one
    // band. topDb 0 with rangeDb 90 covers -90 to 0 dBFS.
    for (int i = 0; i < 256; ++i) {
        gradient.setColorStopAt(i / 255.0, QColor::fromRgb(colors[static_cast<std::size_t>(i)]));
    }
    gradient.setLevelCount(256);
    m_scale->setGradient(gradient);
    m_scale->setDataRange(QCPRange(topDb - rangeDb, topDb));
}

void SpectrogramChart::SetBoxes(const std::vector<SpectrogramBox>& boxes) {
    // Items from the previous call are removed before new ones are made; each box adds two
    // entries, its rectangle and its label.
    for (QObject* item : m_boxItems) {
        m_plot->removeItem(static_cast<QCPAbstractItem*>(item));
    }
    m_boxItems.clear();
    for (const SpectrogramBox& box : boxes) {
        auto* rect = new QCPItemRect(m_plot);
        rect->topLeft->setCoords(box.fromSeconds, box.highHz);
        rect->bottomRight->setCoords(box.toSeconds, box.lowHz);
        rect->setPen(QPen(Qt::white, 1.5));
        rect->setBrush(Qt::NoBrush);
        auto* text = new QCPItemText(m_plot);
        // The label's bottom-left corner is at the box's top-left, so the label sits just above
        // the box.
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->position->setCoords(box.fromSeconds, box.highHz);
        text->setText(box.label);
        text->setColor(Qt::white);
        text->setClipToAxisRect(true);
        m_boxItems.push_back(rect);
        m_boxItems.push_back(text);
    }
}

void SpectrogramChart::SetCursors(const std::vector<QPointF>& points) {
    for (QObject* item : m_cursorItems) {
        m_plot->removeItem(static_cast<QCPAbstractItem*>(item));
    }
    m_cursorItems.clear();
    // The first point gets a white dashed pair of lines and the second a red one; points after the
    // second are ignored.
    const QPen pens[] = {QPen(Qt::white, 1.0, Qt::DashLine), QPen(Qt::red, 1.0, Qt::DashLine)};
    for (std::size_t i = 0; i < points.size() && i < 2; ++i) {
        const QPointF p = points[i];
        // A straight-line item crosses the whole axis rect through its two points, so these give a
        // horizontal and a vertical line through the cursor.
        auto* across = new QCPItemStraightLine(m_plot);
        across->point1->setCoords(p.x(), p.y());
        across->point2->setCoords(p.x() + 1.0, p.y());
        auto* up = new QCPItemStraightLine(m_plot);
        up->point1->setCoords(p.x(), p.y());
        up->point2->setCoords(p.x(), p.y() + 1.0);
        across->setPen(pens[i]);
        up->setPen(pens[i]);
        m_cursorItems.push_back(across);
        m_cursorItems.push_back(up);
    }
}

void SpectrogramChart::Replot() {
    // The replot is queued, so several calls before the event loop runs give a single redraw.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QSize SpectrogramChart::PlotSize() const {
    return m_plot->axisRect()->rect().size();
}

QImage SpectrogramChart::Grab() {
    // Replots immediately first, so settings not yet drawn appear in the image.
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    return m_plot->toPixmap(m_plot->width(), m_plot->height()).toImage();
}

void SpectrogramChart::OnMousePress(QMouseEvent* event) {
    m_pressed = event->pos();
}

void SpectrogramChart::OnMouseRelease(QMouseEvent* event) {
    // More than 4 pixels of movement, counted as horizontal plus vertical distance, is a drag
    // handled by OnSelection. A click outside the plotting area, such as on the colour bar or the
    // labels, raises no signal.
    if ((event->pos() - m_pressed).manhattanLength() > kClickPixels) {
        return;  // a rectangle: the selection handles it
    }
    if (!m_plot->axisRect()->rect().contains(event->pos())) {
        return;
    }
    emit Clicked(m_plot->xAxis->pixelToCoord(event->pos().x()),
                 m_plot->yAxis->pixelToCoord(event->pos().y()));
}

void SpectrogramChart::OnSelection(const QRect& rect) {
    // Rectangles 4 pixels or less wide or high are dropped, matching the click threshold. Pixel Y
    // grows downwards, so the bottom edge gives the lower frequency.
    if (rect.width() <= kClickPixels || rect.height() <= kClickPixels) {
        return;
    }
    emit ZoomRequested(
        m_plot->xAxis->pixelToCoord(rect.left()), m_plot->xAxis->pixelToCoord(rect.right()),
        m_plot->yAxis->pixelToCoord(rect.bottom()), m_plot->yAxis->pixelToCoord(rect.top()));
}

}  // namespace korvane

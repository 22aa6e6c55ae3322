/*
 * Translates the chart's stored codes into QCustomPlot objects: line type codes into pens, point
 * type codes into scatter styles, settings colours into QColor, and axis flags into scale, ticker
 * and colour setup. Two custom drawables join the plot. TableElement is a layout element that
 * measures a ChartTable once in its constructor, then paints it centred in whatever rectangle the
 * layout gives. GridBands is a layerable that fills alternate intervals between the left axis's
 * ticks. TableElement keeps its own copy of the ChartTable, so later edits to the source reach the
 * chart only when a new element is built.
 */
#include "viewer/chart/chartlayers.h"

#include "viewer/chart/pesgraph.h"

#include <algorithm>

namespace korvane {
namespace {

// Pixels added inside each cell: between the text and each side, and onto the font height for the
// row height.
constexpr int kCellPadding = 4;

}  // namespace

QPen LinePen(int type, const QColor& color) {
    QPen pen(color);
    // Medium and thick solid types widen the pen to 2 and 3 pixels; every other code, the dashed
    // ones included, stays 1 pixel wide.
    pen.setWidthF(type == PESGraph::kLineMediumSolid  ? 2.0
                  : type == PESGraph::kLineThickSolid ? 3.0
                                                      : 1.0);
    // Codes not listed, including the solid ones, fall to a solid line.
    switch (type) {
        case PESGraph::kLineDash:
            pen.setStyle(Qt::DashLine);
            break;
        case PESGraph::kLineDot:
            pen.setStyle(Qt::DotLine);
            break;
        case PESGraph::kLineDashDot:
            pen.setStyle(Qt::DashDotLine);
            break;
        case PESGraph::kLineDashDotDot:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        default:
            pen.setStyle(Qt::SolidLine);
            break;
    }
    return pen;
}

QCPScatterStyle PointStyle(int code, const QColor& color, double size) {
    using S = QCPScatterStyle;
    switch (code) {
        case PESGraph::kPointPlus:
            return S(S::ssPlus, color, size);
        case PESGraph::kPointCross:
            return S(S::ssCross, color, size);
        case PESGraph::kPointDot:
            return S(S::ssCircle, color, size);
        case PESGraph::kPointSquare:
            return S(S::ssSquare, color, size);
        case PESGraph::kPointSquareSolid:
            // The form with a second colour also sets the fill, which is what separates the Solid
            // codes from their outline forms.
            return S(S::ssSquare, color, color, size);
        case PESGraph::kPointDiamond:
            return S(S::ssDiamond, color, size);
        case PESGraph::kPointDiamondSolid:
            return S(S::ssDiamond, color, color, size);
        case PESGraph::kPointUpTriangle:
            return S(S::ssTriangle, color, size);
        case PESGraph::kPointUpTriangleSolid:
            return S(S::ssTriangle, color, color, size);
        case PESGraph::kPointDownTriangle:
            return S(S::ssTriangleInverted, color, size);
        case PESGraph::kPointDownTriangleSolid:
            return S(S::ssTriangleInverted, color, color, size);
        case PESGraph::kPointDash: {
            // The library scales custom paths for a size of 6.
            QPainterPath dash;
            // Spanning -3 to 3 makes a horizontal stroke as wide as the symbol size.
            dash.moveTo(-3.0, 0.0);
            dash.lineTo(3.0, 0.0);
            return S(dash, QPen(color), Qt::NoBrush, size);
        }
        // ssDot is a single pixel whatever size is given.
        case PESGraph::kPointPixel:
            return S(S::ssDot, color, size);
        // kPointDotSolid shares the default branch, so an unknown code draws the same filled disc.
        case PESGraph::kPointDotSolid:
        default:
            return S(S::ssDisc, color, size);
    }
}

void StyleAxis(QCPAxis* axis, bool log, const QColor& color, const QColor& gridColor) {
    if (log) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog));
        // Log axes use the library's beautified exponential labels with precision 0; linear axes
        // use the beautified general format with up to six significant digits.
        axis->setNumberFormat(QStringLiteral("eb"));
        axis->setNumberPrecision(0);
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        axis->setNumberFormat(QStringLiteral("gb"));
        axis->setNumberPrecision(6);
    }
    axis->setBasePen(QPen(color));
    axis->setTickPen(QPen(color));
    axis->setSubTickPen(QPen(color));
    axis->setTickLabelColor(color);
    axis->setLabelColor(color);
    // Grid lines are dotted in their own colour; the zero line gets no special pen and sub-grid
    // lines stay hidden.
    axis->grid()->setPen(QPen(gridColor, 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->grid()->setSubGridVisible(false);
}

void StyleFrameAxis(QCPAxis* axis, const QColor& color) {
    // The axis is shown only for its base line: no ticks, no labels and no grid.
    axis->setVisible(true);
    axis->setTicks(false);
    axis->setTickLabels(false);
    axis->setBasePen(QPen(color));
    axis->grid()->setVisible(false);
}

QFont ScaledFont(QFont font, double factor) {
    // The size is floored at 1 point, so a tiny factor still gives a usable font. Example: 8 pt x
    // 0.1 = 0.8, raised to 1.
    font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    return font;
}

QColor ToQColor(ChartColor color) {
    // Settings colours are 0x00BBGGRR, so red is the low byte. Example: 0x000080FF gives red 255,
    // green 128, blue 0.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TableElement::TableElement(QCustomPlot* plot, const ChartTable& table, const QFont& font)
    : QCPLayoutElement(plot), m_table(table), m_font(font), m_headerFont(font) {
    m_headerFont.setBold(true);
    // Every column is measured with the bold header font, body cells included.
    const QFontMetrics metrics(m_headerFont);
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // Row height is the font height plus kCellPadding (4) pixels.
    m_rowPixels = metrics.height() + kCellPadding;
    m_columnPixels.assign(static_cast<std::size_t>(std::max(m_table.columns, 0)), 0);
    for (int c = 0; c < m_table.columns; ++c) {
        int width = 0;
        // Columns without an entry in columnWidths start at 0 and fit their texts. Example: a
        // width of 10 with a 7-pixel digit gives 70 pixels, raised to the widest text, then 8 more
        // for padding on both sides.
        if (c < static_cast<int>(m_table.columnWidths.size())) {
            width = m_table.columnWidths[static_cast<std::size_t>(c)] * digit;
        }
        // A width in characters is a minimum; texts are never cut.
        for (int r = 0; r < m_table.rows; ++r) {
            width = std::max(width, metrics.horizontalAdvance(m_table.Text(r, c)));
        }
        m_columnPixels[static_cast<std::size_t>(c)] = width + 2 * kCellPadding;
        m_tableWidth += m_columnPixels[static_cast<std::size_t>(c)];
    }
    // 3 pixels above and below separate the table from neighbouring layout elements; the size
    // hints add them in.
    setMargins(QMargins(0, 3, 0, 3));
}

QSize TableElement::minimumOuterSizeHint() const {
    // Example: three rows of 18 pixels with the 3-pixel margins ask for 54 + 6 = 60 pixels of
    // height.
    return QSize(m_tableWidth, std::max(m_table.rows, 0) * m_rowPixels) +
           QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
}

QSize TableElement::maximumOuterSizeHint() const {
    // Any width is allowed but the height is fixed, so the layout can widen the element but never
    // stretch it vertically.
    return QSize(QWIDGETSIZE_MAX, minimumOuterSizeHint().height());
}

QFont TableElement::CellFont(int row, int column) const {
    // A cell is a header when it lies in the first headerRows rows, or in column 0 when
    // headerColumn is set.
    const bool header = row < m_table.headerRows || (column == 0 && m_table.headerColumn);
    return header ? m_headerFont : m_font;
}

void TableElement::draw(QCPPainter* painter) {
    // An empty table draws nothing, though it still takes its 6 pixels of margin height in the
    // layout.
    if (m_table.rows <= 0 || m_table.columns <= 0) {
        return;
    }
    // The table is centred in the element's rectangle. When the rectangle is narrower, the left
    // edge stays at the rectangle's left and the table runs past its right side.
    const int left = mRect.left() + std::max(0, (mRect.width() - m_tableWidth) / 2);
    const int top = mRect.top();
    const int height = m_table.rows * m_rowPixels;
    painter->setPen(Qt::NoPen);
    painter->setBrush(ToQColor(m_table.backColor));
    painter->drawRect(QRect(left, top, m_tableWidth, height));

    const QColor textColor = ToQColor(m_table.textColor);
    int x = left;
    for (int c = 0; c < m_table.columns; ++c) {
        const int width = m_columnPixels[static_cast<std::size_t>(c)];
        for (int r = 0; r < m_table.rows; ++r) {
            const QRect cell(x, top + r * m_rowPixels, width, m_rowPixels);
            painter->setFont(CellFont(r, c));
            painter->setPen(textColor);
            // Text is inset by the padding on both sides and centred vertically in its row.
            painter->drawText(cell.adjusted(kCellPadding, 0, -kCellPadding, 0),
                              Qt::AlignVCenter | Qt::AlignLeft, m_table.Text(r, c));
            // Border 2 or more frames each cell in the text colour, which is the pen set just
            // above.
            if (m_table.border >= 2) {
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(cell);
            }
        }
        x += width;
    }
    // Border 1 or more frames the whole table, so border 2 shows both the outer frame and the cell
    // frames.
    if (m_table.border >= 1) {
        painter->setPen(textColor);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(left, top, m_tableWidth, height));
    }
}

GridBands::GridBands(QCustomPlot* plot, QCPAxisRect* rect, const QColor& color)
    : QCPLayerable(plot, QStringLiteral("grid")), m_rect(rect), m_color(color) {}

void GridBands::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    // Antialiasing is off so band edges fall on whole pixels.
    painter->setAntialiasing(false);
}

QRect GridBands::clipRect() const {
    // Clipping to the axis rect keeps bands off the axes and labels.
    return m_rect->rect();
}

void GridBands::draw(QCPPainter* painter) {
    QCPAxis* axis = m_rect->axis(QCPAxis::atLeft);
    const QVector<double> ticks = axis->tickVector();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const QRect area = m_rect->rect();
    // Bands fill ticks 0 to 1, 2 to 3 and so on, leaving the intervals between them clear. With an
    // odd tick count the last tick has no partner and gets no band. Only the ticks in tickVector
    // are used, so the shading starts at a tick, not at the rect's edge.
    for (int i = 0; i + 1 < ticks.size(); i += 2) {
        const double a = axis->coordToPixel(ticks[i]);
        const double b = axis->coordToPixel(ticks[i + 1]);
        // min and abs give a valid rectangle whichever way the axis maps values to pixels.
        painter->drawRect(QRectF(area.left(), std::min(a, b), area.width(), std::abs(b - a)));
    }
}

}  // namespace korvane

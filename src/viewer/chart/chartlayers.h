#pragma once
// Drawing pieces for the chart widget: the mapping of its codes and colours to the
// plotting library's pens, symbols and axes, table annotations laid out on the chart and
// translucent bands between Y grid lines. Private to the chart folder.

#include "viewer/chart/chartitems.h"

#include <qcustomplot.h>

#include <vector>

namespace korvane {

QColor ToQColor(ChartColor color);
// The pen of a line type code (subsets and vertical line annotations).
QPen LinePen(int type, const QColor& color);
// The symbol of a point type code; unknown codes draw a solid dot.
QCPScatterStyle PointStyle(int code, const QColor& color, double size);
// Scale, ticker, colours and grid of a value or key axis.
void StyleAxis(QCPAxis* axis, bool log, const QColor& color, const QColor& gridColor);
// A bare axis that only frames the plotting area.
void StyleFrameAxis(QCPAxis* axis, const QColor& color);
QFont ScaledFont(QFont font, double factor);

// A table annotation as one element of the chart's layout, centred horizontally.
class TableElement : public QCPLayoutElement {
public:
    TableElement(QCustomPlot* plot, const ChartTable& table, const QFont& font);

    QSize minimumOuterSizeHint() const override;
    QSize maximumOuterSizeHint() const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    QFont CellFont(int row, int column) const;

    ChartTable m_table;
    QFont m_font;
    QFont m_headerFont;
    std::vector<int> m_columnPixels;
    int m_rowPixels = 0;
    int m_tableWidth = 0;
};

// Shades every other interval between the Y-axis ticks of one axis rect.
class GridBands : public QCPLayerable {
public:
    GridBands(QCustomPlot* plot, QCPAxisRect* rect, const QColor& color);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* m_rect;
    QColor m_color;
};

}  // namespace korvane

/*
 * Holds a fixed 7 by 2 grid of text cells in one row-major array and paints them itself. Each
 * setter stores its value and calls update(), so the next paintEvent redraws every cell.
 * Out-of-range coordinates are ignored by SetCell and give an empty string from Cell. The fixed
 * vertical size policy holds the height at the two rows of sizeHint.
 */
#include "viewer/statsgrid.h"

#include <QPainter>

namespace korvane {

StatsGrid::StatsGrid(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setMinimumWidth(450);
    // A fixed vertical policy keeps the height at sizeHint's 2 * 16 = 32 pixels, while the width
    // can grow past 450.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatsGrid::SetCell(int column, int row, const QString& text) {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) {
        return;
    }
    // Row-major index: column 3 of row 1 is cell 1 * 7 + 3 = 10.
    m_cells[static_cast<std::size_t>(row * kColumns + column)] = text;
    update();
}

QString StatsGrid::Cell(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) {
        return {};
    }
    return m_cells[static_cast<std::size_t>(row * kColumns + column)];
}

void StatsGrid::Clear() {
    // Resets every cell to a null string, which paints as nothing.
    m_cells.fill(QString());
    update();
}

void StatsGrid::SetDefaultColumnWidth(int width) {
    // Clamped to at least 1, so a zero or negative width still gives each cell a positive width.
    m_columnWidth = std::max(width, 1);
    update();
}

void StatsGrid::SetTextColors(const QColor& header, const QColor& values) {
    m_headerColor = header;
    m_valueColor = values;
    update();
}

QSize StatsGrid::sizeHint() const {
    // With the default width of 85 this is 595 by 32.
    return {m_columnWidth * kColumns, kRowHeight * kRows};
}

QSize StatsGrid::minimumSizeHint() const {
    return {450, kRowHeight * kRows};
}

void StatsGrid::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Cells are laid out from the left at the stored column width, not stretched to the
            // widget. With width 85, column 6 starts at x = 510.
            DrawCell(painter, column, row,
                     QRect(column * m_columnWidth, row * kRowHeight, m_columnWidth, kRowHeight));
        }
    }
}

void StatsGrid::DrawCell(QPainter& painter, int column, int row, const QRect& rect) const {
    painter.fillRect(rect, palette().color(QPalette::Button));
    // Row 0 takes the header colour and row 1 the value colour.
    painter.setPen(TextColor(row));
    // TextSingleLine keeps any line break in a cell's text from adding a second line inside the
    // 16-pixel row.
    painter.drawText(rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     Cell(column, row));
}

}  // namespace korvane

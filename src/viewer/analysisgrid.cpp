/*
 * Shows summary values in a read-only table whose every cell is painted by one routine, DrawCell.
 * It is reached two ways: through a delegate when the widget paints itself, and through PaintCells
 * when the whole table is drawn onto any painter without scrolling. Colour, weight and text depend
 * only on the cell's row and column, with row 0 and column 0 treated as margin. The colours can be
 * swapped at run time. The copy shortcut turns the first selected range into tab-separated lines
 * on the clipboard.
 */
#include "viewer/analysisgrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace korvane {

// Routes every on-screen cell paint to the grid, so the widget and the off-screen render share
// DrawCell. It is a friend of the grid to reach that private method.
class AnalysisGridDelegate : public QStyledItemDelegate {
public:
    explicit AnalysisGridDelegate(AnalysisGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the display text and the selected flag are passed on; the other states in option
        // are not used.
        m_grid->DrawCell(*painter, option.rect, index.column(), index.row(),
                         index.data(Qt::DisplayRole).toString(),
                         (option.state & QStyle::State_Selected) != 0);
    }

private:
    AnalysisGrid* m_grid;
};

AnalysisGrid::AnalysisGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("AnalysisGrid"));
    // The caption row and column are ordinary cells drawn as margins.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    QFont courier(QStringLiteral("Courier New"), 8);
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    setFont(courier);
    // Row height is the font's line height plus 4 pixels, leaving a little space around the single
    // line of 8-point text.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(courier).height() + 4);
    // Contiguous selection keeps the selection to one rectangle, which SelectedText relies on by
    // copying only the first range.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setItemDelegate(new AnalysisGridDelegate(this));
}

void AnalysisGrid::SetSize(int columns, int rows) {
    // Negative counts are taken as zero rather than passed to the table.
    setColumnCount(std::max(columns, 0));
    setRowCount(std::max(rows, 0));
}

void AnalysisGrid::SetCellText(int column, int row, const QString& text) {
    // Out-of-range cells are ignored, so the grid must be sized before its texts are set.
    if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount()) {
        return;
    }
    QTableWidgetItem* cell = item(row, column);
    // Items are created on first write; setItem hands the new item to the table.
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(text);
}

QString AnalysisGrid::CellText(int column, int row) const {
    const QTableWidgetItem* cell = item(row, column);
    // A cell that was never set reads as an empty string.
    return cell != nullptr ? cell->text() : QString();
}

void AnalysisGrid::SetColors(const Colors& colors) {
    m_colors = colors;
    // Only the viewport is repainted; cells read m_colors at draw time, so nothing else needs
    // updating.
    viewport()->update();
}

QColor AnalysisGrid::CellBackground(int column, int row) const {
    if (IsMargin(column, row)) {
        return m_colors.margin;
    }
    // Body rows alternate by row number, so row 1, the first body row, takes the odd colour and
    // row 2 the even one.
    return row % 2 == 0 ? m_colors.even : m_colors.odd;
}

QColor AnalysisGrid::CellTextColor(int column, int row) const {
    return IsMargin(column, row) ? m_colors.marginFont : m_colors.bodyFont;
}

bool AnalysisGrid::CellBold(int column, int row) const {
    return IsMargin(column, row);
}

void AnalysisGrid::DrawCell(QPainter& painter, const QRect& rect, int column, int row,
                            const QString& text, bool selected) const {
    QColor background = CellBackground(column, row);
    QColor ink = CellTextColor(column, row);
    // A selected range must stay visible although the cells draw themselves.
    if (selected && !IsMargin(column, row)) {
        background = palette().color(QPalette::Highlight);
        ink = palette().color(QPalette::HighlightedText);
    }
    // Saving and restoring keeps the bold font and pen from leaking into whatever the caller
    // paints next.
    painter.save();
    painter.fillRect(rect, background);
    QFont face = font();
    face.setBold(CellBold(column, row));
    painter.setFont(face);
    painter.setPen(ink);
    // Only the left edge is inset, by kTextIndent (5) pixels; the text is top-aligned on one line.
    painter.drawText(rect.adjusted(kTextIndent, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
}

QSize AnalysisGrid::ContentSize() const {
    int width = 0;
    for (int column = 0; column < columnCount(); ++column) {
        width += columnWidth(column);
    }
    int height = 0;
    for (int row = 0; row < rowCount(); ++row) {
        height += rowHeight(row);
    }
    // A stroked 1-pixel rectangle covers one pixel more than its size, so the extra pixel fits the
    // right and bottom lines of the last cells. Example: two 110-pixel columns give a width of
    // 221.
    return {width + 1, height + 1};
}

void AnalysisGrid::PaintCells(QPainter& painter) const {
    // Grid lines use the palette's Mid colour and are drawn after each cell's fill so they sit on
    // top of it.
    const QColor lines = palette().color(QPalette::Mid);
    int top = 0;
    for (int row = 0; row < rowCount(); ++row) {
        int left = 0;
        for (int column = 0; column < columnCount(); ++column) {
            const QRect cell(left, top, columnWidth(column), rowHeight(row));
            // Cells are drawn unselected, so the render never shows the current selection.
            DrawCell(painter, cell, column, row, CellText(column, row), false);
            painter.setPen(lines);
            painter.drawRect(cell);
            left += columnWidth(column);
        }
        top += rowHeight(row);
    }
}

QString AnalysisGrid::SelectedText() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) {
        return {};
    }
    // Only the first range is copied; the contiguous selection mode keeps it the only one.
    const QTableWidgetSelectionRange& range = ranges.front();
    QStringList lines;
    for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
        QStringList cells;
        for (int column = range.leftColumn(); column <= range.rightColumn(); ++column) {
            // Each cell is trimmed so padding around the figures does not reach the clipboard.
            cells << CellText(column, row).trimmed();
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // Every line ends in a newline, the last one included. Example: a 2 x 2 range with a, b, c, d
    // copies as a tab b, newline, c tab d, newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void AnalysisGrid::keyPressEvent(QKeyEvent* event) {
    // The copy shortcut is handled here and returns early, so the base view never sees it.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(SelectedText());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

}  // namespace korvane

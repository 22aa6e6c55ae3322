#pragma once
// The Summary page's grid: a text table with a caption column and a channel column per
// channel, every cell drawn by the grid itself: the margin (row 0 and column 0) in the
// margin colours in bold, the body in alternating even and odd row colours. Fixed-pitch
// text keeps the right-aligned figures in line; a selected range copies as tab-separated
// text.

#include <QColor>
#include <QTableWidget>

class QPainter;

namespace korvane {

class AnalysisGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultColumnWidth = 110;
    static constexpr int kTextIndent = 5;

    struct Colors {
        QColor margin = QColor(192, 192, 192);
        QColor even = Qt::white;
        QColor odd = QColor(255, 255, 225);
        QColor marginFont = Qt::black;
        QColor bodyFont = Qt::black;
    };

    explicit AnalysisGrid(QWidget* parent = nullptr);

    // Columns and rows; new cells are empty.
    void SetSize(int columns, int rows);
    void SetCellText(int column, int row, const QString& text);
    QString CellText(int column, int row) const;
    void SetColors(const Colors& colors);

    // How a cell is drawn.
    QColor CellBackground(int column, int row) const;
    QColor CellTextColor(int column, int row) const;
    bool CellBold(int column, int row) const;
    // The selected range as lines of tab-separated cells.
    QString SelectedText() const;
    // Every cell drawn as on screen but without scrolling (the headless render).
    QSize ContentSize() const;
    void PaintCells(QPainter& painter) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class AnalysisGridDelegate;
    static bool IsMargin(int column, int row) { return column == 0 || row == 0; }
    void DrawCell(QPainter& painter, const QRect& rect, int column, int row, const QString& text,
                  bool selected) const;

    Colors m_colors;
};

}  // namespace korvane

#pragma once
// The statistics strip's grid: seven columns, a header row and a value row, drawn by the
// grid itself in the button-face colour with the two preference text colours.

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>

namespace korvane {

class StatsGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 2;
    static constexpr int kRowHeight = 16;

    explicit StatsGrid(QWidget* parent = nullptr);

    void SetCell(int column, int row, const QString& text);
    QString Cell(int column, int row) const;
    // Empties every cell.
    void Clear();
    void SetDefaultColumnWidth(int width);
    int DefaultColumnWidth() const { return m_columnWidth; }
    // Text colours of the header row and of the value row.
    void SetTextColors(const QColor& header, const QColor& values);
    QColor TextColor(int row) const { return row == 0 ? m_headerColor : m_valueColor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One cell: the button face, then its text 5 pixels in from the left, at the top.
    void DrawCell(QPainter& painter, int column, int row, const QRect& rect) const;

    std::array<QString, kColumns * kRows> m_cells;
    int m_columnWidth = 85;
    QColor m_headerColor = Qt::black;
    QColor m_valueColor = Qt::gray;
};

}  // namespace korvane

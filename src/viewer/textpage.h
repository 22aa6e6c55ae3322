#pragma once
// The Text page's widgets: a tool bar with the Real/Imag switch for complex data, the
// numeric grid of the analysed channel and the vertical scroll bar the grid drives. The
// main window fills the grid's cells and feeds the statistics strip from them.

#include <QWidget>

class QScrollBar;
class QToolButton;

namespace korvane {

class TKvNumericGrid;

class TextPage : public QWidget {
    Q_OBJECT
public:
    explicit TextPage(QWidget* parent = nullptr);

    TKvNumericGrid* Grid() const { return m_grid; }
    QScrollBar* TextScrollBar() const { return m_scrollBar; }
    QToolButton* TextComplexButton() const { return m_complexButton; }

    // "Imag" while the switch is down, "Real" while it is up; shown for complex data only.
    void ShowComplexButton(bool complex);

private:
    TKvNumericGrid* m_grid = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QToolButton* m_complexButton = nullptr;
};

}  // namespace korvane

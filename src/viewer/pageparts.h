#pragma once
// The pieces the Time and Frequency pages are built from, so both pages look and behave
// alike: a tool bar of flat buttons, a sub-page holding a chart beside the splitter bar
// of its stacked axes, the offset scroll bar under the sub-pages, and sub-pages shown only
// for the data that has them.

#include <QString>

class QScrollBar;
class QTabWidget;
class QToolButton;
class QWidget;

namespace korvane {

class PESGraph;

// An empty tool bar row; buttons go in with AddToolButton, other controls into its layout.
QWidget* MakeToolBar(QWidget* parent);
// A flat button; the hint shows as tool tip and in the status bar.
QToolButton* MakeToolButton(QWidget* parent, const QString& text, const QString& hint, bool toggle);
// A flat button at the end of the tool bar; the hint shows as tool tip and in the status bar.
QToolButton* AddToolButton(QWidget* toolBar, const QString& text, const QString& hint, bool toggle);

// A sub-page holding a chart and, to its right, the hidden bar that shares the height
// between the chart's two stacked axes.
struct ChartSheet {
    QWidget* sheet = nullptr;
    PESGraph* graph = nullptr;
    QScrollBar* axesBar = nullptr;
};
ChartSheet MakeChartSheet(QWidget* parent, const QString& axesBarHint);

// The bar that moves the page through the data set (0 .. kScrollBarMaximum).
QScrollBar* MakeOffsetScrollBar(QWidget* parent);

// Shows or hides one sub-page; when it is hidden while current, `fallback` becomes current.
void ShowSubPage(QTabWidget& pages, int page, bool shown, int fallback);

}  // namespace korvane

/*
 * Builds the widgets that the viewer pages put together: a tool bar row with its buttons, a chart
 * sheet pairing a graph with a hidden vertical bar, the horizontal offset bar, and hiding a
 * sub-page. Each widget is given the parent passed in.
 */
#include "viewer/pageparts.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include "viewer/chart/pesgraph.h"
#include "viewmodel/viewstate.h"

namespace korvane {

QWidget* MakeToolBar(QWidget* parent) {
    auto* toolBar = new QWidget(parent);
    auto* tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 2, 2, 0);
    tools->setSpacing(2);
    return toolBar;
}

QToolButton* MakeToolButton(QWidget* parent, const QString& text, const QString& hint,
                            bool toggle) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setCheckable(toggle);
    button->setAutoRaise(true);
    return button;
}

// The tool bar must come from MakeToolBar: the static_cast takes its layout to be a QHBoxLayout.
QToolButton* AddToolButton(QWidget* toolBar, const QString& text, const QString& hint,
                           bool toggle) {
    QToolButton* button = MakeToolButton(toolBar, text, hint, toggle);
    static_cast<QHBoxLayout*>(toolBar->layout())->addWidget(button);
    return button;
}

ChartSheet MakeChartSheet(QWidget* parent, const QString& axesBarHint) {
    ChartSheet made;
    made.sheet = new QWidget(parent);
    auto* layout = new QHBoxLayout(made.sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    made.graph = new PESGraph(made.sheet);
    // Stretch 1 gives the graph all the width the bar does not need.
    layout->addWidget(made.graph, 1);
    made.axesBar = new QScrollBar(Qt::Vertical, made.sheet);
    // The bar runs from 5 to 95, starts at 75 and stays hidden until the caller shows it; with
    // NoFocus, keys stay with the graph.
    made.axesBar->setRange(5, 95);
    made.axesBar->setValue(75);
    made.axesBar->setFocusPolicy(Qt::NoFocus);
    made.axesBar->setStatusTip(axesBarHint);
    made.axesBar->hide();
    layout->addWidget(made.axesBar);
    return made;
}

QScrollBar* MakeOffsetScrollBar(QWidget* parent) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setRange(0, kScrollBarMaximum);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setStatusTip(QObject::tr("Move through the data set"));
    return bar;
}

void ShowSubPage(QTabWidget& pages, int page, bool shown, int fallback) {
    pages.setTabVisible(page, shown);
    // When the hidden tab was current, the page moves to the fallback tab, which should be a
    // visible one.
    if (!shown && pages.currentIndex() == page) {
        pages.setCurrentIndex(fallback);
    }
}

}  // namespace korvane

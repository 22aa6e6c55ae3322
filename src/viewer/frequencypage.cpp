/*
 * Builds the Frequency page top to bottom: a tool bar of four buttons, a tab widget with the
 * "Real" chart sheet and a bare "Complex" graph, then the offset scroll bar. Both graphs get the
 * same fixed design at construction. The Setup methods later apply a view-model layout and differ
 * only in their X zoom limits, one-sided or two-sided. The Complex tab starts hidden, and
 * ShowComplexPage toggles it with the Real index as the other page.
 */
#include "viewer/frequencypage.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/chart/pesgraph.h"
#include "viewer/chartlook.h"
#include "viewer/pageparts.h"
#include "viewmodel/timechartlayout.h"

namespace korvane {

namespace {

const char* const kChartHint = "Frequency-domain data display";

// Applied once per graph in the constructor, before any layout. These are the parts no layout
// changes: line plots, zoom on both axes, three decimals, the annotation text size, and the hint
// as both tool tip and status tip.
void SetFixedDesign(PESGraph& chart) {
    chart.SetPlottingMethod(PESGraph::PlottingMethod::Line);
    chart.SetZoomStyle(PESGraph::ZoomStyle::Both);
    chart.SetDataPrecision(3);
    chart.SetGraphAnnotationTextSize(75);
    chart.setToolTip(QString::fromLatin1(kChartHint));
    chart.setStatusTip(QString::fromLatin1(kChartHint));
}

}  // namespace

FrequencyPage::FrequencyPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_toolBar = MakeToolBar(this);
    const auto button = [this](const QString& text, const QString& hint, bool toggle) {
        return AddToolButton(m_toolBar, text, hint, toggle);
    };
    m_manualAnnotation = button(tr("Annotate"), tr("Add manual annotation"), true);
    m_clearManual = button(tr("Clear"), tr("Clear manual exclusions"), false);
    m_excludeRange = button(tr("Exclude"), tr("Exclude range "), true);
    m_imExtent =
        button(tr("IM Extent"), tr("Position inter-modulation extent on mouse click"), true);
    // The button is created and reachable through ImExtentButton, but it starts hidden.
    m_imExtent->hide();
    // The stretch pushes the buttons to the left edge. The cast relies on MakeToolBar giving the
    // bar a horizontal box layout.
    static_cast<QHBoxLayout*>(m_toolBar->layout())->addStretch(1);
    layout->addWidget(m_toolBar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("FrequencyPageControl"));
    m_pages->setTabPosition(QTabWidget::South);
    // Only the real graph comes inside a chart sheet with the axes splitter bar. The complex graph
    // below is added straight as a tab and has no such bar.
    const ChartSheet real =
        MakeChartSheet(m_pages, tr("Share of the height given to the magnitude axis"));
    m_graph = real.graph;
    m_graph->setObjectName(QStringLiteral("FFTGraph"));
    SetFixedDesign(*m_graph);
    m_multiAxes = real.axesBar;
    m_pages->addTab(real.sheet, tr("Real"));

    m_complexGraph = new PESGraph(m_pages);
    m_complexGraph->setObjectName(QStringLiteral("CFFTGraph"));
    SetFixedDesign(*m_complexGraph);
    m_pages->addTab(m_complexGraph, tr("Complex"));
    // The tab is hidden by index, so kComplexPage must match the addTab order: Real is 0, Complex
    // is 1.
    m_pages->setTabVisible(kComplexPage, false);
    layout->addWidget(m_pages, 1);

    m_scrollBar = MakeOffsetScrollBar(this);
    m_scrollBar->setObjectName(QStringLiteral("FFTScrollBar"));
    layout->addWidget(m_scrollBar);
}

void FrequencyPage::ShowComplexPage(bool shown) {
    ShowSubPage(*m_pages, kComplexPage, shown, kRealPage);
}

void FrequencyPage::SetupRealGraph(const TimeChartLayout& layout, const Globals& settings,
                                   int points, double nyquist) {
    PESGraph& chart = *m_graph;
    ApplyChartLook(chart, layout, settings, points);
    ApplyChartAxes(chart, layout);
    // The splitter bar is shown only when the layout has two or more axes, such as magnitude and
    // phase.
    m_multiAxes->setVisible(layout.axes.size() > 1);
    chart.SetManualScaleControlX(PESGraph::kManualNone);
    // Manual X scaling is off, so the zoom is bound only by these limits: a nyquist of 500 gives 0
    // to 500.
    chart.SetZoomLimitsX(0, nyquist);
}

void FrequencyPage::SetupComplexGraph(const TimeChartLayout& layout, const Globals& settings,
                                      int points, double nyquist) {
    PESGraph& chart = *m_complexGraph;
    ApplyChartLook(chart, layout, settings, points);
    ApplyChartAxes(chart, layout);
    chart.SetManualScaleControlX(PESGraph::kManualNone);
    // Two-sided: a nyquist of 500 gives -500 to 500. The complex graph has no axes bar to toggle.
    chart.SetZoomLimitsX(-nyquist, nyquist);
}

}  // namespace korvane

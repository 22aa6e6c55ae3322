#include "viewer/frequencypage.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/chart/pesgraph.h"
#include "viewer/chartlook.h"
#include "viewmodel/timechartlayout.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

const char* const kChartHint = "Frequency-domain data display";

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

    m_toolBar = new QWidget(this);
    auto* tools = new QHBoxLayout(m_toolBar);
    tools->setContentsMargins(2, 2, 2, 0);
    tools->setSpacing(2);
    m_manualAnnotation = AddButton(tr("Annotate"), tr("Add manual annotation"), true);
    m_clearManual = AddButton(tr("Clear"), tr("Clear manual exclusions"), false);
    m_excludeRange = AddButton(tr("Exclude"), tr("Exclude range "), true);
    m_imExtent =
        AddButton(tr("IM Extent"), tr("Position inter-modulation extent on mouse click"), true);
    m_imExtent->hide();
    tools->addStretch(1);
    layout->addWidget(m_toolBar);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("FrequencyPageControl"));
    m_pages->setTabPosition(QTabWidget::South);
    auto* real = new QWidget(m_pages);
    auto* realLayout = new QHBoxLayout(real);
    realLayout->setContentsMargins(0, 0, 0, 0);
    realLayout->setSpacing(0);
    m_graph = new PESGraph(real);
    m_graph->setObjectName(QStringLiteral("FFTGraph"));
    SetFixedDesign(*m_graph);
    realLayout->addWidget(m_graph, 1);
    m_multiAxes = new QScrollBar(Qt::Vertical, real);
    m_multiAxes->setRange(5, 95);
    m_multiAxes->setValue(75);
    m_multiAxes->setFocusPolicy(Qt::NoFocus);
    m_multiAxes->setStatusTip(tr("Share of the height given to the magnitude axis"));
    m_multiAxes->hide();
    realLayout->addWidget(m_multiAxes);
    m_pages->addTab(real, tr("Real"));

    m_complexGraph = new PESGraph(m_pages);
    m_complexGraph->setObjectName(QStringLiteral("CFFTGraph"));
    SetFixedDesign(*m_complexGraph);
    m_pages->addTab(m_complexGraph, tr("Complex"));
    m_pages->setTabVisible(kComplexPage, false);
    layout->addWidget(m_pages, 1);

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setObjectName(QStringLiteral("FFTScrollBar"));
    m_scrollBar->setRange(0, kScrollBarMaximum);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setStatusTip(tr("Move through the data set"));
    layout->addWidget(m_scrollBar);
}

QToolButton* FrequencyPage::AddButton(const QString& text, const QString& hint, bool toggle) {
    auto* button = new QToolButton(m_toolBar);
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setCheckable(toggle);
    button->setAutoRaise(true);
    static_cast<QHBoxLayout*>(m_toolBar->layout())->addWidget(button);
    return button;
}

void FrequencyPage::ShowComplexPage(bool shown) {
    m_pages->setTabVisible(kComplexPage, shown);
    if (!shown && m_pages->currentIndex() == kComplexPage) {
        m_pages->setCurrentIndex(kRealPage);
    }
}

void FrequencyPage::SetupRealGraph(const TimeChartLayout& layout, const Globals& settings,
                                   int points, double nyquist) {
    PESGraph& chart = *m_graph;
    ApplyChartLook(chart, layout, settings, points);
    ApplyChartAxes(chart, layout);
    m_multiAxes->setVisible(layout.axes.size() > 1);
    chart.SetManualScaleControlX(PESGraph::kManualNone);
    chart.SetZoomLimitsX(0, nyquist);
}

void FrequencyPage::SetupComplexGraph(const TimeChartLayout& layout, const Globals& settings,
                                      int points, double nyquist) {
    PESGraph& chart = *m_complexGraph;
    ApplyChartLook(chart, layout, settings, points);
    ApplyChartAxes(chart, layout);
    chart.SetManualScaleControlX(PESGraph::kManualNone);
    chart.SetZoomLimitsX(-nyquist, nyquist);
}

}  // namespace korvane

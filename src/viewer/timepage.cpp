#include "viewer/timepage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/chartlook.h"
#include "viewer/colorvalue.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/timechartlayout.h"
#include "viewmodel/timetrace.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

const char* const kChartHint = "Time-domain data display";

// What both charts keep from plot to plot.
void SetFixedDesign(PESGraph& chart, PESGraph::PlottingMethod method) {
    chart.SetPlottingMethod(method);
    chart.SetPointSize(3);
    chart.SetZoomStyle(PESGraph::ZoomStyle::Both);
    chart.SetDataPrecision(2);
    chart.SetXAxisLabel(QStringLiteral("Event #"));
    chart.SetYAxisLabel(QStringLiteral("Amplitude"));
    chart.setToolTip(QString::fromLatin1(kChartHint));
    chart.setStatusTip(QString::fromLatin1(kChartHint));
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TimePage::TimePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_toolBar = new QWidget(this);
    auto* tools = new QHBoxLayout(m_toolBar);
    tools->setContentsMargins(2, 2, 2, 0);
    tools->setSpacing(2);
    m_manualAnnotation = AddButton(tr("Annotate"), tr("Add manual annotation"), true);
    m_clearManual = AddButton(tr("Clear"), tr("Clear manual exclusions"), false);
    m_zoomOut = AddButton(QStringLiteral("\u00D72"), tr("Increase span by factor of two"), false);
    m_leapOut = AddButton(tr("+Leap"), tr("Increase span by size of Leap"), false);
    tools->addWidget(new QLabel(QStringLiteral("  Zoom Out         Zoom In  "), m_toolBar));
    m_leapIn = AddButton(tr("-Leap"), tr("Reduce span by size of Leap"), false);
    m_zoomIn = AddButton(QStringLiteral("\u00F72"), tr("Decrease span by factor of two"), false);
    m_zoomLevel = AddButton(QStringLiteral("(0)"), tr("Undo the last rectangle zoom"), false);
    m_zoomLevel->setEnabled(false);
    m_digitalView = AddButton(tr("View Bits on Ch"), tr("Show the bits of one channel"), true);
    m_digitalViewChannel = new CommitLineEdit(QStringLiteral("0"), m_toolBar);
    m_digitalViewChannel->setMaximumWidth(40);
    m_digitalViewChannel->setStatusTip(tr("Channel whose bits are shown"));
    tools->addWidget(m_digitalViewChannel);
    tools->addStretch(1);
    layout->addWidget(m_toolBar);

    m_pages = new QTabWidget(this);
    m_pages->setTabPosition(QTabWidget::South);
    auto* amplitude = new QWidget(m_pages);
    auto* amplitudeLayout = new QHBoxLayout(amplitude);
    amplitudeLayout->setContentsMargins(0, 0, 0, 0);
    amplitudeLayout->setSpacing(0);
    m_graph = new PESGraph(amplitude);
    m_graph->setObjectName(QStringLiteral("Graph"));
    SetFixedDesign(*m_graph, PESGraph::PlottingMethod::Line);
    amplitudeLayout->addWidget(m_graph, 1);
    m_multiAxes = new QScrollBar(Qt::Vertical, amplitude);
    m_multiAxes->setRange(5, 95);
    m_multiAxes->setValue(75);
    m_multiAxes->setFocusPolicy(Qt::NoFocus);
    m_multiAxes->setStatusTip(tr("Share of the height given to the upper axis"));
    m_multiAxes->hide();
    amplitudeLayout->addWidget(m_multiAxes);
    m_pages->addTab(amplitude, tr("Amplitude"));

    m_constellation = new PESGraph(m_pages);
    m_constellation->setObjectName(QStringLiteral("ConstellationGraph"));
    SetFixedDesign(*m_constellation, PESGraph::PlottingMethod::Point);
    m_pages->addTab(m_constellation, tr("Constellation"));
    m_pages->setTabVisible(kConstellationPage, false);
    layout->addWidget(m_pages, 1);

    m_scrollBar = new QScrollBar(Qt::Horizontal, this);
    m_scrollBar->setRange(0, kScrollBarMaximum);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->setStatusTip(tr("Move through the data set"));
    layout->addWidget(m_scrollBar);
}

QToolButton* TimePage::AddButton(const QString& text, const QString& hint, bool toggle) {
    auto* button = new QToolButton(m_toolBar);
    button->setText(text);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setCheckable(toggle);
    button->setAutoRaise(true);
    static_cast<QHBoxLayout*>(m_toolBar->layout())->addWidget(button);
    return button;
}

void TimePage::ShowConstellationPage(bool shown) {
    m_pages->setTabVisible(kConstellationPage, shown);
    if (!shown && m_pages->currentIndex() == kConstellationPage) {
        m_pages->setCurrentIndex(kAmplitudePage);
    }
}

void TimePage::ApplyLook(PESGraph& chart, const TimeChartLayout& layout, const Globals& settings) {
    ApplyChartLook(chart, layout, settings, kTracePoints);
}

void TimePage::SetupAmplitudeChart(const TimeChartLayout& layout, const Globals& settings,
                                   double extent) {
    PESGraph& chart = *m_graph;
    ApplyLook(chart, layout, settings);
    ApplyChartAxes(chart, layout);
    m_multiAxes->setVisible(layout.axes.size() > 1);
    chart.SetManualScaleControlX(PESGraph::kManualMinMax);
    chart.SetZoomLimitsX(0, extent);
    chart.SetGraphAnnotationTextSize(75);
}

void TimePage::SetupConstellationChart(const TimeChartLayout& layout, const Globals& settings) {
    PESGraph& chart = *m_constellation;
    // The statistics table printed with the chart.
    chart.SetWorkingTable(0);
    chart.SetTableRows(2);
    chart.SetTableHeaderRows(1);
    chart.SetTableColumns(6);
    ApplyLook(chart, layout, settings);
    chart.SetMultiAxesSubsets(0, layout.subsets);
    chart.SetMultiAxesSubsets(1, 0);
    chart.SetMultiAxesSeparators(false);
    const ChartAxisLayout& axis = layout.axes.front();
    chart.SetWorkingAxis(0);
    chart.SetMultiAxesProportions(0, 1.0);
    chart.SetYAxisScaleControl(PESGraph::kScaleLinear);
    chart.SetManualScaleControlY(axis.fixedLimits ? PESGraph::kManualMinMax
                                                  : PESGraph::kManualNone);
    if (axis.fixedLimits) {
        chart.SetManualMinY(axis.min);
        chart.SetManualMaxY(axis.max);
    }
    chart.SetYAxisLabel(Text(axis.label));
    chart.SetXAxisScaleControl(PESGraph::kScaleLinear);
    chart.SetManualScaleControlX(layout.xFixedLimits ? PESGraph::kManualMinMax
                                                     : PESGraph::kManualNone);
    if (layout.xFixedLimits) {
        chart.SetManualMinX(layout.xMin);
        chart.SetManualMaxX(layout.xMax);
    }
    chart.SetTableTextSize(75);
}

}  // namespace korvane

/*
 * Builds the Time page: a tool bar of annotation, zoom and bit-view controls, bottom-placed tabs
 * holding the amplitude sheet with its multi-axis bar and a constellation chart hidden at first,
 * and an offset scroll bar. SetFixedDesign gives both charts the design they keep from plot to
 * plot. SetupAmplitudeChart and SetupConstellationChart apply a TimeChartLayout and the settings
 * before each plot, through the shared ApplyLook.
 */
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
#include "viewer/pageparts.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/timechartlayout.h"
#include "viewmodel/timetrace.h"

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

    m_toolBar = MakeToolBar(this);
    auto* tools = static_cast<QHBoxLayout*>(m_toolBar->layout());
    // Each call appends a button to the tool bar, so the buttons appear left to right in call
    // order.
    const auto button = [this](const QString& text, const QString& hint, bool toggle) {
        return AddToolButton(m_toolBar, text, hint, toggle);
    };
    m_manualAnnotation = button(tr("Annotate"), tr("Add manual annotation"), true);
    m_clearManual = button(tr("Clear"), tr("Clear manual exclusions"), false);
    m_zoomOut = button(QStringLiteral("\u00D72"), tr("Increase span by factor of two"), false);
    m_leapOut = button(tr("+Leap"), tr("Increase span by size of Leap"), false);
    // Placed between +Leap and -Leap, so the label's two words sit over the zoom-out group and the
    // zoom-in group.
    tools->addWidget(new QLabel(QStringLiteral("  Zoom Out         Zoom In  "), m_toolBar));
    m_leapIn = button(tr("-Leap"), tr("Reduce span by size of Leap"), false);
    m_zoomIn = button(QStringLiteral("\u00F72"), tr("Decrease span by factor of two"), false);
    m_zoomLevel = button(QStringLiteral("(0)"), tr("Undo the last rectangle zoom"), false);
    // Starts disabled.
    m_zoomLevel->setEnabled(false);
    m_digitalView = button(tr("View Bits on Ch"), tr("Show the bits of one channel"), true);
    // Starts with the text "0", in an edit kept to 40 pixels wide.
    m_digitalViewChannel = new CommitLineEdit(QStringLiteral("0"), m_toolBar);
    m_digitalViewChannel->setMaximumWidth(40);
    m_digitalViewChannel->setStatusTip(tr("Channel whose bits are shown"));
    tools->addWidget(m_digitalViewChannel);
    tools->addStretch(1);
    layout->addWidget(m_toolBar);

    m_pages = new QTabWidget(this);
    m_pages->setTabPosition(QTabWidget::South);
    const ChartSheet amplitude =
        MakeChartSheet(m_pages, tr("Share of the height given to the upper axis"));
    m_graph = amplitude.graph;
    m_graph->setObjectName(QStringLiteral("Graph"));
    SetFixedDesign(*m_graph, PESGraph::PlottingMethod::Line);
    m_multiAxes = amplitude.axesBar;
    m_pages->addTab(amplitude.sheet, tr("Amplitude"));

    m_constellation = new PESGraph(m_pages);
    m_constellation->setObjectName(QStringLiteral("ConstellationGraph"));
    SetFixedDesign(*m_constellation, PESGraph::PlottingMethod::Point);
    m_pages->addTab(m_constellation, tr("Constellation"));
    // The tab is added but hidden; ShowConstellationPage shows or hides it.
    m_pages->setTabVisible(kConstellationPage, false);
    layout->addWidget(m_pages, 1);

    m_scrollBar = MakeOffsetScrollBar(this);
    layout->addWidget(m_scrollBar);
}

void TimePage::ShowConstellationPage(bool shown) {
    ShowSubPage(*m_pages, kConstellationPage, shown, kAmplitudePage);
}

void TimePage::ApplyLook(PESGraph& chart, const TimeChartLayout& layout, const Globals& settings) {
    ApplyChartLook(chart, layout, settings, kTracePoints);
}

void TimePage::SetupAmplitudeChart(const TimeChartLayout& layout, const Globals& settings,
                                   double extent) {
    PESGraph& chart = *m_graph;
    ApplyLook(chart, layout, settings);
    ApplyChartAxes(chart, layout);
    // The multi-axis bar is shown only when the layout has more than one axis.
    m_multiAxes->setVisible(layout.axes.size() > 1);
    chart.SetManualScaleControlX(PESGraph::kManualMinMax);
    // Horizontal zoom is bounded from 0 to extent, on manual min/max X scaling.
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
    // All subsets go to axis set 0 and none to set 1, so the constellation has a single y axis.
    chart.SetMultiAxesSubsets(0, layout.subsets);
    chart.SetMultiAxesSubsets(1, 0);
    chart.SetMultiAxesSeparators(false);
    // front() requires layout.axes to hold at least one axis.
    const ChartAxisLayout& axis = layout.axes.front();
    chart.SetWorkingAxis(0);
    // Axis 0 gets the whole chart height.
    chart.SetMultiAxesProportions(0, 1.0);
    chart.SetYAxisScaleControl(PESGraph::kScaleLinear);
    // With fixed limits the y range is set manually from the axis; otherwise the manual limits are
    // turned off and the stored ones are left untouched.
    chart.SetManualScaleControlY(axis.fixedLimits ? PESGraph::kManualMinMax
                                                  : PESGraph::kManualNone);
    if (axis.fixedLimits) {
        chart.SetManualMinY(axis.min);
        chart.SetManualMaxY(axis.max);
    }
    chart.SetYAxisLabel(Text(axis.label));
    chart.SetXAxisScaleControl(PESGraph::kScaleLinear);
    // The x range follows the same rule, using the layout's own x limits.
    chart.SetManualScaleControlX(layout.xFixedLimits ? PESGraph::kManualMinMax
                                                     : PESGraph::kManualNone);
    if (layout.xFixedLimits) {
        chart.SetManualMinX(layout.xMin);
        chart.SetManualMaxX(layout.xMax);
    }
    chart.SetTableTextSize(75);
}

}  // namespace korvane

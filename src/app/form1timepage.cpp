// The Time page: the clamps when it is shown, the plot of both charts, the annotations
// and hot-spot clicks, and the statistics strip the plot fills.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <set>
#include <stop_token>
#include <utility>

#include "app/form1.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/annotationtextform.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/colorvalue.h"
#include "viewer/qtuserinterface.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/measuretext.h"
#include "viewmodel/recordingnotes.h"
#include "viewmodel/statsstrip.h"
#include "viewmodel/timechartlayout.h"

namespace korvane {

namespace {

// A window can hold any number of a recording's notes; more captions than this on one
// chart are no longer readable, and each costs a chart item.
constexpr std::size_t kMaxNoteMarks = 200;

// How often a plot on this thread lets pending events through.
constexpr qint64 kPlotPollMs = 25;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Restores the arrow cursor however the plot ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void TForm1::UpdateDigitalViewControls() {
    const DataSet* dataSet = OpenDataSet();
    const bool shown = dataSet != nullptr && !dataSet->GetComplex() &&
                       m_timePage->TimePageControl()->currentIndex() == TimePage::kAmplitudePage;
    m_timePage->DigitalViewButton()->setVisible(shown);
    m_timePage->DigitalViewChannelEdit()->setVisible(shown);
}

void TForm1::GraphTabSheetShow() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    m_timePage->ShowConstellationPage(dataSet->GetComplex());
    UpdateDigitalViewControls();
    ClearStatsGrid();
    WriteStatsHeader();
    m_measureX = m_measureY = m_constellationMeasureX = m_constellationMeasureY = 0;
    m_measureToggle = false;
    ClearGraphAnnotations();

    const ViewWindow window =
        ClampTimeWindow({settings.CurrentOffset, settings.DataSpan}, dataSet->SampleCount());
    if (window.offset != settings.CurrentOffset || window.span != settings.DataSpan) {
        // Shown within the data, which alone is no change to keep in the description.
        settings.AdjustInStep([&] {
            settings.CurrentOffset = window.offset;
            settings.DataSpan = window.span;
        });
    }
    SetEditValue(m_dataSpan, settings.DataSpan);
    // The offset edit shows the window actually drawn.
    SetEditValue(m_current, settings.CurrentOffset);
    SetThumb(settings.CurrentOffset);
    PlotTimeViews();
}

DataSet* TForm1::DataSetToDraw() {
    DataSet* dataSet = OpenDataSet();
    if (dataSet == nullptr || m_startupSuppressed) {
        return nullptr;
    }
    if (m_plotting) {
        DeferPlot();
        return nullptr;
    }
    return dataSet;
}

// A plot asked for while one is being built (from the events it lets through) makes the
// running one obsolete: it stops, and the page is shown again from the new state once it
// has returned. Starting a second pass inside the first would pull its arrays and its
// data set position from under it.
void TForm1::DeferPlot() {
    m_abortPlot = true;
    if (!m_replotPending) {
        m_replotPending = true;
        QTimer::singleShot(0, this, [this] {
            m_replotPending = false;
            RefreshView();
        });
    }
}

void TForm1::PlotTimeViews() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    // A print carries the statistics table even while the strip is hidden.
    const bool statistics = m_statisticsButton->isChecked() || m_printTime;
    const TimePlotRequest request = MakeTimePlotRequest(settings, *dataSet, statistics);
    m_timeExtent = request.extent;

    PESGraph* graph = m_timePage->Graph();
    PESGraph* constellation = m_timePage->ConstellationGraph();
    m_timePage->SetupAmplitudeChart(
        MakeAmplitudeLayout(settings, request, m_timePage->MultiAxesScrollBar()->value(),
                            dataSet->GetSampleRate()),
        settings, request.extent);
    if (request.complex) {
        m_timePage->SetupConstellationChart(MakeConstellationLayout(settings, request), settings);
    }

    {
        WaitCursor wait;
        m_plotting = true;
        m_abortPlot = false;
        if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
            qtUi->ClearStopRequest();
        }
        const std::int64_t first = TruncateToInt64(request.offset);
        dataSet->FillIncidentList(first, TruncateToInt64(request.offset + request.span));
        const std::unique_ptr<FrameReader> reader = dataSet->MakeFrameReader();
        // The pass still runs on this thread: now and then it lets events through, so that
        // Escape, Ctrl and a newer request can stop it.
        std::stop_source stop;
        if (Ui().IsStopRequested()) {
            stop.request_stop();  // Ctrl held as the plot starts: nothing is drawn
        }
        QElapsedTimer sincePoll;
        m_plotData = RunTimePlotPass(
            *reader, request, stop.get_token(), [&](std::int64_t done, std::int64_t) {
                if (Globals::Exists()) {
                    Globals::Instance().SearchPosition = static_cast<double>(first + done);
                }
                if (sincePoll.isValid() && sincePoll.elapsed() < kPlotPollMs) {
                    return;
                }
                sincePoll.start();
                UserInterface& ui = Ui();
                ui.ProcessPendingEvents();
                if (m_abortPlot || ui.IsStopRequested()) {
                    stop.request_stop();
                }
            });
        m_plotting = false;
    }

    m_noteMarks = RecordingNoteMarks(settings.RecordingNotes, request, kMaxNoteMarks);

    graph->SetXData(m_plotData.x);
    graph->SetYData(m_plotData.y);
    graph->SetManualMinX(m_plotData.windowStartX);
    graph->SetManualMaxX(m_plotData.windowStartX + m_plotData.windowWidthX);
    MergeTimeMarks();
    if (statistics) {
        UpdateStatsStrip(m_plotData.statistics);
    } else {
        // Annotations stay on the charts while the strip is hidden.
        TransferTimeAnnotations();
    }
    PrepareTimeTables();
    graph->SetPEactions(PESGraph::kActionRebuild);
    if (request.complex) {
        constellation->SetXData(m_plotData.constellationX);
        constellation->SetYData(m_plotData.constellationY);
        constellation->SetPEactions(PESGraph::kActionRebuild);
    }
    RememberShownYRanges();
    UpdateZoomLevelButton();
}

void TForm1::RememberShownYRanges() {
    PESGraph* graph = m_timePage->Graph();
    m_shownY.clear();
    for (int axis = 0; axis < graph->AxisCount(); ++axis) {
        m_shownY.push_back(graph->VisibleRangeY(axis));
    }
}

// Break and seam marks found by the plot join list 2 unless already there (the same key
// and text); a set keeps that check linear however many seams a window holds.
void TForm1::MergeTimeMarks() {
    std::vector<AnnotationInfo>& list = m_annotations[kBreakAndSeamMarks];
    std::set<std::pair<std::int64_t, std::string>> present;
    for (const AnnotationInfo& entry : list) {
        present.emplace(entry.Key, entry.Text);
    }
    for (const TimeMark& mark : m_plotData.marks) {
        if (present.emplace(mark.key, mark.text).second) {
            list.emplace_back(mark.key, mark.text, mark.x, 0.0,
                              static_cast<std::int32_t>(mark.color), 1);
        }
    }
}

void TForm1::ClearGraphAnnotations(bool alsoBreaksAndSeams) {
    for (PESGraph* chart : {m_timePage->Graph(), m_timePage->ConstellationGraph()}) {
        chart->SetGraphAnnotation(-1, {});
        chart->SetVertLineAnnotation(-1, {});
    }
    if (alsoBreaksAndSeams) {
        m_annotations[kBreakAndSeamMarks].clear();
    }
}

void TForm1::TransferTimeAnnotations() {
    PESGraph* graph = m_timePage->Graph();
    const auto graphAnnotation = [](const AnnotationInfo& entry) {
        return GraphAnnotation{
            entry.X,         entry.Y, entry.Axis, entry.Type, static_cast<ChartColor>(entry.Color),
            Text(entry.Text)};
    };
    int index = 0;
    for (const AnnotationInfo& entry : m_annotations[kAmplitudeMarks]) {
        graph->SetGraphAnnotation(index++, graphAnnotation(entry));
    }
    index = 0;
    for (const AnnotationInfo& entry : m_annotations[kBreakAndSeamMarks]) {
        graph->SetVertLineAnnotation(
            index++, {entry.X, entry.Type, static_cast<ChartColor>(entry.Color), Text(entry.Text)});
    }
    for (const TimeMark& note : m_noteMarks) {
        graph->SetVertLineAnnotation(
            index++,
            {note.x, PESGraph::kLineDot, static_cast<ChartColor>(note.color), Text(note.text)});
    }
    index = 0;
    for (const AnnotationInfo& entry : m_annotations[kConstellationMarks]) {
        m_timePage->ConstellationGraph()->SetGraphAnnotation(index++, graphAnnotation(entry));
    }
}

// ---- Hot spots ----------------------------------------------------------------------

// With the manual-annotation button down, a click on either Time chart asks for a note
// and places it; the button pops up again either way. False when the button is up.
bool TForm1::PlaceManualTimeAnnotation(std::vector<AnnotationInfo>& list, double x, double y,
                                       int axis) {
    QToolButton* manual = m_timePage->ManualTimeAnnotationButton();
    if (!manual->isChecked()) {
        return false;
    }
    TAnnotationTextForm dialog(this, Text(DefaultAnnotationText(x, y)));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    manual->setChecked(false);
    if (accepted) {
        list.emplace_back(dialog.Text().toStdString(), x, y, 0, PESGraph::kAnnotationText, axis);
        PlotTimeViews();
    }
    return true;
}

// Measure clicks come in pairs: the first places a bare marker, the second carries the
// distance to the first.
void TForm1::AddTimeMeasureMark(std::vector<AnnotationInfo>& list, const std::string& text,
                                double x, double y, int axis) {
    list.emplace_back(m_measureToggle ? text : std::string(), x, y, 0, PESGraph::kAnnotationMeasure,
                      axis);
    m_measureToggle = !m_measureToggle;
    Ui().Beep();
    PlotTimeViews();
}

void TForm1::GraphGraphHotSpot(double x, double y, int axis) {
    Globals& settings = Globals::Instance();
    std::vector<AnnotationInfo>& list = m_annotations[kAmplitudeMarks];
    if (PlaceManualTimeAnnotation(list, x, y, axis)) {
        return;
    }
    const double dx = std::fabs(x - m_measureX);
    const double dy = std::fabs(y - m_measureY);
    m_measureX = x;
    m_measureY = y;
    const DataSet* dataSet = settings.GetDataSet();
    const double rate = dataSet != nullptr ? dataSet->GetSampleRate() : 0;
    const std::string text =
        TimeMeasureText(dx, dy, TimeAxisInMilliseconds(settings, rate), ValueUnits(settings));
    AddTimeMeasureMark(list, text, x, y, axis);
}

void TForm1::ConstellationGraphGraphHotSpot(double x, double y, int axis) {
    Globals& settings = Globals::Instance();
    std::vector<AnnotationInfo>& list = m_annotations[kConstellationMarks];
    if (PlaceManualTimeAnnotation(list, x, y, axis)) {
        return;
    }
    const double dI = std::fabs(x - m_constellationMeasureX);
    const double dQ = std::fabs(y - m_constellationMeasureY);
    m_constellationMeasureX = x;
    m_constellationMeasureY = y;
    const std::string text = ConstellationMeasureText(dI, dQ, ValueUnits(settings));
    AddTimeMeasureMark(list, text, x, y, axis);
}

// ---- Other Time page handlers -------------------------------------------------------

void TForm1::GraphCustomizeDlg() {
    Globals& settings = Globals::Instance();
    settings.TimeTitle = m_timePage->Graph()->MainTitle().toStdString();
    settings.TimeSubtitle = m_timePage->Graph()->SubTitle().toStdString();
}

void TForm1::ConstellationGraphCustomizeDlg() {
    Globals& settings = Globals::Instance();
    settings.ConstellationTitle = m_timePage->ConstellationGraph()->MainTitle().toStdString();
    settings.ConstellationSubtitle = m_timePage->ConstellationGraph()->SubTitle().toStdString();
}

void TForm1::MultiAxesScrollBarChange() {
    PlotTimeViews();
}

void TForm1::ViewButtonClick() {
    Globals& settings = Globals::Instance();
    settings.EnableDigitalView = m_timePage->DigitalViewButton()->isChecked();
    std::int32_t channel = 0;
    try {
        channel = static_cast<std::int32_t>(
            ParseEditValue(m_timePage->DigitalViewChannelEdit()->text().toStdString()));
    } catch (const ConversionError&) {
        channel = 0;
    }
    settings.DigitalViewChannel = channel;
    RefreshView();
}

void TForm1::ClearManualAnnotationsButtonClick() {
    m_annotations[kAmplitudeMarks].clear();
    m_annotations[kConstellationMarks].clear();
    RefreshView();
}

// ---- The statistics strip -----------------------------------------------------------

void TForm1::ClearStatsGrid() {
    m_statsGrid->Clear();
}

void TForm1::WriteStatsHeader() {
    const Globals& settings = Globals::Instance();
    m_statsGrid->SetTextColors(ToDisplayColor(settings.StatsMarginFontColor),
                               ToDisplayColor(settings.StatsBodyFontColor));
    const StatsRow header = StatsHeaderTexts(settings);
    for (int column = 0; column < kStatsColumns; ++column) {
        m_statsGrid->SetCell(column, 0, Text(header[static_cast<std::size_t>(column)]));
    }
}

void TForm1::UpdateStatsStrip(const SampleStatistics& statistics) {
    const StatsRow values = StatsValueTexts(statistics);
    for (int column = 0; column < kStatsColumns; ++column) {
        m_statsGrid->SetCell(column, 1, Text(values[static_cast<std::size_t>(column)]));
    }
    TransferTimeAnnotations();
}

}  // namespace korvane

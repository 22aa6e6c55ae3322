// The Time page: the clamps when it is shown, the plot of both charts, the annotations
// and hot-spot clicks, and the statistics strip the plot fills.
#include <QApplication>
#include <QLabel>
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
#include "viewer/overviewkeeper.h"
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

// How often a running plot looks whether Escape or Ctrl asks it to stop.
constexpr int kPlotStopPollMs = 25;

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
    return dataSet;
}

// The request and the chart layouts are fixed here, on this thread; the pass reads through
// a reader of its own, so the recording may be refreshed, rescaled or replaced while it
// runs. A newer plot replaces a running one, whose result is then never drawn.
void TForm1::PlotTimeViews() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    auto draw = std::make_shared<TimePlotDraw>();
    // A print carries the statistics table even while the strip is hidden.
    draw->statistics = m_statisticsButton->isChecked() || m_printTime;
    draw->request = MakeTimePlotRequest(settings, *dataSet, draw->statistics);
    const TimePlotRequest& request = draw->request;
    draw->amplitude = MakeAmplitudeLayout(
        settings, request, m_timePage->MultiAxesScrollBar()->value(), dataSet->GetSampleRate());
    if (request.complex) {
        draw->constellation = MakeConstellationLayout(settings, request);
    }
    draw->noteMarks = RecordingNoteMarks(settings.RecordingNotes, request, kMaxNoteMarks);
    const std::int64_t first = TruncateToInt64(request.offset);
    dataSet->FillIncidentList(first, TruncateToInt64(request.offset + request.span));
    std::unique_ptr<FrameReader> reader = dataSet->MakeFrameReader();
    m_overviewKeeper->SetCacheLimit(std::int64_t{settings.OverviewCacheMegabytes} << 20);
    draw->request.overview = m_overviewKeeper->ForPlot(*dataSet, *reader, settings.Source);

    const std::uint64_t serial = ++m_plotSerial;
    if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
        qtUi->ClearStopRequest();
    }
    // A print takes the chart as soon as it is drawn, so its plot reads here. Ctrl held as
    // the plot starts: the pass stops before its first frame and the traces stay undrawn.
    if (!m_options.backgroundPlots || m_printTime || Ui().IsStopRequested()) {
        m_plotJobs.Cancel();
        std::stop_source stop;
        if (Ui().IsStopRequested()) {
            stop.request_stop();
        }
        WaitCursor wait;
        TimePlotData data = RunTimePlotPass(
            *reader, request, stop.get_token(), [&](std::int64_t done, std::int64_t) {
                settings.SearchPosition = static_cast<double>(first + done);
            });
        DrawTimePlot(*draw, std::move(data));
        return;
    }

    std::function<void(std::stop_token)> hook = m_plotReadHook;
    m_plotJobs.Start(
        [reader = std::shared_ptr<FrameReader>(std::move(reader)), draw, hook = std::move(hook)](
            std::stop_token stop, const ProgressCallback& progress) {
            bool held = false;
            return RunTimePlotPass(*reader, draw->request, stop,
                                   [&](std::int64_t done, std::int64_t total) {
                                       if (progress) {
                                           progress(done, total);
                                       }
                                       if (hook && !held) {
                                           held = true;
                                           hook(stop);
                                       }
                                   });
        },
        [this, serial, draw](TimePlotData&& data) {
            if (serial != m_plotSerial || m_destroyed || !Globals::Exists()) {
                return;
            }
            EndTimePlotProgress();
            DrawTimePlot(*draw, std::move(data));
        },
        [this, first](std::int64_t done, std::int64_t total) {
            TimePlotProgress(first, done, total);
        });
    if (m_plotStopPoll == nullptr) {
        m_plotStopPoll = new QTimer(this);
        m_plotStopPoll->setInterval(kPlotStopPollMs);
        connect(m_plotStopPoll, &QTimer::timeout, this, &TForm1::PollPlotStop);
    }
    m_plotStopPoll->start();
    if (!m_plotCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_plotCursor = true;
    }
}

void TForm1::PollPlotStop() {
    if (!m_plotJobs.IsRunning()) {
        EndTimePlotProgress();
        return;
    }
    if (Ui().IsStopRequested()) {
        m_plotJobs.Cancel();
    }
}

void TForm1::DropPlot() {
    ++m_plotSerial;
    m_plotJobs.Cancel();
    EndTimePlotProgress();
    DropSummary();
}

void TForm1::TimePlotProgress(std::int64_t first, std::int64_t done, std::int64_t total) {
    if (Globals::Exists()) {
        // The options panel's progress timer reads the position the plot has reached.
        Globals::Instance().SearchPosition = static_cast<double>(first + done);
    }
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    m_plotProgressText = QStringLiteral("Plotting... %1%").arg(percent);
    m_hintPanel->setText(m_plotProgressText);
}

void TForm1::EndTimePlotProgress() {
    if (m_plotStopPoll != nullptr) {
        m_plotStopPoll->stop();
    }
    if (m_plotCursor) {
        m_plotCursor = false;
        QApplication::restoreOverrideCursor();
    }
    // A hint written meanwhile stays.
    if (!m_plotProgressText.isEmpty() && m_hintPanel->text() == m_plotProgressText) {
        m_hintPanel->clear();
    }
    m_plotProgressText.clear();
}

void TForm1::DrawTimePlot(const TimePlotDraw& draw, TimePlotData&& data) {
    Globals& settings = Globals::Instance();
    const TimePlotRequest& request = draw.request;
    m_timeExtent = request.extent;
    m_plotData = std::move(data);
    m_noteMarks = draw.noteMarks;

    PESGraph* graph = m_timePage->Graph();
    PESGraph* constellation = m_timePage->ConstellationGraph();
    m_timePage->SetupAmplitudeChart(draw.amplitude, settings, request.extent);
    if (draw.constellation) {
        m_timePage->SetupConstellationChart(*draw.constellation, settings);
    }
    graph->SetXData(m_plotData.x);
    graph->SetYData(m_plotData.y);
    graph->SetManualMinX(m_plotData.windowStartX);
    graph->SetManualMaxX(m_plotData.windowStartX + m_plotData.windowWidthX);
    MergeTimeMarks();
    if (draw.statistics) {
        UpdateStatsStrip(m_plotData.statistics);
    } else {
        // Annotations stay on the charts while the strip is hidden.
        TransferTimeAnnotations();
    }
    PrepareTimeTables();
    graph->SetPEactions(PESGraph::kActionRebuild);
    if (draw.constellation) {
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

// The Frequency page: showing and refreshing it through the analysis core, its graphs,
// the quality table in the statistics strip, the marks, the clicks on the graphs and the
// offset scroll bar; and the frequency options panel beside it.
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "analysis/frequencyanalysis.h"
#include "app/form1.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/colorvalue.h"
#include "viewer/fftform.h"
#include "viewer/frequencypage.h"
#include "viewer/printtables.h"
#include "viewer/scrollaction.h"
#include "viewer/statsgrid.h"
#include "viewer/waitcursor.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/analysissettings.h"

namespace korvane {

namespace {

// Converts through QString::fromStdString, so the bytes of the std::string are read as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Marks the analysis placed, in the form the annotation lists keep.
void AppendMarks(std::vector<AnnotationInfo>& list, const std::vector<SpectrumMark>& marks) {
    for (const SpectrumMark& mark : marks) {
        // Each mark becomes one entry of the annotation-text type, and its colour is narrowed to
        // int32 to fit the entry. Entries already in the list are kept, so the caller clears the
        // list before a refresh appends to it again.
        list.emplace_back(mark.text, mark.x, mark.y, static_cast<std::int32_t>(mark.color),
                          PESGraph::kAnnotationText, mark.axis);
    }
}

// The shown text is passed in apart from the entry so that exclusion marks can be given numbered
// text when drawn. The stored colour is widened back to uint32 before it is resolved, which undoes
// the narrowing in AppendMarks.
GraphAnnotation ToGraphAnnotation(const AnnotationInfo& entry, const std::string& text) {
    return {entry.X,
            entry.Y,
            entry.Axis,
            entry.Type,
            ResolveColorValue(static_cast<std::uint32_t>(entry.Color)),
            Text(text)};
}

}  // namespace

// ---- Building ------------------------------------------------------------------------

void TForm1::BuildFrequencyPage() {
    // The page goes into the layout that BuildPages gave the Frequency sheet, with no margins, so
    // this must run after that sheet exists.
    m_frequencyPage = new FrequencyPage(m_sheets[kFrequencyPage]);
    m_sheets[kFrequencyPage]->layout()->setContentsMargins(0, 0, 0, 0);
    m_sheets[kFrequencyPage]->layout()->addWidget(m_frequencyPage);
    FrequencyPage* page = m_frequencyPage;
    connect(page->Graph(), &PESGraph::GraphHotSpot, this, &TForm1::FftGraphHotSpot);
    connect(page->ComplexGraph(), &PESGraph::GraphHotSpot, this, &TForm1::CfftGraphHotSpot);
    connect(page->ClearManualExclusionsButton(), &QToolButton::clicked, this,
            &TForm1::ClearFftManualAnnotationsClick);
    connect(page->MultiAxesScrollBar(), &QScrollBar::valueChanged, this,
            &TForm1::FftMultiAxesScrollBarChange);
    // After the customize dialog, the titles it may have changed are copied into the settings so
    // later refreshes keep them. The real and complex graphs each keep their own title pair.
    connect(page->Graph(), &PESGraph::CustomizeDlg, this, [this] {
        Globals& settings = Globals::Instance();
        settings.FftTitle = FftGraph()->MainTitle().toStdString();
        settings.FftSubtitle = FftGraph()->SubTitle().toStdString();
    });
    connect(page->ComplexGraph(), &PESGraph::CustomizeDlg, this, [this] {
        Globals& settings = Globals::Instance();
        settings.CfftTitle = CfftGraph()->MainTitle().toStdString();
        settings.CfftSubtitle = CfftGraph()->SubTitle().toStdString();
    });
    QScrollBar* bar = page->ScrollBar();
    // Actions with no scroll code are dropped. sliderPosition is read because Qt emits
    // actionTriggered after moving the slider position but before the value takes it.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        if (const auto code = ScrollCodeOfAction(action)) {
            FftScrollBarScroll(*code, bar->sliderPosition());
        }
    });
}

void TForm1::BuildFrequencyOptions() {
    // The panel is handed m_analyser, and any view change it reports runs the same RefreshView as
    // the rest of the window.
    m_fftForm = new TFFTForm(this);
    m_fftForm->SetViewAnalyser(&m_analyser);
    connect(m_fftForm, &TFFTForm::ViewChanged, this, &TForm1::RefreshView);
    SetOptionPanel(kFrequencyPage, m_fftForm);
}

PESGraph* TForm1::FftGraph() const {
    return m_frequencyPage->Graph();
}

PESGraph* TForm1::CfftGraph() const {
    return m_frequencyPage->ComplexGraph();
}

// ---- Show and refresh ----------------------------------------------------------------

void TForm1::WriteQualityHeader() {
    // Row 0 of the stats grid holds the headers, which depend on ImMode. RefreshFrequencyView
    // writes the values into row 1.
    const Globals& settings = Globals::Instance();
    m_statsGrid->SetTextColors(ToDisplayColor(settings.StatsMarginFontColor),
                               ToDisplayColor(settings.StatsBodyFontColor));
    const QualityTableTexts header = QualityTableHeader(settings.ImMode);
    for (int column = 0; column < kQualityColumns; ++column) {
        m_statsGrid->SetCell(column, 0, Text(header[static_cast<std::size_t>(column)]));
    }
}

void TForm1::FFTTabSheetShow() {
    // With no data set to draw, the page and the strip are left untouched.
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    ClearStatsGrid();
    WriteQualityHeader();
    // Click state from an earlier visit to the page is dropped.
    m_fftClicks.Reset();
    // The panel shows the points the page will use.
    const std::int64_t length = dataSet->SampleCount();
    // LimitPointsIndex fits the stored points index to the sample count. Only a changed index is
    // written back.
    if (const int points = LimitPointsIndex(settings.FftGraph.Points, length);
        points != settings.FftGraph.Points) {
        // Short data takes shorter frames; that alone is nothing to save.
        settings.AdjustInStep([&] { settings.FftGraph.Points = points; });
    }
    // The panel reloads only while it is visible, and only after the index is corrected, so it
    // shows the index the refresh will use.
    if (m_fftForm != nullptr && m_fftForm->isVisible()) {
        m_fftForm->LoadControls();
    }
    // The thumb is placed from the current offset before the refresh, so the bar and the drawn
    // frame agree.
    m_frequencyPage->ScrollBar()->setValue(ThumbPosition(settings.CurrentOffset, length));
    RefreshFrequencyView();
}

void TForm1::RefreshFrequencyView() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    const std::int64_t length = dataSet->SampleCount();
    // LimitToData may change the options to fit the data length. Of its messages, only the first
    // is shown.
    FrequencyOptions options = FrequencyOptionsFromSettings(settings);
    // A pair of extents beyond the spectrum is found automatically; the person is told.
    if (const auto messages = LimitToData(options, length); !messages.empty()) {
        ShowHint(messages.front());
    }
    // The settings are made to hold what will actually be drawn, with both values written in one
    // step.
    if (options.pointsIndex != settings.FftGraph.Points ||
        options.offset != settings.CurrentOffset) {
        settings.AdjustInStep([&] {
            settings.FftGraph.Points = options.pointsIndex;
            settings.CurrentOffset = options.offset;
        });
    }
    // The offset may have been moved by LimitToData, so the edit is rewritten.
    SetEditValue(m_current, settings.CurrentOffset);

    const std::uint32_t points = options.Points();
    const bool complex = dataSet->GetComplex();
    const int channels = dataSet->GetChannels();
    // The axis is rebuilt on every refresh from the scaling switch and the sample rate.
    // SetupFrequencyGraphs and the channel callback below both read it, so it must be set first.
    m_fftAxis = MakeFrequencyAxis(settings.EnableScaling, dataSet->GetSampleRate());
    SetupFrequencyGraphs(channels, complex, points);
    UpdateFrequencyScrollBar(options.average, points, length);
    // The spectrum buffers are reset for this channel count, point count and complex mode. The
    // automatic mark lists are emptied because AppendMarks only adds to them.
    ResetSpectrumGraphData(m_spectrum, channels, points, complex, settings.NullDataValue);
    m_annotations[kFftAutoMarks].clear();
    m_annotations[kCfftAutoMarks].clear();

    // A print carries the quality table even while the strip is hidden.
    const bool statistics = m_statisticsButton->isChecked() || m_printFrequency;
    const int current = dataSet->GetChannel();
    std::optional<AdcFigures> figures;
    {
        // The wait cursor lasts only for the analysis block and is gone before drawing starts.
        WaitCursor wait;
        // The callback gets a channel number and that channel's statistics. Each call copies the
        // spectrum. Automatic marks are made only for the analysed channel, and only when the
        // quality table is needed.
        figures = RefreshFrequencyChannels(
            m_analyser, *dataSet->MakeFrameReader(), options, current,
            [&](int channel, const AdcStats& analyser) {
                CopyChannelSpectrum(m_spectrum, channel, analyser, m_fftAxis);
                if (channel == current && statistics) {
                    const AutomaticSpectrumMarks marks =
                        MakeAutomaticMarks(analyser, m_fftAxis, options.intermodulation);
                    AppendMarks(m_annotations[kFftAutoMarks], marks.real);
                    AppendMarks(m_annotations[kCfftAutoMarks], marks.complex);
                }
            });
    }
    m_analyserConfigured = true;

    if (statistics) {
        // A disabled analysed channel leaves the table empty.
        const QualityTableTexts row = figures
                                          ? QualityTableRow(*figures, options.bits, options.scaling)
                                          : QualityTableTexts{};
        for (int column = 0; column < kQualityColumns; ++column) {
            m_statsGrid->SetCell(column, 1, Text(row[static_cast<std::size_t>(column)]));
        }
    }
    // The intermodulation extent button is shown only while intermodulation is on.
    m_frequencyPage->ImExtentButton()->setVisible(options.intermodulation);
    DrawFrequencyGraphs();
}

void TForm1::SetupFrequencyGraphs(int channels, bool complex, std::uint32_t points) {
    const Globals& settings = Globals::Instance();
    m_frequencyPage->ShowComplexPage(complex);
    // The real graph gets points / 2 (for example, 1024 points give 512) and the complex graph
    // gets the full count. The real layout also depends on the multi-axes scroll bar's current
    // value.
    m_frequencyPage->SetupRealGraph(
        MakeRealSpectrumLayout(settings, channels, complex,
                               m_frequencyPage->MultiAxesScrollBar()->value(), m_fftAxis),
        settings, static_cast<int>(points / 2), m_fftAxis.nyquist);
    if (complex) {
        m_frequencyPage->SetupComplexGraph(MakeComplexSpectrumLayout(settings, channels, m_fftAxis),
                                           settings, static_cast<int>(points), m_fftAxis.nyquist);
    }
}

// The page step follows the averaging, points and length. Whether the bar is shown is decided by
// SpectrumScrollBarShown from length and points.
void TForm1::UpdateFrequencyScrollBar(int average, std::uint32_t points, std::int64_t length) {
    QScrollBar* bar = m_frequencyPage->ScrollBar();
    bar->setPageStep(SpectrumScrollPageSize(average, points, length));
    bar->setVisible(SpectrumScrollBarShown(length, points));
}

void TForm1::DrawFrequencyGraphs() {
    PESGraph* graph = FftGraph();
    graph->SetXData(m_spectrum.realX);
    graph->SetYData(m_spectrum.realY);
    // Annotations and print tables are set before the rebuild action so that the rebuild includes
    // them. Both calls cover the complex graph too, so the branch below only sets its data.
    TransferFrequencyAnnotations();
    PrepareFrequencyTable();
    graph->SetPEactions(PESGraph::kActionRebuild);
    if (m_spectrum.complex) {
        PESGraph* complexGraph = CfftGraph();
        complexGraph->SetXData(m_spectrum.complexX);
        complexGraph->SetYData(m_spectrum.complexY);
        complexGraph->SetPEactions(PESGraph::kActionRebuild);
    }
}

void TForm1::TransferFrequencyAnnotations() {
    PESGraph* graph = FftGraph();
    graph->SetGraphAnnotation(-1, {});
    // One running index covers automatic, then manual, then exclusion marks, so no list overwrites
    // another.
    int index = 0;
    for (int list : {kFftAutoMarks, kFftManualMarks}) {
        for (const AnnotationInfo& entry : m_annotations[static_cast<std::size_t>(list)]) {
            graph->SetGraphAnnotation(index++, ToGraphAnnotation(entry, entry.Text));
        }
    }
    // Exclusion marks are numbered from their own counter starting at 0 instead of using their
    // stored text. For example, the third one gets ExclusionMarkText(2). The complex graph has no
    // exclusion list.
    int exclusion = 0;
    for (const AnnotationInfo& entry : m_annotations[kFftExclusionMarks]) {
        graph->SetGraphAnnotation(index++,
                                  ToGraphAnnotation(entry, ExclusionMarkText(exclusion++)));
    }
    graph->SetGraphAnnotationTextSize(75);

    PESGraph* complexGraph = CfftGraph();
    complexGraph->SetGraphAnnotation(-1, {});
    index = 0;
    for (int list : {kCfftAutoMarks, kCfftManualMarks}) {
        for (const AnnotationInfo& entry : m_annotations[static_cast<std::size_t>(list)]) {
            complexGraph->SetGraphAnnotation(index++, ToGraphAnnotation(entry, entry.Text));
        }
    }
    complexGraph->SetGraphAnnotationTextSize(75);
}

// The quality table and the comments as the printed chart carries them, on both graphs
// so that whichever is active prints with them.
void TForm1::PrepareFrequencyTable() {
    for (PESGraph* graph : {FftGraph(), CfftGraph()}) {
        // m_printFrequency decides per refresh. When it is off, the tables are hidden so the
        // on-screen chart doesn't carry them.
        if (m_printFrequency) {
            PutPrintTables(*graph, *m_statsGrid, kQualityColumns, PrintCommentLines());
        } else {
            HidePrintTables(*graph);
        }
    }
}

}  // namespace korvane

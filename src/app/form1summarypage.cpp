// The Summary page: one grid of every channel's span statistics and quality figures,
// filled through the analysis core each time the page is shown.
#include <QVBoxLayout>

#include <memory>
#include <stop_token>
#include <utility>

#include "analysis/frequencyanalysis.h"
#include "analysis/summaryanalysis.h"
#include "app/form1.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewer/analysisgrid.h"
#include "viewer/colorvalue.h"
#include "viewer/waitcursor.h"
#include "viewmodel/analysissettings.h"

namespace korvane {

void TForm1::BuildSummaryPage() {
    m_analysisGrid = new AnalysisGrid(m_sheets[kSummaryPage]);
    m_sheets[kSummaryPage]->layout()->setContentsMargins(0, 0, 0, 0);
    m_sheets[kSummaryPage]->layout()->addWidget(m_analysisGrid);
}

void TForm1::AnalysisTabSheetShow() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    AnalysisGrid& grid = *m_analysisGrid;
    const int channels = dataSet->GetChannels();
    grid.SetColors({ToDisplayColor(settings.GridMarginColor),
                    ToDisplayColor(settings.GridEvenColor), ToDisplayColor(settings.GridOddColor),
                    ToDisplayColor(settings.GridMarginFontColor),
                    ToDisplayColor(settings.GridBodyFontColor)});
    grid.clearContents();
    grid.SetSize(channels + 1, kSummaryRows);
    const std::string units = ValueScalingFromSettings(settings).UnitsSuffix();
    for (int row = 0; row < kSummaryRows; ++row) {
        grid.SetCellText(0, row, QString::fromStdString(SummaryRowCaption(row, units)));
    }
    for (int c = 0; c < channels; ++c) {
        SummaryChannelFigures header;
        header.channel = c;
        grid.SetCellText(c + 1, 0, QString::fromStdString(SummaryCellText(0, header)));
    }

    // The harmonics, modes and exclusion ranges are those the Frequency page gave the
    // shared analyser; before it was ever shown they come from the same settings. The read
    // measures with an analyser of its own holding the same options.
    if (!m_analyserConfigured) {
        ConfigureFrequencyAnalyser(m_analyser, FrequencyOptionsFromSettings(settings));
        m_analyserConfigured = true;
    }
    m_fftAxis = MakeFrequencyAxis(settings.EnableScaling, dataSet->GetSampleRate());
    auto analyser = std::make_shared<AdcStats>();
    analyser->CopySettings(m_analyser);
    const SummaryOptions options = SummaryOptionsFromSettings(settings);
    std::unique_ptr<FrameReader> reader = dataSet->MakeFrameReader();
    const std::uint64_t serial = ++m_summarySerial;

    // The headless render takes the grid as soon as the page is shown.
    if (!m_options.backgroundPlots) {
        m_summaryJobs.Cancel();
        WaitCursor wait;
        FillSummaryGrid(AnalyseSummary(*analyser, *reader, options));
        return;
    }
    // The span may be the whole file: the grid is filled when the read is done, and a
    // newer request replaces it.
    m_summaryJobs.Start(
        [analyser, reader = std::shared_ptr<FrameReader>(std::move(reader)), options](
            std::stop_token stop, const ProgressCallback& progress) {
            return AnalyseSummary(*analyser, *reader, options, stop, progress);
        },
        [this, serial](SummaryResult&& summary) {
            if (serial != m_summarySerial || m_destroyed || !Globals::Exists()) {
                return;
            }
            FillSummaryGrid(summary);
        });
}

void TForm1::FillSummaryGrid(const SummaryResult& summary) {
    for (const SummaryChannelFigures& figures : summary.columns) {
        for (int row = 1; row < kSummaryRows; ++row) {
            m_analysisGrid->SetCellText(figures.channel + 1, row,
                                        QString::fromStdString(SummaryCellText(row, figures)));
        }
    }
}

void TForm1::DropSummary() {
    ++m_summarySerial;
    m_summaryJobs.Cancel();
}

}  // namespace korvane

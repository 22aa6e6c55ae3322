// The Summary page: one grid of every channel's span statistics and quality figures,
// filled through the analysis core each time the page is shown.
#include <QVBoxLayout>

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

    SummaryResult summary;
    {
        WaitCursor wait;
        // The harmonics, modes and exclusion ranges are those the Frequency page gave the
        // shared analyser; before it was ever shown they come from the same settings.
        if (!m_analyserConfigured) {
            ConfigureFrequencyAnalyser(m_analyser, FrequencyOptionsFromSettings(settings));
            m_analyserConfigured = true;
        }
        m_fftAxis = MakeFrequencyAxis(settings.EnableScaling, dataSet->GetSampleRate());
        summary = AnalyseSummary(m_analyser, *dataSet->MakeFrameReader(),
                                 SummaryOptionsFromSettings(settings));
    }
    for (const SummaryChannelFigures& figures : summary.columns) {
        for (int row = 1; row < kSummaryRows; ++row) {
            grid.SetCellText(figures.channel + 1, row,
                             QString::fromStdString(SummaryCellText(row, figures)));
        }
    }
}

}  // namespace korvane

// The Text page: the numeric grid of the analysed channel, its options panel, the edits
// written back into a recording opened for writing, and the statistics strip fed from the
// rows on screen.
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/spanstatistics.h"
#include "app/form1.h"
#include "datasource/dataset.h"
#include "datasource/elementstore.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewer/colorvalue.h"
#include "viewer/jobrunner.h"
#include "viewer/kvnumericgrid.h"
#include "viewer/textform.h"
#include "viewer/textpage.h"
#include "viewmodel/analysissettings.h"
#include "viewmodel/numericgrid.h"
#include "viewmodel/textstatistics.h"

namespace korvane {

namespace {

// The value of one part of a sample as the grid shows it: counts stay whole numbers (read
// unsigned for unsigned data), floats and scaled values keep their fraction, so a person
// who turns scaling on sees the scaled values.
KvSample GridValue(const Sample& element, bool unsignedValues) {
    switch (element.GetType()) {
        case DataType::Int:
            return KvSample::FromInteger(unsignedValues ? std::int64_t{element.GetBits()}
                                                        : std::int64_t{element.GetInt()});
        case DataType::ALaw:
        case DataType::MuLaw:
            return KvSample::FromInteger(element.GetInt());
        case DataType::Invalid:
            return KvSample::None();
        default:
            return KvSample::FromDouble(element.GetDouble());
    }
}

}  // namespace

void TForm1::BuildTextPage() {
    m_textPage = new TextPage(m_sheets[kTextPage]);
    m_sheets[kTextPage]->layout()->setContentsMargins(0, 0, 0, 0);
    m_sheets[kTextPage]->layout()->addWidget(m_textPage);
    TKvNumericGrid& grid = *m_textPage->Grid();
    grid.OnFetchCell = [this](TKvNumericGrid&, KvSample& sample, std::uint64_t index) {
        GridFetchCell(sample, index);
    };
    grid.OnCheckCell = [this](TKvNumericGrid&, bool& ok, const KvSample&, KvSample::Type,
                              std::uint64_t index) { GridCheckCell(ok, index); };
    grid.OnStoreCell = [this](TKvNumericGrid&, KvSample& sample, std::uint64_t index) {
        GridStoreCell(sample, index);
    };
    grid.OnEditRefused = [this](TKvNumericGrid&, const std::string& why) {
        ReportError(QString::fromStdString("The value was not stored: " + why));
    };
    grid.OnRepainted = [this](TKvNumericGrid&) { GridRepainted(); };
    grid.OnScrolled = [this](TKvNumericGrid& scrolled) {
        // The person moved the page: the new offset is theirs to keep.
        Globals::Instance().CurrentOffset = static_cast<double>(scrolled.Current());
    };
    connect(m_textPage->TextComplexButton(), &QToolButton::clicked, this,
            &TForm1::TextTabSheetShow);
    m_textJobs = new JobRunner(this);

    m_textForm = new TTextForm(this);
    connect(m_textForm, &TTextForm::ViewChanged, this, &TForm1::RefreshView);
    SetOptionPanel(kTextPage, m_textForm);
}

TKvNumericGrid* TForm1::TextGrid() const {
    return m_textPage->Grid();
}

bool TForm1::IsTextStatisticsRunning() const {
    return m_textJobs->IsRunning();
}

void TForm1::TextGridFollowOffset() {
    TextGrid()->SetCurrent(
        static_cast<std::uint64_t>(FirstFrame(Globals::Instance().CurrentOffset)));
}

void TForm1::TextTabSheetShow() {
    DataSet* dataSet = DataSetToDraw();
    if (dataSet == nullptr) {
        return;
    }
    const Globals& settings = Globals::Instance();
    TKvNumericGrid& grid = *TextGrid();
    m_textPage->ShowComplexButton(dataSet->GetComplex());
    ClearStatsGrid();
    WriteStatsHeader();
    m_textStatisticsShown.reset();
    // The count as it is: an empty recording shows "0" in every cell, a shorter one ends
    // where its data ends.
    grid.SetSamples(static_cast<std::uint64_t>(std::max<std::int64_t>(dataSet->SampleCount(), 0)));
    TextGridFollowOffset();
    grid.Initialize();
    grid.SetFixedColor(ToDisplayColor(settings.GridMarginColor));
    grid.SetEvenColor(ToDisplayColor(settings.GridEvenColor));
    grid.SetOddColor(ToDisplayColor(settings.GridOddColor));
    grid.SetBodyTextColor(ToDisplayColor(settings.GridBodyFontColor));
    grid.SetFixedTextColor(ToDisplayColor(settings.GridMarginFontColor));
    grid.SetFailTextColor(ToDisplayColor(settings.BreakFontColor));
    grid.SetFailColor(ToDisplayColor(settings.BreakCellColor));
    grid.SetFormat(settings.DataFormat);
    if (!grid.FormatRefusal().empty()) {
        ShowHint("Data Format \"" + settings.DataFormat + "\" is not used (" +
                 grid.FormatRefusal() + "); values show as \"% 9x\"");
    }
    grid.SetAddrFormat(AddressFormatFor(grid.AddrFormat(), settings.AddressFormat == 1));
    // Written values go into the file: only into a recording the person opened with
    // "Read Only" cleared.
    grid.SetEditable(!dataSet->GetReadOnly());
    grid.update();
}

bool TForm1::ShowsImaginaryPart(const DataSet& dataSet) const {
    return dataSet.GetComplex() && m_textPage->TextComplexButton()->isChecked();
}

void TForm1::GridFetchCell(KvSample& sample, std::uint64_t index) {
    DataSet* dataSet = OpenDataSet();
    // Nothing past the data is a sample, also when the file shrank since the grid was set.
    if (dataSet == nullptr || index >= static_cast<std::uint64_t>(dataSet->SampleCount())) {
        sample = KvSample::None();
        return;
    }
    const ComplexSample value = dataSet->GetElement(static_cast<std::int64_t>(index));
    sample = GridValue(ShowsImaginaryPart(*dataSet) ? value.Q() : value.I(),
                       dataSet->GetPolarity() == PolarityType::Unsigned);
}

void TForm1::GridCheckCell(bool& ok, std::uint64_t index) {
    const std::int64_t breakIndex = Globals::Instance().BreakIndex;
    if (breakIndex != 0 && static_cast<std::uint64_t>(breakIndex) == index) {
        ok = false;
    }
}

void TForm1::GridStoreCell(KvSample& sample, std::uint64_t index) {
    DataSet* dataSet = OpenDataSet();
    if (dataSet == nullptr) {
        return;
    }
    const ElementStoreResult result =
        StoreElementValue(*dataSet, static_cast<std::int64_t>(index),
                          ShowsImaginaryPart(*dataSet) ? 1 : 0, sample.AsDouble());
    if (!result.stored) {
        ReportError(QString::fromStdString("The value was not stored: " + result.refusal));
    }
    // What the file holds now is what the cell shows.
    TextGrid()->update();
}

void TForm1::GridRepainted() {
    DataSet* dataSet = OpenDataSet();
    if (dataSet == nullptr || m_startupSuppressed) {
        return;
    }
    Globals& settings = Globals::Instance();
    const TKvNumericGrid& grid = *TextGrid();
    const auto current = static_cast<double>(grid.Current());
    if (current != settings.CurrentOffset) {
        // The grid only keeps its page within the data: no change of the person's.
        settings.AdjustInStep([&] { settings.CurrentOffset = current; });
    }
    SetEditValue(m_current, settings.CurrentOffset);
    if (!m_statisticsButton->isChecked()) {
        return;
    }
    TextStatisticsRequest request;
    request.first = static_cast<std::int64_t>(grid.Current());
    request.count = static_cast<std::int64_t>(grid.PageSize());
    request.channel = dataSet->GetChannel();
    request.imaginary = ShowsImaginaryPart(*dataSet);
    request.scaling = ValueScalingFromSettings(settings);
    // A paint of the same rows (a window uncovered) needs no new figures.
    const auto key =
        std::make_tuple(request.first, request.count, request.channel, request.imaginary);
    if (m_textStatisticsShown == key) {
        return;
    }
    m_textStatisticsShown = key;
    // The headless render takes the page as soon as it is drawn: the rows on screen are
    // one page, read here.
    if (!m_options.backgroundPlots) {
        m_textJobs->Cancel();
        std::unique_ptr<FrameReader> reader = dataSet->MakeFrameReader();
        ShowTextStatistics(TextStatistics(*reader, request));
        return;
    }
    m_textJobs->StartJob(dataSet->MakeFrameReader(), request, &TextStatistics,
                         [this](TextStatisticsResult&& result) { ShowTextStatistics(result); });
}

void TForm1::ShowTextStatistics(const TextStatisticsResult& result) {
    if (result.status == JobStatus::Complete && m_pageControl->currentIndex() == kTextPage) {
        UpdateStatsStrip(result.statistics);
    }
}

}  // namespace korvane

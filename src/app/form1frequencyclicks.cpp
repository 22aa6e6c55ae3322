// The Frequency page's clicks: notes on both graphs, extents and exclusion ranges on the
// real one, "Clear manual exclusions", and the offset scroll bar and splitter.
#include <QScrollBar>
#include <QToolButton>

#include <optional>

#include "analysis/frequencyanalysis.h"
#include "app/form1.h"
#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/globals.h"
#include "viewer/annotationtextform.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/frequencypage.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/measuretext.h"

namespace korvane {

// ---- Clicks ---------------------------------------------------------------------------

SpectrumClickContext TForm1::FrequencyClickContext() const {
    // Gathers the three toggle buttons, the intermodulation mode, the axis's Nyquist value and the
    // analyser's half into one snapshot, which the click state uses to decide what a click means.
    const Globals& settings = Globals::Instance();
    SpectrumClickContext context;
    context.noteButton = m_frequencyPage->ManualAnnotationButton()->isChecked();
    context.excludeButton = m_frequencyPage->ExcludeRangeButton()->isChecked();
    context.imExtentButton = m_frequencyPage->ImExtentButton()->isChecked();
    context.intermodulation = settings.ImMode;
    context.nyquist = m_fftAxis.nyquist;
    context.half = m_analyser.Half();
    return context;
}

bool TForm1::AddFrequencyNote(double x, double y, int axis, int list) {
    TAnnotationTextForm dialog(this, QString::fromStdString(DefaultAnnotationText(x, y)));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The note button is released whether the dialog was accepted or cancelled, so each note needs
    // a new press of the button.
    m_frequencyPage->ManualAnnotationButton()->setChecked(false);
    if (accepted) {
        // The note keeps colour 0 and the click's axis; the page refresh that follows draws it
        // with the other marks.
        m_annotations[static_cast<std::size_t>(list)].emplace_back(
            dialog.Text().toStdString(), x, y, 0, PESGraph::kAnnotationText, axis);
        RefreshFrequencyView();
    }
    return accepted;
}

void TForm1::FftGraphHotSpot(double x, double y, int axis) {
    // Without an open data set the click is dropped before the click state records anything.
    if (OpenDataSet() == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    // The click state pairs this click with a stored first point, if there is one, and returns
    // what the pair means.
    const SpectrumClickResult click =
        m_fftClicks.RealGraphClick(FrequencyClickContext(), x, y, axis, settings.FftGraph.Extents);
    switch (click.kind) {
        case SpectrumClick::Note:
            AddFrequencyNote(x, y, axis, kFftManualMarks);
            break;
        case SpectrumClick::Ignored:
            break;
        case SpectrumClick::FirstPoint:
            // The automatic marks would point at what the second click changes.
            m_annotations[kFftAutoMarks].clear();
            m_annotations[kCfftAutoMarks].clear();
            TransferFrequencyAnnotations();
            // Only the real graph is rebuilt here, not the whole page, so the first point keeps
            // waiting for its second click.
            FftGraph()->SetPEactions(PESGraph::kActionRebuild);
            break;
        case SpectrumClick::Exclusion: {
            const auto color = static_cast<std::int32_t>(settings.SeamColor);
            std::vector<AnnotationInfo>& marks = m_annotations[kFftExclusionMarks];
            // Exclusion marks are numbered by the list's size: with 4 marks already stored, the
            // new pair gets ExclusionMarkText(4) and ExclusionMarkText(5).
            const int index = static_cast<int>(marks.size());
            marks.emplace_back(ExclusionMarkText(index), click.x1, click.y1, color,
                               PESGraph::kAnnotationText, 0);
            marks.emplace_back(ExclusionMarkText(index + 1), click.x2, click.y2, color,
                               PESGraph::kAnnotationText, 0);
            // The analyser keeps the bin range, and the refresh analyses with it; the button is
            // then released, so each press excludes one range.
            m_analyser.AddExclusionRange(click.startBin, click.endBin);
            RefreshFrequencyView();
            m_frequencyPage->ExcludeRangeButton()->setChecked(false);
            break;
        }
        case SpectrumClick::ExtentPair:
            RefreshFrequencyView();
            // The extent pair has already been taken in by the click state, so a refresh shows it
            // and the button is released.
            m_frequencyPage->ImExtentButton()->setChecked(false);
            break;
    }
}

void TForm1::CfftGraphHotSpot(double x, double y, int axis) {
    // The two-sided graph takes only notes, and only when the context allows it.
    if (OpenDataSet() == nullptr ||
        !SpectrumClickState::ComplexGraphTakesClick(FrequencyClickContext())) {
        return;
    }
    AddFrequencyNote(x, y, axis, kCfftManualMarks);
}

void TForm1::ClearFftManualAnnotationsClick() {
    // Automatic marks and extents stay; only the person's notes, exclusion marks and ranges go.
    m_annotations[kFftManualMarks].clear();
    m_annotations[kCfftManualMarks].clear();
    m_annotations[kFftExclusionMarks].clear();
    m_analyser.ClearExclusionRanges();
    RefreshFrequencyView();
}

void TForm1::ResetFrequencyView() {
    // Indices 3 to 7 are the five Frequency page lists; the Time page's lists 0 to 2 are kept.
    for (int list = kFftAutoMarks; list <= kCfftManualMarks; ++list) {
        m_annotations[static_cast<std::size_t>(list)].clear();
    }
    m_analyser.ClearExclusionRanges();
    m_fftClicks.Reset();
    // The extents are cleared only when the settings object exists.
    if (Globals::Exists()) {
        Globals::Instance().FftGraph.Extents.fill(0.0);
    }
}

// ---- Scroll bars ----------------------------------------------------------------------

void TForm1::FftScrollBarScroll(ScrollCode code, int position) {
    DataSet* dataSet = OpenDataSet();
    if (dataSet == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    const std::int64_t length = dataSet->SampleCount();
    FrequencyOptions options;
    // The points index is limited by the sample count, so scrolling steps by the point count the
    // analysis would use.
    options.pointsIndex = LimitPointsIndex(settings.FftGraph.Points, length);
    const std::optional<double> offset = SpectrumScrolledOffset(
        code, position, settings.CurrentOffset, length, options.Points(), Ui().IsCtrlHeld());
    // No offset: the scroll changes nothing and no refresh follows.
    if (!offset) {
        return;
    }
    settings.CurrentOffset = *offset;
    // The Current edit shows the new offset before the page is redrawn from it.
    SetEditValue(m_current, settings.CurrentOffset);
    RefreshFrequencyView();
}

void TForm1::FftMultiAxesScrollBarChange() {
    RefreshFrequencyView();
}

}  // namespace korvane

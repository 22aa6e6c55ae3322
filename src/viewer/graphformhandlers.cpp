// The time options panel's handlers: each control commits its own setting and asks for a
// refresh; the continuity searches.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "analysis/continuitysearch.h"
#include "analysis/spanstatistics.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/graphform.h"
#include "viewer/jobrunner.h"
#include "viewer/qtuserinterface.h"
#include "viewer/timeconversions.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/viewstate.h"

namespace korvane {

// ReadFloatEntry reports bad text itself and returns false. Otherwise the value goes through
// LimitValue, so "-3.7" becomes -3.
bool TGraphForm::ReadLimit(CommitLineEdit* edit, std::int32_t* value) {
    double entry = 0;
    if (!ReadFloatEntry(this, edit, &entry)) {
        return false;
    }
    *value = LimitValue(entry);
    return true;
}

void TGraphForm::UpperLimitExit() {
    std::int32_t value = 0;
    // Only a successful read stores the value and refreshes the view; bad text changes neither.
    if (ReadLimit(m_upperLimit, &value)) {
        Globals::Instance().TimeGraph.UpperLimit = value;
        emit ViewChanged();
    }
}

void TGraphForm::LowerLimitExit() {
    std::int32_t value = 0;
    if (ReadLimit(m_lowerLimit, &value)) {
        Globals::Instance().TimeGraph.LowerLimit = value;
        emit ViewChanged();
    }
}

// Only the edits change: the settings follow when an edit is left.
void TGraphForm::FillFullScaleLimits() {
    const DataSet* data = Globals::Exists() ? Globals::Instance().GetDataSet() : nullptr;
    if (data == nullptr) {
        return;
    }
    // The width is clamped to 1 to 32 bits so the shift stays well inside int64. Signed 16-bit
    // data gives 32768 and -32768; unsigned 8-bit data gives 256 and 0. Unsigned 32-bit data gives
    // 4294967296, which LimitValue clamps when the edit is committed.
    const int bits = std::clamp(data->GetBits(), 1, 32);
    if (data->GetPolarity() == PolarityType::Signed) {
        const std::int64_t half = std::int64_t{1} << (bits - 1);
        m_upperLimit->setText(QString::number(half));
        m_lowerLimit->setText(QString::number(-half));
    } else {
        m_upperLimit->setText(QString::number(std::int64_t{1} << bits));
        m_lowerLimit->setText(QStringLiteral("0"));
    }
}

void TGraphForm::UpperLimitLabelDblClick() {
    FillFullScaleLimits();
}

void TGraphForm::LowerLimitLabelDblClick() {
    FillFullScaleLimits();
}

void TGraphForm::YAxisScalingClick() {
    // The order matters: store the value, enable or disable the limit controls for the new mode,
    // then refresh.
    Globals::Instance().TimeGraph.YAxisScaling = m_yAxisScaling->currentIndex();
    UpdateLimitControls();
    emit ViewChanged();
}

void TGraphForm::XAxisScaleClick() {
    Globals::Instance().TimeGraph.XAxisScale = m_xAxisScale->currentIndex();
    emit ViewChanged();
}

void TGraphForm::YAxisScaleClick() {
    Globals::Instance().TimeGraph.YAxisScale = m_yAxisScale->currentIndex();
    emit ViewChanged();
}

void TGraphForm::CursorModeClick() {
    Globals::Instance().TimeGraph.CursorMode = m_cursorMode->currentIndex();
    emit ViewChanged();
}

bool TGraphForm::BreakExit() {
    // On success the value is written straight into the settings' Break. StartSearch calls this
    // too, so a threshold typed but not yet committed still takes effect.
    return ReadFloatEntry(this, m_break, &Globals::Instance().Break);
}

void TGraphForm::SeamSizeEditExit() {
    Globals& settings = Globals::Instance();
    // Here text that is not a whole number falls back to kDefaultSeamSize.
    settings.SeamSize = SeamSizeValue(m_seamSize->text(), kDefaultSeamSize);
    // The edit shows the size in effect rather than the text that was no size.
    if (m_seamSize->text().trimmed() != QString::number(settings.SeamSize)) {
        m_seamSize->setText(QString::number(settings.SeamSize));
    }
    // Marks placed at the old size are wrong now. The check box's handler refreshes in
    // either state, so the view is drawn once.
    emit BreakAndSeamMarksCleared();
    SeamsCheckBoxClick();
}

void TGraphForm::SeamsCheckBoxClick() {
    Globals::Instance().AnnotateSeams = m_seams->isChecked();
    if (!m_seams->isChecked()) {
        emit BreakAndSeamMarksCleared();
    }
    emit ViewChanged();
}

void TGraphForm::GraphCheckListChange() {
    // CheckedChannelMask builds the mask from the check states, and it replaces GraphEnable whole.
    Globals::Instance().GraphEnable = CheckedChannelMask(m_checks.list);
    emit ViewChanged();
}

void TGraphForm::GraphCheckListDblClick() {
    // Muting itemChanged means the mask is written once, after all items are flipped, rather than
    // once per item.
    m_loading = true;
    for (int i = 0; i < m_checks.list->count(); ++i) {
        QListWidgetItem* item = m_checks.list->item(i);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    m_loading = false;
    GraphCheckListChange();
}

void TGraphForm::EnableAllClick() {
    m_loading = true;
    for (int i = 0; i < m_checks.list->count(); ++i) {
        m_checks.list->item(i)->setCheckState(Qt::Checked);
    }
    m_loading = false;
    // The mask is ORed in rather than assigned, so bits not covered by the list's items keep their
    // values.
    Globals::Instance().GraphEnable |= CheckedChannelMask(m_checks.list);
    emit ViewChanged();
}

void TGraphForm::DisableAllClick() {
    m_loading = true;
    for (int i = 0; i < m_checks.list->count(); ++i) {
        m_checks.list->item(i)->setCheckState(Qt::Unchecked);
    }
    m_loading = false;
    // This clears every bit, including any bit beyond the listed channels.
    Globals::Instance().GraphEnable = 0;
    emit ViewChanged();
}

void TGraphForm::ViewAllButtonClick() {
    DataSet* data = SearchableDataSet();
    if (data == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    // The whole recording becomes one span: 1000000 samples give offset 0 and span 1000000.
    const auto count = static_cast<double>(data->SampleCount());
    settings.CurrentOffset = 0;
    settings.DataSpan = count;
    m_progressBar->setRange(0, kScrollBarMaximum);
    m_progressBar->setValue(0);
    // Whether a search is running is read before the signals are emitted, and the bar is finished
    // below only if neither a search nor the plot is still running.
    const bool searching = IsSearching();
    m_progressTimer->start();
    emit SpanChanged();
    emit ViewChanged();
    // The plot reads on a worker thread: the timer follows it and ends the bar when it is done.
    if (!searching && !PlotRunning()) {
        m_progressBar->setValue(kScrollBarMaximum);
        m_progressTimer->stop();
    }
}

bool TGraphForm::PlotRunning() const {
    return m_plotRunning && m_plotRunning();
}

void TGraphForm::ProgressTimerTimer() {
    CheckStopRequest();
    // The bar is finished and the timer stopped once neither a search nor the plot is running.
    // Otherwise the bar follows the search position.
    if (m_progressTimer->isActive() && !IsSearching() && !PlotRunning()) {
        m_progressBar->setValue(kScrollBarMaximum);
        m_progressTimer->stop();
        return;
    }
    const DataSet* data = Globals::Exists() ? Globals::Instance().GetDataSet() : nullptr;
    const std::int64_t count = data != nullptr ? const_cast<DataSet*>(data)->SampleCount() : 0;
    if (count <= 0) {
        return;
    }
    // The fraction of the recording passed so far. Position 250000 of 1000000 samples sets the bar
    // to a quarter of kScrollBarMaximum.
    const double position = Globals::Instance().SearchPosition / static_cast<double>(count);
    m_progressBar->setValue(static_cast<int>(
        std::clamp(std::trunc(position * kScrollBarMaximum), 0.0, double{kScrollBarMaximum})));
    // The repaint makes the new value show at once rather than at the next paint.
    m_progressBar->repaint();
}

void TGraphForm::NextBreakClick() {
    StartSearch(ContinuityTest::Discontinuity);
}

void TGraphForm::NextDuplicateClick() {
    StartSearch(ContinuityTest::Duplicate);
}

// The conversions run as jobs of their own (TimeConversions), shown on the panel's bar.
void TGraphForm::BinaryToTextConversionButtonClick() {
    // One long read at a time on the panel's progress bar.
    if (!IsSearching()) {
        m_conversions->BinaryToTextConversionButtonClick();
    }
}

void TGraphForm::InterleaveButtonClick() {
    if (!IsSearching()) {
        m_conversions->InterleaveButtonClick();
    }
}

// ---- The searches ------------------------------------------------------------------

DataSet* TGraphForm::SearchableDataSet() {
    if (!Globals::Exists()) {
        return nullptr;
    }
    DataSet* data = Globals::Instance().GetDataSet();
    // This gives null when there are no settings, no data set, a disabled data set, or no samples.
    return data != nullptr && data->GetEnabled() && data->SampleCount() > 0 ? data : nullptr;
}

bool TGraphForm::IsSearching() const {
    return m_runner != nullptr && m_runner->IsRunning();
}

void TGraphForm::StopSearch() {
    if (IsSearching()) {
        m_runner->Cancel();
    }
}

void TGraphForm::CheckStopRequest() {
    if (IsSearching() && Ui().IsStopRequested()) {
        m_runner->Cancel();
    }
}

void TGraphForm::StartSearch(ContinuityTest test) {
    // No search starts while another search or a conversion runs, or when the threshold text fails
    // to parse. BreakExit also stores the threshold used below.
    if (IsSearching() || m_conversions->IsRunning() || !BreakExit()) {
        return;
    }
    DataSet* data = SearchableDataSet();
    if (data == nullptr) {
        return;
    }
    Globals& settings = Globals::Instance();
    // From the middle of the view; the view is placed around what is found.
    const double middle = settings.CurrentOffset + settings.DataSpan * 0.5;
    // The data set pointer and file name are kept so SearchDone can tell whether the recording was
    // replaced meanwhile.
    m_search = {data, settings.BddFileName, middle, settings.DataSpan, FirstFrame(middle)};
    ContinuitySearchRequest request;
    request.test = test;
    request.channel = data->GetChannel();
    request.threshold = settings.Break;
    request.start = m_search.first;
    // Seeding the position lets the timer tick just below show the start point before any progress
    // report.
    settings.SearchPosition = static_cast<double>(m_search.first);

    m_progressBar->setRange(0, kScrollBarMaximum);
    ProgressTimerTimer();
    m_progressTimer->start();
    m_nextBreak->setEnabled(false);
    m_nextDuplicate->setEnabled(false);
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_waitCursor = true;
    }
    if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
        // An older stop request is cleared only when the interface is the Qt one.
        qtUi->ClearStopRequest();
    }
    const std::int64_t first = m_search.first;
    // Ctrl held as the search starts: it stops where it would have begun. Decided here, not
    // by cancelling the started job, which may already have run to its end.
    if (Ui().IsStopRequested()) {
        ContinuitySearchResult stopped;
        stopped.index = first;
        stopped.status = JobStatus::Cancelled;
        SearchDone(stopped);
        return;
    }
    m_runner->StartJob(
        data->MakeFrameReader(), request,
        [hook = m_searchReadHook](FrameReader& reader, const ContinuitySearchRequest& request,
                                  std::stop_token stop, const ProgressCallback& progress) {
            // This flag limits the test hook to the first progress report of each job. The hook
            // runs on the worker, with the job's stop token.
            bool first = true;
            return FindNextContinuityBreak(
                reader, request, stop, [&](std::int64_t done, std::int64_t total) {
                    if (progress) {
                        progress(done, total);
                    }
                    if (first && hook) {
                        first = false;
                        hook(stop);
                    }
                });
        },
        [this](ContinuitySearchResult&& result) { SearchDone(result); },
        [this, first](std::int64_t done, std::int64_t) {
            if (Globals::Exists()) {
                Globals::Instance().SearchPosition = static_cast<double>(first + done);
            }
            CheckStopRequest();
        });
}

// Runs at every search end and from the destructor. It finishes the bar, stops the timer,
// re-enables both search buttons and restores the cursor only if StartSearch set it.
void TGraphForm::EndSearchDisplay() {
    if (m_progressBar != nullptr) {
        m_progressBar->setValue(kScrollBarMaximum);
        m_progressTimer->stop();
        m_nextBreak->setEnabled(true);
        m_nextDuplicate->setEnabled(true);
    }
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void TGraphForm::SearchDone(const ContinuitySearchResult& result) {
    EndSearchDisplay();
    if (!Globals::Exists()) {
        return;
    }
    Globals& settings = Globals::Instance();
    // Another recording took the searched one's place: what was found belongs to neither.
    if (settings.GetDataSet() != m_search.dataSet || settings.BddFileName != m_search.bddFileName) {
        return;
    }
    if (result.status == JobStatus::Failed) {
        // A failed read moves nothing: BreakIndex and the view stay as they were.
        ShowErrorBox(this, tr("The recording could not be read to the end of the search."));
        return;
    }
    // A hit, or where a stop left the search; running out of data marks nothing.
    if (result.found || result.status == JobStatus::Cancelled) {
        settings.BreakIndex = result.index;
    }
    // The view is centred on the result: offset = middle + (index - first) - span/2. With middle
    // 1200, first 1200, index 5200 and span 400, the offset is 5000, so the view runs 5000 to
    // 5400. The view moves even when nothing was found and BreakIndex is unchanged.
    settings.CurrentOffset =
        m_search.offset + static_cast<double>(result.index - m_search.first) - m_search.span * 0.5;
    emit ViewChanged();
}

}  // namespace korvane

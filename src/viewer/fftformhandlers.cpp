// The frequency options panel's handlers: each control commits its own setting and asks
// for a refresh; the criteria search.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/criteriasearch.h"
#include "analysis/frequencyanalysis.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/fftform.h"
#include "viewer/qtuserinterface.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/analysissettings.h"
#include "viewmodel/frequencyview.h"
#include "viewmodel/viewstate.h"

namespace korvane {

// A false return means the text did not convert; each caller then leaves its setting and the view
// untouched.
bool TFFTForm::ReadInteger(CommitLineEdit* edit, std::int64_t* value) {
    return ReadIntegerEntry(this, edit, value);
}

bool TFFTForm::ReadFloat(CommitLineEdit* edit, double* value) {
    return ReadFloatEntry(this, edit, value);
}

// The chosen size is replaced by the index LimitPointsIndex allows for the data length, and the
// combo is set to it so the control shows what is stored.
void TFFTForm::PointsClick() {
    const int index = LimitPointsIndex(m_points->currentIndex(), DataLength());
    m_points->setCurrentIndex(index);
    Globals::Instance().FftGraph.Points = index;
    emit ViewChanged();
}

void TFFTForm::WindowClick() {
    Globals::Instance().FftGraph.Window = m_window->currentIndex();
    emit ViewChanged();
}

void TFFTForm::AveragesExit() {
    std::int64_t value = 0;
    if (!ReadInteger(m_averages, &value)) {
        return;
    }
    // For example, typing 0 or -5 stores 1, and RejectEntry puts "1" back in the edit.
    if (value < 1) {
        value = 1;
        RejectEntry(m_averages, QStringLiteral("1"));
    }
    Globals& settings = Globals::Instance();
    // The 64-bit parse is clamped into the 32-bit setting, and the graph's copy is kept equal to
    // it.
    settings.FftAverage = ClampToInt32(value);
    settings.FftGraph.Average = settings.FftAverage;
    emit ViewChanged();
}

void TFFTForm::HarmonicsExit() {
    Globals& settings = Globals::Instance();
    settings.Harmonics = HarmonicsValue(m_harmonics->text());
    // The text is rewritten only when it differs from the stored value. "abc" becomes "6", while "
    // 8 " trims to "8" and stays as typed.
    if (m_harmonics->text().trimmed() != QString::number(settings.Harmonics)) {
        m_harmonics->setText(QString::number(settings.Harmonics));
    }
    emit ViewChanged();
}

void TFFTForm::BinsPerHarmonicExit() {
    Globals& settings = Globals::Instance();
    settings.BinsPerHarmonic = BinsPerHarmonicValue(m_binsPerHarmonic->text());
    if (m_binsPerHarmonic->text().trimmed() != QString::number(settings.BinsPerHarmonic)) {
        m_binsPerHarmonic->setText(QString::number(settings.BinsPerHarmonic));
    }
    emit ViewChanged();
}

void TFFTForm::AlphaExit() {
    double value = 0;
    if (!ReadFloat(m_alpha, &value)) {
        return;
    }
    Globals::Instance().FftGraph.Alpha = value;
    // The edit is refilled with AlphaText of the stored value, so it shows the form that was kept.
    m_alpha->setText(QString::fromStdString(AlphaText(value)));
    emit ViewChanged();
}

void TFFTForm::KeepDcClick() {
    Globals::Instance().KeepDc = m_keepDc->isChecked();
    emit ViewChanged();
}

void TFFTForm::InterModulationClick() {
    Globals::Instance().ImMode = m_interModulation->isChecked();
    emit ViewChanged();
}

void TFFTForm::PowerSpectrumClick() {
    Globals::Instance().PowerSpectrum = m_powerSpectrum->isChecked();
    emit ViewChanged();
}

void TFFTForm::YAxisScalingClick() {
    Globals::Instance().FftGraph.YAxisScaling = m_yAxisScaling->currentIndex();
    // The limit controls are refreshed for the new scaling before the view redraws.
    UpdateLimitControls();
    emit ViewChanged();
}

void TFFTForm::UpperLimitExit() {
    std::int64_t value = 0;
    // A failed read keeps the old limit. Upper and lower are not checked against each other here.
    if (ReadInteger(m_upperLimit, &value)) {
        Globals::Instance().FftGraph.UpperLimit = ClampToInt32(value);
        emit ViewChanged();
    }
}

void TFFTForm::LowerLimitExit() {
    std::int64_t value = 0;
    if (ReadInteger(m_lowerLimit, &value)) {
        Globals::Instance().FftGraph.LowerLimit = ClampToInt32(value);
        emit ViewChanged();
    }
}

void TFFTForm::XAxisScaleClick() {
    // Index 1 is the log scale; every other index stores linear.
    Globals::Instance().FftGraph.XAxisScale =
        m_xAxisScale->currentIndex() == 1 ? kFftScaleLog : kFftScaleLinear;
    emit ViewChanged();
}

void TFFTForm::CursorModeClick() {
    Globals::Instance().FftGraph.CursorMode = m_cursorMode->currentIndex();
    emit ViewChanged();
}

// Threshold and criteria only feed the search, so they commit without ViewChanged.
// FindNextCriteriaViolationClick calls both first, so a threshold still being typed is used.
void TFFTForm::ThresholdExit() {
    double value = 0;
    if (ReadFloat(m_threshold, &value)) {
        Globals::Instance().CriteriaThreshold = value;
    }
}

void TFFTForm::CriteriaClick() {
    Globals::Instance().Criteria = m_criteria->currentIndex();
}

void TFFTForm::GraphCheckListChange() {
    std::uint64_t mask = 0;
    // Item i sets bit i, and only the first 64 items fit. For example, items 0 and 2 checked give
    // mask 5.
    for (int i = 0; i < m_graphCheckList->count() && i < 64; ++i) {
        if (m_graphCheckList->item(i)->checkState() == Qt::Checked) {
            mask |= std::uint64_t{1} << i;
        }
    }
    Globals::Instance().GraphEnable = mask;
    emit ViewChanged();
}

void TFFTForm::EnableAllClick() {
    Globals& settings = Globals::Instance();
    m_loading = true;
    for (int i = 0; i < m_graphCheckList->count(); ++i) {
        m_graphCheckList->item(i)->setCheckState(Qt::Checked);
        if (i < 64) {
            // Bits are ORed into the existing mask, so bits beyond the listed channels keep their
            // state. DisableAllClick instead zeroes the whole mask.
            settings.GraphEnable |= std::uint64_t{1} << i;
        }
    }
    m_loading = false;
    emit ViewChanged();
}

void TFFTForm::DisableAllClick() {
    m_loading = true;
    for (int i = 0; i < m_graphCheckList->count(); ++i) {
        m_graphCheckList->item(i)->setCheckState(Qt::Unchecked);
    }
    m_loading = false;
    Globals::Instance().GraphEnable = 0;
    emit ViewChanged();
}

void TFFTForm::ClearExtentsClick() {
    // Every stored extent is reset to zero.
    Globals::Instance().FftGraph.Extents.fill(0.0);
    emit ViewChanged();
}

void TFFTForm::ProgressTimerTimer() {
    const std::int64_t length = DataLength();
    // A zero length would divide by zero, so nothing is shown until there is data.
    if (length <= 0 || !Globals::Exists()) {
        return;
    }
    // Where the running search stands; the offset shown moves only once it has ended.
    const double position = Globals::Instance().SearchPosition / static_cast<double>(length);
    m_progressBar->setValue(
        static_cast<int>(std::clamp(position * kScrollBarMaximum, 0.0, double{kScrollBarMaximum})));
}

// The request, the analyser's exclusions and the reader are fixed here; the search runs on
// a worker with an analyser and a reader of its own, so the window stays live and the
// recording may be refreshed or replaced meanwhile. Only its result touches the settings.
void TFFTForm::FindNextCriteriaViolationClick() {
    // A click while a search runs is ignored: only one search at a time.
    if (m_searching || !Globals::Exists()) {
        return;
    }
    ThresholdExit();
    CriteriaClick();
    Globals& settings = Globals::Instance();
    DataSet* data = settings.GetDataSet();
    // No data set, a disabled one or no samples: no search starts and nothing changes.
    if (data == nullptr || !data->GetEnabled() || data->SampleCount() == 0) {
        return;
    }
    CriteriaSearchRequest request;
    request.options = FrequencyOptionsFromSettings(settings);
    LimitToData(request.options, data->SampleCount());
    request.channel = data->GetChannel();
    request.criterion = CriterionOf(settings.Criteria);
    request.threshold = settings.CriteriaThreshold;
    request.leap = settings.Leap;
    // The frame test leaves out what the page leaves out.
    std::vector<AdcStats::Range> exclusions;
    if (m_viewAnalyser != nullptr) {
        exclusions = m_viewAnalyser->ExclusionRanges();
    }
    std::unique_ptr<FrameReader> reader = data->MakeFrameReader();

    // An old stop request is cleared before this start reads it, so it neither cuts the search
    // short nor makes it one frame.
    if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
        qtUi->ClearStopRequest();
    }
    // Ctrl held as the search starts: one frame is examined, and the page moves to it.
    const bool oneFrame = Ui().IsStopRequested();
    // The serial and file name go into the result handler to recognise a result that must be
    // dropped.
    const std::uint64_t serial = ++m_searchSerial;
    const std::string searchedFile = settings.BddFileName;
    m_searching = true;
    m_findNext->setEnabled(false);
    m_progressBar->setRange(0, kScrollBarMaximum);
    m_progressBar->setValue(0);
    // The bar's source starts at the search's starting offset, not at zero.
    settings.SearchPosition = request.options.offset;
    m_progressTimer->start();
    m_searchStopPoll->start();
    // EndSearch restores this cursor only while m_searching is set, so it is undone exactly once.
    QApplication::setOverrideCursor(Qt::BusyCursor);

    m_searchJobs.Start(
        [reader = std::shared_ptr<FrameReader>(std::move(reader)), request,
         exclusions = std::move(exclusions), oneFrame,
         hook = m_searchReadHook](std::stop_token stop, const ProgressCallback& progress) {
            // The worker's analyser gets copies of the page's exclusion ranges, taken before the
            // start, so the page's analyser is never touched from the worker.
            AdcStats analyser;
            for (const AdcStats::Range& range : exclusions) {
                analyser.AddExclusionRange(range.start, range.end);
            }
            // The search itself looks at this source only, so that one examined frame can
            // end it as a stop request would.
            std::stop_source own;
            // A stop of the job (Cancel) is forwarded into the search's own source. The callback
            // unregisters when the lambda returns.
            const std::stop_callback forward(stop, [&own] { own.request_stop(); });
            bool first = true;
            return FindNextCriteriaViolation(analyser, *reader, request, own.get_token(),
                                             [&](std::int64_t next, std::int64_t total) {
                                                 if (progress) {
                                                     progress(next, total);
                                                 }
                                                 // Everything after the progress forwarding runs only
                                                 // on the first progress call.
                                                 if (!first) {
                                                     return;
                                                 }
                                                 first = false;
                                                 if (oneFrame) {
                                                     own.request_stop();
                                                 }
                                                 if (hook) {
                                                     hook(stop);
                                                 }
                                             });
        },
        [this, serial, searchedFile](CriteriaSearchResult&& result) {
            // StopSearch, or a newer search, has raised the serial: this result is dropped, and
            // EndSearch has already run.
            if (serial != m_searchSerial) {
                return;
            }
            EndSearch();
            // The recording searched is no longer the one shown: its offset means nothing.
            if (!Globals::Exists() || Globals::Instance().BddFileName != searchedFile ||
                result.status == JobStatus::Failed) {
                return;
            }
            Globals::Instance().CurrentOffset = result.offset;
            emit ViewChanged();
        },
        [](std::int64_t next, std::int64_t) {
            // The settings may already be gone when progress arrives, so they are checked first.
            if (Globals::Exists()) {
                Globals::Instance().SearchPosition = static_cast<double>(next);
            }
        });
}

void TFFTForm::PollSearchStop() {
    // Escape or Ctrl: the search ends where it stands, and the page moves there.
    if (m_searching && Ui().IsStopRequested()) {
        // The serial is not raised here, unlike in StopSearch, so the result handler still applies
        // the offset reached.
        m_searchJobs.Cancel();
    }
}

void TFFTForm::StopSearch() {
    if (!m_searching) {
        return;
    }
    // The serial is raised before cancelling, so the result still arriving fails the serial check
    // and the offset stays.
    ++m_searchSerial;
    m_searchJobs.Cancel();
    EndSearch();
}

void TFFTForm::EndSearch() {
    // Both timers stop and the bar shows full whether the search found, was stopped or was
    // dropped.
    m_searchStopPoll->stop();
    m_progressTimer->stop();
    m_progressBar->setValue(kScrollBarMaximum);
    m_findNext->setEnabled(true);
    if (m_searching) {
        m_searching = false;
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace korvane

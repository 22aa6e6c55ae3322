// The frequency options panel's handlers: each control commits its own setting and asks
// for a refresh; the criteria search.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stop_token>
#include <string>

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
#include "viewer/waitcursor.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/analysissettings.h"
#include "viewmodel/frequencyview.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

// How often a running search lets events through and looks at Ctrl and Escape: often
// enough for the progress bar and a prompt stop, rarely enough that asking the display
// for the keyboard state costs nothing next to the analysis.
constexpr qint64 kSearchPollMs = 25;

}  // namespace

bool TFFTForm::ReadInteger(CommitLineEdit* edit, std::int64_t* value) {
    return ReadIntegerEntry(this, edit, value);
}

bool TFFTForm::ReadFloat(CommitLineEdit* edit, double* value) {
    return ReadFloatEntry(this, edit, value);
}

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
    if (value < 1) {
        value = 1;
        RejectEntry(m_averages, QStringLiteral("1"));
    }
    Globals& settings = Globals::Instance();
    settings.FftAverage = ClampToInt32(value);
    settings.FftGraph.Average = settings.FftAverage;
    emit ViewChanged();
}

void TFFTForm::HarmonicsExit() {
    Globals& settings = Globals::Instance();
    settings.Harmonics = HarmonicsValue(m_harmonics->text());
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
    UpdateLimitControls();
    emit ViewChanged();
}

void TFFTForm::UpperLimitExit() {
    std::int64_t value = 0;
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
    Globals::Instance().FftGraph.XAxisScale =
        m_xAxisScale->currentIndex() == 1 ? kFftScaleLog : kFftScaleLinear;
    emit ViewChanged();
}

void TFFTForm::CursorModeClick() {
    Globals::Instance().FftGraph.CursorMode = m_cursorMode->currentIndex();
    emit ViewChanged();
}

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
    Globals::Instance().FftGraph.Extents.fill(0.0);
    emit ViewChanged();
}

void TFFTForm::ProgressTimerTimer() {
    const std::int64_t length = DataLength();
    if (length <= 0 || !Globals::Exists()) {
        return;
    }
    const double position = Globals::Instance().CurrentOffset / static_cast<double>(length);
    m_progressBar->setValue(
        static_cast<int>(std::clamp(position * kScrollBarMaximum, 0.0, double{kScrollBarMaximum})));
    m_progressBar->repaint();
}

void TFFTForm::FindNextCriteriaViolationClick() {
    if (m_searching || !Globals::Exists()) {
        return;
    }
    ThresholdExit();
    CriteriaClick();
    Globals& settings = Globals::Instance();
    DataSet* data = settings.GetDataSet();
    if (data == nullptr || !data->GetEnabled() || data->SampleCount() == 0) {
        return;
    }
    // Another recording may be opened while events run: the search reads through a reader
    // of its own, and its result is dropped when the recording it searched is gone.
    const std::string searchedFile = settings.BddFileName;
    const auto replaced = [&] {
        return !Globals::Exists() || Globals::Instance().GetDataSet() != data ||
               Globals::Instance().BddFileName != searchedFile;
    };
    CriteriaSearchRequest request;
    request.options = FrequencyOptionsFromSettings(settings);
    LimitToData(request.options, data->SampleCount());
    request.channel = data->GetChannel();
    request.criterion = CriterionOf(settings.Criteria);
    request.threshold = settings.CriteriaThreshold;
    request.leap = settings.Leap;
    // The frame test leaves out what the page leaves out.
    m_analyser->ClearExclusionRanges();
    if (m_viewAnalyser != nullptr) {
        for (const AdcStats::Range& range : m_viewAnalyser->ExclusionRanges()) {
            m_analyser->AddExclusionRange(range.start, range.end);
        }
    }
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();

    m_searching = true;
    m_findNext->setEnabled(false);
    m_progressBar->setRange(0, kScrollBarMaximum);
    m_progressBar->setValue(0);
    m_progressTimer->start();
    CriteriaSearchResult result;
    {
        WaitCursor wait;
        if (auto* qtUi = dynamic_cast<QtUserInterface*>(&Ui()); qtUi != nullptr) {
            qtUi->ClearStopRequest();
        }
        // The search still runs on this thread: now and then it lets events through, so
        // that Escape and Ctrl can stop it.
        std::stop_source stop;
        QElapsedTimer clock;
        result = FindNextCriteriaViolation(
            *m_analyser, *reader, request, stop.get_token(), [&](std::int64_t next, std::int64_t) {
                if (replaced()) {
                    stop.request_stop();
                    return;
                }
                settings.CurrentOffset = static_cast<double>(next);
                settings.SearchPosition = static_cast<double>(next);
                if (clock.isValid() && clock.elapsed() < kSearchPollMs) {
                    return;
                }
                clock.start();
                UserInterface& ui = Ui();
                ui.ProcessPendingEvents();
                if (replaced() || ui.IsStopRequested()) {
                    stop.request_stop();
                }
            });
    }
    m_progressBar->setValue(kScrollBarMaximum);
    m_progressTimer->stop();
    m_findNext->setEnabled(true);
    m_searching = false;
    if (replaced()) {
        return;
    }
    settings.CurrentOffset = result.offset;
    emit ViewChanged();
}

}  // namespace korvane

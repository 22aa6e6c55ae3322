// The frequency options panel: its controls, loading them from the settings and writing
// them back.
#include "viewer/fftform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "analysis/adcstats.h"
#include "analysis/frequencyanalysis.h"
#include "datasource/dataset.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/optionpanelparts.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/frequencyview.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

// Interval of m_progressTimer, whose timeout runs ProgressTimerTimer.
constexpr int kProgressTimerMs = 500;
// How often a running search looks whether Escape or Ctrl asks it to stop.
constexpr int kSearchStopPollMs = 25;

// Settings texts such as AlphaText's result are std::string; the controls take QString.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Saturates instead of wrapping: 5000000000 becomes 2147483647, and anything below the int32 range
// becomes its minimum.
std::int32_t TFFTForm::ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Accepts 0 through kMaxHarmonics. Out-of-range or unparsable text gives kDefaultHarmonics, not a
// clamped value: a negative number gives the default, not 0.
std::int32_t TFFTForm::HarmonicsValue(const QString& text) {
    try {
        const std::int64_t value = ParseEditValue(text.toStdString());
        if (value >= 0 && value <= kMaxHarmonics) {
            return static_cast<std::int32_t>(value);
        }
    } catch (const ConversionError&) {
    }
    return kDefaultHarmonics;
}

// Same rule as HarmonicsValue, with kMaxBinsPerHarmonic and kDefaultBinsPerHarmonic.
std::int32_t TFFTForm::BinsPerHarmonicValue(const QString& text) {
    try {
        const std::int64_t value = ParseEditValue(text.toStdString());
        if (value >= 0 && value <= kMaxBinsPerHarmonic) {
            return static_cast<std::int32_t>(value);
        }
    } catch (const ConversionError&) {
    }
    return kDefaultBinsPerHarmonic;
}

// A tool window kept above others. Controls are built and connected before LoadControls fills
// them; without settings they stay empty and m_loaded stays false.
TFFTForm::TFFTForm(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FFTForm"));
    setWindowTitle(tr("FFT Options"));
    BuildControls();
    ConnectControls();
    if (Globals::Exists()) {
        LoadControls();
    }
}

TFFTForm::~TFFTForm() {
    // The search is stopped before anything else is torn down or written back.
    StopSearch();
    // The panel goes before the settings do; what it shows is what they keep.
    if (Globals::Exists()) {
        StoreControls();
    }
    // Taking the window down moves the focus out of an edit, which commits it: no handler
    // may run on the members that are gone by then.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
}

void TFFTForm::BuildControls() {
    // Four group boxes stacked vertically, then the Clear extents button and a stretch that keeps
    // them at the top.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    auto* fft = new QGroupBox(tr("FFT"), this);
    auto* fftForm = new QFormLayout(fft);
    QStringList points;
    for (int index = kMinPointsIndex; index <= kMaxPointsIndex; ++index) {
        // One power of two per index from kMinPointsIndex to kMaxPointsIndex: the shift gives 2
        // raised to index + kPointsIndexToOrder.
        points << QString::number(1u << (index + kPointsIndexToOrder));
    }
    m_points = AddPanelList(fftForm, tr("Points"), points, tr("Points per spectrum"));
    // LoadControls clamps the stored Window value to these six entries.
    m_window = AddPanelList(
        fftForm, tr("Window"),
        {tr("None"), tr("Bartlett"), tr("Blackman"), tr("Hamming"), tr("Hanning"), tr("Kaiser")},
        tr("Window applied to each frame"));
    m_averages = AddPanelEdit(fftForm, tr("Averages"), tr("Spectra averaged, half a frame apart"));
    m_harmonics = AddPanelEdit(fftForm, tr("Harmonics"), tr("Harmonics measured"));
    m_binsPerHarmonic = AddPanelEdit(fftForm, tr("Bins/Harmonic"),
                                     tr("Bins on each side of a harmonic counted with it"));
    m_alpha =
        AddPanelEdit(fftForm, tr("Alpha"), tr("Parameter of the Blackman and Kaiser windows"));
    m_keepDc = new QCheckBox(tr("Keep Dc"), fft);
    m_keepDc->setToolTip(tr("Spectrum data before left extent used in statistic calculations"));
    m_keepDc->setStatusTip(m_keepDc->toolTip());
    fftForm->addRow(m_keepDc);
    m_interModulation = new QCheckBox(tr("Inter-modulation"), fft);
    m_interModulation->setStatusTip(tr("Measure the products of two tones"));
    fftForm->addRow(m_interModulation);
    // Connected and stored like the other boxes but hidden, so PowerSpectrum keeps its setting
    // with no visible control.
    m_powerSpectrum = new QCheckBox(tr("Power Spectrum"), fft);
    m_powerSpectrum->hide();
    layout->addWidget(fft);

    auto* scaling = new QGroupBox(tr("Scaling"), this);
    auto* scalingForm = new QFormLayout(scaling);
    m_yAxisScaling = AddPanelList(scalingForm, tr("Mode"), {tr("Auto"), tr("Manual")},
                                  tr("Controls autoscaling"));
    // The labels are kept so UpdateLimitControls can enable and disable them together with the
    // edits.
    m_upperLimit = AddPanelEdit(scalingForm, tr("Upper Limit"), tr("Upper Y limit of graph (dB)"),
                                &m_upperLimitLabel);
    m_lowerLimit = AddPanelEdit(scalingForm, tr("Lower Limit"), tr("Lower Y limit of graph (dB)"),
                                &m_lowerLimitLabel);
    m_xAxisScale = AddPanelList(scalingForm, tr("X Axis Scale"), {tr("Linear"), tr("Log")},
                                tr("X Axis scale type"));
    m_cursorMode = AddPanelList(scalingForm, tr("Cursor"), {tr("Zoom"), tr("Measure")},
                                tr("Current cursor operating mode"));
    layout->addWidget(scaling);

    auto* criteria = new QGroupBox(tr("Criteria"), this);
    auto* criteriaForm = new QFormLayout(criteria);
    m_threshold = AddPanelEdit(criteriaForm, tr("Threshold"), tr("Limit of the tested figure"));
    m_criteria = AddPanelList(criteriaForm, tr("Criteria"),
                              {tr("Snr"), tr("Sinad"), tr("Enob"), tr("Sfdr"), tr("Thd")},
                              tr("Figure tested by the search"));
    m_findNext = new QPushButton(tr("Find next criteria violation"), criteria);
    m_findNext->setStatusTip(
        tr("Search forward for a frame whose figure is below the threshold (THD: above)"));
    criteriaForm->addRow(m_findNext);
    m_progressBar = new QProgressBar(criteria);
    m_progressBar->setRange(0, kScrollBarMaximum);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    criteriaForm->addRow(m_progressBar);
    layout->addWidget(criteria);

    auto* channels = new QGroupBox(tr("Channels to Graph"), this);
    auto* channelsLayout = new QVBoxLayout(channels);
    // The helper returns the list together with its Enable all and Disable all actions, wired to
    // the panel's handlers here.
    const ChannelCheckList checks =
        MakeChannelCheckList(channels, tr("Select channels to display on graph"));
    m_graphCheckList = checks.list;
    connect(checks.enableAll, &QAction::triggered, this, &TFFTForm::EnableAllClick);
    connect(checks.disableAll, &QAction::triggered, this, &TFFTForm::DisableAllClick);
    channelsLayout->addWidget(m_graphCheckList);
    layout->addWidget(channels);

    m_clearExtents = new QPushButton(tr("Clear extents"), this);
    m_clearExtents->setStatusTip(tr("Let the analysis find the extents again"));
    layout->addWidget(m_clearExtents);
    layout->addStretch(1);

    // Only the intervals are set here; neither timer is started in this method.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressTimerMs);
    m_searchStopPoll = new QTimer(this);
    m_searchStopPoll->setInterval(kSearchStopPollMs);
}

void TFFTForm::ConnectControls() {
    // activated fires on the user's choice only, not on setCurrentIndex, so LoadControls triggers
    // none of these handlers.
    connect(m_points, &QComboBox::activated, this, &TFFTForm::PointsClick);
    connect(m_window, &QComboBox::activated, this, &TFFTForm::WindowClick);
    connect(m_averages, &CommitLineEdit::Committed, this, &TFFTForm::AveragesExit);
    connect(m_harmonics, &CommitLineEdit::Committed, this, &TFFTForm::HarmonicsExit);
    connect(m_binsPerHarmonic, &CommitLineEdit::Committed, this, &TFFTForm::BinsPerHarmonicExit);
    connect(m_alpha, &CommitLineEdit::Committed, this, &TFFTForm::AlphaExit);
    connect(m_keepDc, &QCheckBox::clicked, this, &TFFTForm::KeepDcClick);
    connect(m_interModulation, &QCheckBox::clicked, this, &TFFTForm::InterModulationClick);
    connect(m_powerSpectrum, &QCheckBox::clicked, this, &TFFTForm::PowerSpectrumClick);
    connect(m_yAxisScaling, &QComboBox::activated, this, &TFFTForm::YAxisScalingClick);
    connect(m_upperLimit, &CommitLineEdit::Committed, this, &TFFTForm::UpperLimitExit);
    connect(m_lowerLimit, &CommitLineEdit::Committed, this, &TFFTForm::LowerLimitExit);
    connect(m_xAxisScale, &QComboBox::activated, this, &TFFTForm::XAxisScaleClick);
    connect(m_cursorMode, &QComboBox::activated, this, &TFFTForm::CursorModeClick);
    connect(m_threshold, &CommitLineEdit::Committed, this, &TFFTForm::ThresholdExit);
    connect(m_criteria, &QComboBox::activated, this, &TFFTForm::CriteriaClick);
    // itemChanged also fires when code checks items, so it is ignored while LoadControls or
    // FillChannelChecks has m_loading set.
    connect(m_graphCheckList, &QListWidget::itemChanged, this, [this] {
        if (!m_loading) {
            GraphCheckListChange();
        }
    });
    // After each commit (connected after the handlers, so it sees what they corrected) the
    // control is in step with its setting again.
    for (CommitLineEdit* edit : {m_averages, m_harmonics, m_binsPerHarmonic, m_alpha, m_upperLimit,
                                 m_lowerLimit, m_threshold}) {
        connect(edit, &CommitLineEdit::Committed, this, [this, edit] { m_inStep.Mark(edit); });
    }
    // Lists and boxes are marked after activated or clicked in the same way as the edits, again
    // after their own handlers.
    for (QComboBox* list :
         {m_points, m_window, m_yAxisScaling, m_xAxisScale, m_cursorMode, m_criteria}) {
        connect(list, &QComboBox::activated, this, [this, list] { m_inStep.Mark(list); });
    }
    for (QCheckBox* box : {m_keepDc, m_interModulation, m_powerSpectrum}) {
        connect(box, &QCheckBox::clicked, this, [this, box] { m_inStep.Mark(box); });
    }
    connect(m_clearExtents, &QPushButton::clicked, this, &TFFTForm::ClearExtentsClick);
    connect(m_findNext, &QPushButton::clicked, this, &TFFTForm::FindNextCriteriaViolationClick);
    connect(m_progressTimer, &QTimer::timeout, this, &TFFTForm::ProgressTimerTimer);
    connect(m_searchStopPoll, &QTimer::timeout, this, &TFFTForm::PollSearchStop);
}

// The current data set's sample count, or 0 when there are no settings or no data set.
std::int64_t TFFTForm::DataLength() const {
    const DataSet* data = Globals::Exists() ? Globals::Instance().GetDataSet() : nullptr;
    // SampleCount is called through a non-const pointer, hence the cast.
    return data != nullptr ? const_cast<DataSet*>(data)->SampleCount() : 0;
}

void TFFTForm::LoadControls() {
    const Globals& settings = Globals::Instance();
    const GraphParms& parms = settings.FftGraph;
    // m_loading stays set for the whole load, so the channel list's itemChanged handler does not
    // write the checks back.
    m_loading = true;
    // What is being typed stays: the page reloads the panel on every refresh. It still
    // differs from the settings, so it is written back if never committed.
    const auto setText = [this](CommitLineEdit* edit, const QString& text) {
        // The edit is marked against the settings' text even when it keeps the user's typed text.
        m_inStep.Mark(edit, text);
        if (!edit->hasFocus()) {
            edit->setText(text);
        }
    };
    // Stored indexes are clamped to the list ranges, so an out-of-range setting selects the
    // nearest entry instead of none.
    m_points->setCurrentIndex(std::clamp(parms.Points, kMinPointsIndex, kMaxPointsIndex));
    m_window->setCurrentIndex(std::clamp(parms.Window, 0, m_window->count() - 1));
    setText(m_averages, QString::number(settings.FftAverage));
    setText(m_harmonics, QString::number(settings.Harmonics));
    setText(m_binsPerHarmonic, QString::number(settings.BinsPerHarmonic));
    setText(m_alpha, Text(AlphaText(parms.Alpha)));
    m_keepDc->setChecked(settings.KeepDc);
    m_interModulation->setChecked(settings.ImMode);
    m_powerSpectrum->setChecked(settings.PowerSpectrum);
    // Only 1 selects Manual; any other stored value shows Auto. The cursor mode below follows the
    // same rule.
    m_yAxisScaling->setCurrentIndex(parms.YAxisScaling == 1 ? 1 : 0);
    setText(m_upperLimit, QString::number(parms.UpperLimit));
    setText(m_lowerLimit, QString::number(parms.LowerLimit));
    // Any XAxisScale other than kFftScaleLog shows Linear.
    m_xAxisScale->setCurrentIndex(parms.XAxisScale == kFftScaleLog ? 1 : 0);
    m_cursorMode->setCurrentIndex(parms.CursorMode == 1 ? 1 : 0);
    // Twelve significant digits, so the shown threshold stays close to the stored one.
    setText(m_threshold, QString::number(settings.CriteriaThreshold, 'g', 12));
    m_criteria->setCurrentIndex(std::clamp(settings.Criteria, 0, m_criteria->count() - 1));
    // The lists and boxes are marked in step with the values just set; the edits were marked in
    // setText.
    for (const QWidget* control :
         {static_cast<const QWidget*>(m_points), static_cast<const QWidget*>(m_window),
          static_cast<const QWidget*>(m_keepDc), static_cast<const QWidget*>(m_interModulation),
          static_cast<const QWidget*>(m_powerSpectrum), static_cast<const QWidget*>(m_yAxisScaling),
          static_cast<const QWidget*>(m_xAxisScale), static_cast<const QWidget*>(m_cursorMode),
          static_cast<const QWidget*>(m_criteria)}) {
        m_inStep.Mark(control);
    }
    // Called after the scaling mode is set, so the limits follow the loaded mode.
    UpdateLimitControls();
    FillChannelChecks();
    m_loading = false;
    // From here on StoreControls may write back, because the controls have held settings once.
    m_loaded = true;
}

void TFFTForm::FillChannelChecks() {
    const Globals& settings = Globals::Instance();
    const DataSet* data = settings.GetDataSet();
    // The previous flag is restored rather than cleared, so a call from LoadControls leaves it set
    // for the rest of the load.
    const bool loading = m_loading;
    m_loading = true;
    // With no data set, the list is filled for zero channels.
    FillChannelCheckList(m_graphCheckList, data != nullptr ? data->GetChannels() : 0,
                         settings.GraphEnable);
    m_loading = loading;
}

void TFFTForm::UpdateLimitControls() {
    // Index 1 is Manual; only then may the limits be edited.
    const bool manual = m_yAxisScaling->currentIndex() == 1;
    for (QWidget* control :
         {static_cast<QWidget*>(m_upperLimit), static_cast<QWidget*>(m_lowerLimit),
          static_cast<QWidget*>(m_upperLimitLabel), static_cast<QWidget*>(m_lowerLimitLabel)}) {
        control->setEnabled(manual);
    }
}

void TFFTForm::StoreControls() {
    if (!m_loaded) {
        // Never loaded: the controls hold nothing of the settings'.
        return;
    }
    Globals& settings = Globals::Instance();
    GraphParms& parms = settings.FftGraph;
    // Text that does not parse keeps the current setting, and numbers outside the int32 range
    // saturate.
    const auto integer = [](CommitLineEdit* edit, std::int32_t fallback) {
        try {
            return ClampToInt32(ParseEditValue(edit->text().toStdString()));
        } catch (const ConversionError&) {
            return fallback;
        }
    };
    // The same for decimals, with the current setting as fallback.
    const auto real = [](CommitLineEdit* edit, double fallback) {
        try {
            return ParseFloatEditValue(edit->text().toStdString());
        } catch (const ConversionError&) {
            return fallback;
        }
    };
    // Only what changed since the control was last in step with the settings: the others
    // may show what another recording's settings said when the panel last loaded.
    const auto changed = [this](const QWidget* control) { return m_inStep.ChangedSince(control); };
    if (changed(m_points)) {
        parms.Points = m_points->currentIndex();
    }
    if (changed(m_window)) {
        parms.Window = m_window->currentIndex();
    }
    if (changed(m_averages)) {
        // At least one average: a typed 0 or a negative number stores 1. The graph's Average takes
        // the same value.
        settings.FftAverage = std::max(integer(m_averages, settings.FftAverage), 1);
        parms.Average = settings.FftAverage;
    }
    if (changed(m_harmonics)) {
        // Invalid text resets Harmonics to its default instead of keeping the old value, unlike
        // the integer edits above.
        settings.Harmonics = HarmonicsValue(m_harmonics->text());
    }
    if (changed(m_binsPerHarmonic)) {
        settings.BinsPerHarmonic = BinsPerHarmonicValue(m_binsPerHarmonic->text());
    }
    if (changed(m_alpha)) {
        parms.Alpha = real(m_alpha, parms.Alpha);
    }
    if (changed(m_keepDc)) {
        settings.KeepDc = m_keepDc->isChecked();
    }
    if (changed(m_interModulation)) {
        settings.ImMode = m_interModulation->isChecked();
    }
    if (changed(m_powerSpectrum)) {
        settings.PowerSpectrum = m_powerSpectrum->isChecked();
    }
    if (changed(m_yAxisScaling)) {
        parms.YAxisScaling = m_yAxisScaling->currentIndex();
    }
    if (changed(m_upperLimit)) {
        // Limits go through the integer parser, so they are stored as whole numbers.
        parms.UpperLimit = integer(m_upperLimit, parms.UpperLimit);
    }
    if (changed(m_lowerLimit)) {
        parms.LowerLimit = integer(m_lowerLimit, parms.LowerLimit);
    }
    if (changed(m_xAxisScale)) {
        // Stores the scale constants, not the list index.
        parms.XAxisScale = m_xAxisScale->currentIndex() == 1 ? kFftScaleLog : kFftScaleLinear;
    }
    if (changed(m_cursorMode)) {
        parms.CursorMode = m_cursorMode->currentIndex();
    }
    if (changed(m_threshold)) {
        settings.CriteriaThreshold = real(m_threshold, settings.CriteriaThreshold);
    }
    if (changed(m_criteria)) {
        settings.Criteria = m_criteria->currentIndex();
    }
}

// Every show reloads the controls, so the panel opens with the current settings.
void TFFTForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFFTForm::FormShow() {
    // Without settings the panel is shown unchanged and stays where it is.
    if (!Globals::Exists()) {
        return;
    }
    LoadControls();
    // Beside the main window, level with its top.
    PlaceBesideOwner(this);
}

}  // namespace korvane

// The time options panel: its controls, loading them from the settings and writing them
// back.
#include "viewer/graphform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/jobrunner.h"
#include "viewer/timeconversions.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/viewstate.h"

namespace korvane {

namespace {

// Half a second between ticks of the progress timer. Each tick polls the search position, the stop
// request and whether the plot is still running.
constexpr int kProgressTimerMs = 500;

// Appends the button to the panel's vertical layout, so the call order is the top-to-bottom order.
// The hint serves as both tool tip and status tip.
QPushButton* AddButton(QVBoxLayout* layout, QWidget* parent, const QString& text,
                       const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    layout->addWidget(button);
    return button;
}

}  // namespace

// Text that ParseEditValue rejects with ConversionError gives fallback, and so does any number
// outside the int32 range. Parsing into int64 lets that check work before the narrowing cast. For
// example, "70000" gives 70000, while "abc" and "5000000000" give fallback.
std::int32_t TGraphForm::SeamSizeValue(const QString& text, std::int32_t fallback) {
    try {
        const std::int64_t value = ParseEditValue(text.toStdString());
        if (value >= std::numeric_limits<std::int32_t>::min() &&
            value <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(value);
        }
    } catch (const ConversionError&) {
    }
    return fallback;
}

// Truncates toward zero and then clamps into the int32 range, so the cast never gets an
// out-of-range value. For example, 12.9 gives 12, -12.9 gives -12, and 1e12 gives 2147483647.
std::int32_t TGraphForm::LimitValue(double value) {
    return static_cast<std::int32_t>(std::clamp(std::trunc(value),
                                                double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

// A Qt::Tool window with the stays-on-top hint floats above its owner. Controls are always built
// and connected. They are loaded only if the settings already exist; otherwise m_loaded stays
// false, and StoreControls writes nothing until a later show loads them.
TGraphForm::TGraphForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_conversions(std::make_unique<TimeConversions>()),
      m_runner(std::make_unique<JobRunner>()) {
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(tr("Graph Options"));
    BuildControls();
    ConnectControls();
    if (Globals::Exists()) {
        LoadControls();
    }
}

TGraphForm::~TGraphForm() {
    // A search or conversion still running is dropped: its result has no panel to go to
    // (a dropped conversion removes what it wrote).
    m_runner.reset();
    // The conversions object is reset after the runner, in the reverse of their declared order.
    m_conversions.reset();
    // A search dropped above never reaches SearchDone, so its busy cursor and disabled buttons are
    // restored here.
    EndSearchDisplay();
    // The panel goes before the settings do; what it shows is what they keep.
    if (Globals::Exists()) {
        StoreControls();
    }
    // Taking the window down moves the focus out of an edit, which commits it: no handler
    // may run on the members that are gone by then.
    for (QObject* child : findChildren<QObject*>()) {
        // This cuts every child's signal to this panel, including the Committed handlers wired in
        // ConnectControls.
        disconnect(child, nullptr, this, nullptr);
    }
}

void TGraphForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    // The five buttons appear top to bottom in the order they are added here.
    m_viewAll = AddButton(layout, this, tr("View All"), tr("Zoom out to view all"));
    m_nextBreak = AddButton(layout, this, tr("Next Discontinuity"), tr("Find next discontinuity"));
    m_nextDuplicate =
        AddButton(layout, this, tr("Next Duplicate"), tr("Find next duplicate sample"));
    m_binaryToText = AddButton(layout, this, tr("Binary to Text"), tr("Binary to Text Conversion"));
    m_interleave = AddButton(layout, this, tr("Interleave"), tr("Create interleaved data set"));

    auto* scaling = new QGroupBox(tr("Scaling"), this);
    auto* scalingForm = new QFormLayout(scaling);
    // The item order is a contract with LoadControls and StoreControls: index 1 means Manual, Log
    // or Measure, and index 0 means the other choice.
    m_yAxisScaling = AddPanelList(scalingForm, tr("Mode"), {tr("Auto"), tr("Manual")},
                                  tr("Controls autoscaling"));
    m_upperLimit = AddPanelEdit(scalingForm, tr("Upper Limit"), tr("Upper Y limit of graph"),
                                &m_upperLimitLabel);
    m_lowerLimit = AddPanelEdit(scalingForm, tr("Lower Limit"), tr("Lower Y limit of graph"),
                                &m_lowerLimitLabel);
    m_xAxisScale = AddPanelList(scalingForm, tr("X-Axis Scale"), {tr("Linear"), tr("Log")},
                                tr("X Axis scale type"));
    m_yAxisScale = AddPanelList(scalingForm, tr("Y-Axis Scale"), {tr("Linear"), tr("Log")},
                                tr("Y Axis scale type"));
    m_cursorMode = AddPanelList(scalingForm, tr("Cursor"), {tr("Zoom"), tr("Measure")},
                                tr("Current cursor operating mode"));
    layout->addWidget(scaling);
    // A double-click on a limit's label fills both limits with the data's full scale.
    m_upperLimitLabel->installEventFilter(this);
    m_lowerLimitLabel->installEventFilter(this);

    auto* continuity = new QGroupBox(tr("Continuity"), this);
    auto* continuityForm = new QFormLayout(continuity);
    const QString thresholdHint = tr("Difference in magnitude constiting a discontinuity");
    m_break = AddPanelEdit(continuityForm, tr("Threshold"), thresholdHint);
    // These defaults show only until LoadControls replaces them from the settings.
    m_break->setText(QStringLiteral("100"));
    // The Seam Size edit reuses the threshold's hint text.
    m_seamSize = AddPanelEdit(continuityForm, tr("Seam Size"), thresholdHint);
    m_seamSize->setText(QStringLiteral("16384"));
    m_seams = new QCheckBox(tr("Annotate Seams"), continuity);
    continuityForm->addRow(m_seams);
    layout->addWidget(continuity);

    auto* channels = new QGroupBox(tr("Channels to Graph"), this);
    auto* channelsLayout = new QVBoxLayout(channels);
    // Besides the list, this yields the enable-all and disable-all actions that ConnectControls
    // wires to their handlers.
    m_checks = MakeChannelCheckList(
        channels, tr("Select channels to display on graph, Dbl click to toggle all"));
    channelsLayout->addWidget(m_checks.list);
    layout->addWidget(channels);

    m_progressBar = new QProgressBar(this);
    // Searches and "View All" use the range 0 to kScrollBarMaximum. A running conversion switches
    // it to 0 to 100, and its Finished handler switches it back.
    m_progressBar->setRange(0, kScrollBarMaximum);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    layout->addWidget(m_progressBar);
    layout->addStretch(1);

    // The timer is created stopped. ViewAllButtonClick and StartSearch start it, and
    // ProgressTimerTimer or EndSearchDisplay stops it.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressTimerMs);
}

void TGraphForm::ConnectControls() {
    connect(m_viewAll, &QPushButton::clicked, this, &TGraphForm::ViewAllButtonClick);
    connect(m_nextBreak, &QPushButton::clicked, this, &TGraphForm::NextBreakClick);
    connect(m_nextDuplicate, &QPushButton::clicked, this, &TGraphForm::NextDuplicateClick);
    connect(m_binaryToText, &QPushButton::clicked, this,
            &TGraphForm::BinaryToTextConversionButtonClick);
    connect(m_interleave, &QPushButton::clicked, this, &TGraphForm::InterleaveButtonClick);
    // Each progress report also polls the user interface's stop request. A conversion is therefore
    // cancelled at the pace of its own reports, not on a timer.
    connect(m_conversions.get(), &TimeConversions::ProgressChanged, this, [this](int percent) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(percent);
        if (Ui().IsStopRequested()) {
            m_conversions->Cancel();
        }
    });
    // Only a Complete result fills the bar; any other status leaves it empty.
    connect(m_conversions.get(), &TimeConversions::Finished, this, [this] {
        m_progressBar->setRange(0, kScrollBarMaximum);
        const bool complete = m_conversions->Result().status == JobStatus::Complete;
        m_progressBar->setValue(complete ? kScrollBarMaximum : 0);
    });
    connect(m_conversions.get(), &TimeConversions::Hint, this, &TGraphForm::Hint);
    connect(m_yAxisScaling, &QComboBox::activated, this, &TGraphForm::YAxisScalingClick);
    connect(m_upperLimit, &CommitLineEdit::Committed, this, &TGraphForm::UpperLimitExit);
    connect(m_lowerLimit, &CommitLineEdit::Committed, this, &TGraphForm::LowerLimitExit);
    connect(m_xAxisScale, &QComboBox::activated, this, &TGraphForm::XAxisScaleClick);
    connect(m_yAxisScale, &QComboBox::activated, this, &TGraphForm::YAxisScaleClick);
    connect(m_cursorMode, &QComboBox::activated, this, &TGraphForm::CursorModeClick);
    // BreakExit's result is dropped here. When parsing fails, the setting simply keeps its old
    // value.
    connect(m_break, &CommitLineEdit::Committed, this, [this] { BreakExit(); });
    connect(m_seamSize, &CommitLineEdit::Committed, this, &TGraphForm::SeamSizeEditExit);
    connect(m_seams, &QCheckBox::clicked, this, &TGraphForm::SeamsCheckBoxClick);
    // itemChanged also fires for check changes made by code. m_loading mutes it during loads and
    // bulk toggles, so those callers write GraphEnable once instead of once per item.
    connect(m_checks.list, &QListWidget::itemChanged, this, [this] {
        if (!m_loading) {
            GraphCheckListChange();
        }
    });
    connect(m_checks.list, &QListWidget::itemDoubleClicked, this,
            &TGraphForm::GraphCheckListDblClick);
    connect(m_checks.enableAll, &QAction::triggered, this, &TGraphForm::EnableAllClick);
    connect(m_checks.disableAll, &QAction::triggered, this, &TGraphForm::DisableAllClick);
    connect(m_progressTimer, &QTimer::timeout, this, &TGraphForm::ProgressTimerTimer);
    // After each commit (connected after the handlers, so it sees what they corrected) the
    // control is in step with its setting again.
    for (CommitLineEdit* edit : {m_upperLimit, m_lowerLimit, m_break, m_seamSize}) {
        connect(edit, &CommitLineEdit::Committed, this, [this, edit] { m_inStep.Mark(edit); });
    }
    for (QComboBox* list : {m_yAxisScaling, m_xAxisScale, m_yAxisScale, m_cursorMode}) {
        connect(list, &QComboBox::activated, this, [this, list] { m_inStep.Mark(list); });
    }
    connect(m_seams, &QCheckBox::clicked, this, [this] { m_inStep.Mark(m_seams); });
}

// A double-click on either limit label fills the limits and is consumed. Every other event goes on
// to the default filter.
bool TGraphForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_upperLimitLabel) {
            UpperLimitLabelDblClick();
            return true;
        }
        if (watched == m_lowerLimitLabel) {
            LowerLimitLabelDblClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGraphForm::LoadControls() {
    const Globals& settings = Globals::Instance();
    const GraphParms& parms = settings.TimeGraph;
    // m_loading stays set for the whole load, so filling the check list does not write GraphEnable
    // back.
    m_loading = true;
    // What is being typed stays: the panel is reloaded while shown. It still differs from
    // the settings, so it is written back if never committed.
    const auto setText = [this](CommitLineEdit* edit, const QString& text) {
        // The edit is marked with the settings' text even when its own text is kept. An edit left
        // holding typed text therefore still counts as changed.
        m_inStep.Mark(edit, text);
        if (!edit->hasFocus()) {
            edit->setText(text);
        }
    };
    // Any stored value other than 1 shows as index 0, so an unexpected value appears as Auto.
    m_yAxisScaling->setCurrentIndex(parms.YAxisScaling == 1 ? 1 : 0);
    setText(m_upperLimit, QString::number(parms.UpperLimit));
    setText(m_lowerLimit, QString::number(parms.LowerLimit));
    m_xAxisScale->setCurrentIndex(parms.XAxisScale == 1 ? 1 : 0);
    m_yAxisScale->setCurrentIndex(parms.YAxisScale == 1 ? 1 : 0);
    m_cursorMode->setCurrentIndex(parms.CursorMode == 1 ? 1 : 0);
    // Fifteen significant digits so the threshold reads back as stored: 100 shows as "100" and 0.1
    // as "0.1".
    setText(m_break, QString::number(settings.Break, 'g', 15));
    m_seams->setChecked(settings.AnnotateSeams);
    setText(m_seamSize, QString::number(settings.SeamSize));
    for (const QWidget* control :
         {static_cast<const QWidget*>(m_yAxisScaling), static_cast<const QWidget*>(m_xAxisScale),
          static_cast<const QWidget*>(m_yAxisScale), static_cast<const QWidget*>(m_cursorMode),
          static_cast<const QWidget*>(m_seams)}) {
        // The lists and the check box now match the settings just loaded, so they count as in
        // step.
        m_inStep.Mark(control);
    }
    // This must follow the scaling list's index above, because it enables the limit controls only
    // in Manual.
    UpdateLimitControls();
    const DataSet* data = settings.GetDataSet();
    // With no data set the list is filled for zero channels.
    FillChannelCheckList(m_checks.list, data != nullptr ? data->GetChannels() : 0,
                         settings.GraphEnable);
    m_loading = false;
    // From now on StoreControls may write controls back.
    m_loaded = true;
}

void TGraphForm::StoreControls() {
    if (!m_loaded) {
        // Never loaded: the controls hold nothing of the settings'.
        return;
    }
    Globals& settings = Globals::Instance();
    GraphParms& parms = settings.TimeGraph;
    // Unparsable text gives nullopt, so each value_or below keeps the current setting.
    const auto real = [](const CommitLineEdit* edit) -> std::optional<double> {
        try {
            return ParseFloatEditValue(edit->text().toStdString());
        } catch (const ConversionError&) {
            return std::nullopt;
        }
    };
    // Only controls that differ from their last mark are written. A setting changed elsewhere
    // after the load is not overwritten by a control that merely still shows its old value.
    const auto changed = [this](const QWidget* control) { return m_inStep.ChangedSince(control); };
    if (changed(m_yAxisScaling)) {
        parms.YAxisScaling = m_yAxisScaling->currentIndex();
    }
    if (changed(m_upperLimit)) {
        // Parsed text goes through LimitValue, so "1e10" is stored as 2147483647.
        parms.UpperLimit = LimitValue(real(m_upperLimit).value_or(parms.UpperLimit));
    }
    if (changed(m_lowerLimit)) {
        parms.LowerLimit = LimitValue(real(m_lowerLimit).value_or(parms.LowerLimit));
    }
    if (changed(m_xAxisScale)) {
        parms.XAxisScale = m_xAxisScale->currentIndex();
    }
    if (changed(m_yAxisScale)) {
        parms.YAxisScale = m_yAxisScale->currentIndex();
    }
    if (changed(m_cursorMode)) {
        parms.CursorMode = m_cursorMode->currentIndex();
    }
    if (changed(m_break)) {
        settings.Break = real(m_break).value_or(settings.Break);
    }
    if (changed(m_seams)) {
        settings.AnnotateSeams = m_seams->isChecked();
    }
    if (changed(m_seamSize)) {
        // This fallback is kStoredSeamSize, while a commit of the same text in SeamSizeEditExit
        // falls back to kDefaultSeamSize.
        settings.SeamSize = SeamSizeValue(m_seamSize->text(), kStoredSeamSize);
    }
}

void TGraphForm::UpdateLimitControls() {
    // Index 1 is Manual. In Auto the limit edits and their labels are disabled.
    const bool manual = m_yAxisScaling->currentIndex() == 1;
    for (QWidget* control :
         {static_cast<QWidget*>(m_upperLimit), static_cast<QWidget*>(m_lowerLimit),
          static_cast<QWidget*>(m_upperLimitLabel), static_cast<QWidget*>(m_lowerLimitLabel)}) {
        control->setEnabled(manual);
    }
}

void TGraphForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show reloads the controls, so the panel reflects settings changed while it was hidden.
    FormShow();
}

void TGraphForm::FormShow() {
    if (!Globals::Exists()) {
        return;
    }
    LoadControls();
    // The panel is loaded first and then placed beside its owner window.
    PlaceBesideOwner(this);
}

}  // namespace korvane

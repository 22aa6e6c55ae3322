#include "app/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "remote/remotecontrol.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "settings/pathtext.h"
#include "viewer/filenametext.h"
#include "viewer/frequencypage.h"
#include "viewer/overviewkeeper.h"
#include "viewer/preferencesform.h"
#include "viewer/sourceform.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

QString Samples(std::int64_t count) {
    return QStringLiteral("Samples: %1").arg(count);
}

// The characters of a hint in the status bar: a path of any length still fits.
constexpr std::size_t kHintCharacters = 200;

// Stores the sub-page shown into the setting that chose it, when the person chose
// another. A setting naming a page hidden for this recording (the constellation of real
// data) stays as it was: it is kept for the recordings that have that page.
void StoreShownPage(std::int32_t& stored, const QTabWidget& pages) {
    const int named = std::clamp(stored, 0, pages.count() - 1);
    if (!pages.isTabVisible(named)) {
        return;
    }
    if (pages.currentIndex() != named) {
        stored = pages.currentIndex();
    }
}

// Channels the analysed-channel list offers; a layout may describe millions.
constexpr int kListedChannels = DataSet::kMaxChannels;

}  // namespace

TForm1::RefreshBatch::RefreshBatch(TForm1& form) : m_form(form) {
    ++m_form.m_refreshHold;
}

TForm1::RefreshBatch::~RefreshBatch() {
    if (--m_form.m_refreshHold == 0 && m_form.m_refreshPending) {
        m_form.m_refreshPending = false;
        m_form.RefreshView();
    }
}

TForm1::TForm1(QWidget* parent) : TForm1(parent, Options{}) {}

TForm1::TForm1(QWidget* parent, Options options) : QMainWindow(parent), m_options(options) {
    setObjectName(QStringLiteral("Form1"));
    BuildToolBar();
    BuildPages();
    BuildBottomPanel();
    BuildStatusBar();
    m_overviewKeeper = std::make_unique<OverviewKeeper>(
        m_options.interactive, [this](const std::string& text) { ShowHint(text); });
    // Connected once every control exists: adding the first page already raises it.
    connect(m_pageControl, &QTabWidget::currentChanged, this, [this] {
        FormPageControlChanging();
        FormPageControlChange();
    });
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

// ---- Helpers ------------------------------------------------------------------------

DataSet* TForm1::OpenDataSet() const {
    if (!Globals::Exists()) {
        return nullptr;
    }
    DataSet* dataSet = Globals::Instance().GetDataSet();
    return dataSet != nullptr && dataSet->GetEnabled() ? dataSet : nullptr;
}

std::int64_t TForm1::SampleCount() const {
    if (!Globals::Exists()) {
        return 0;
    }
    DataSet* dataSet = Globals::Instance().GetDataSet();
    return dataSet != nullptr ? dataSet->SampleCount() : 0;
}

void TForm1::SetEditValue(CommitLineEdit* edit, double value) {
    const std::string current = edit->text().toStdString();
    // What the person typed stays as typed while it still says the same number
    // ("0x00000020" after an "&" address is not rewritten as "0x20").
    try {
        if (static_cast<double>(ParseEditValue(current)) == std::trunc(value)) {
            return;
        }
    } catch (const ConversionError&) {
    }
    edit->setText(QString::fromStdString(ShowEditValue(current, value)));
}

bool TForm1::ReadEditValue(CommitLineEdit* edit, std::int64_t* value) {
    try {
        *value = ParseEditValue(edit->text().toStdString());
        return true;
    } catch (const ConversionError& error) {
        ReportError(QString::fromUtf8(error.what()));
        return false;
    }
}

void TForm1::ReportError(const QString& text) {
    // The box takes the focus from the edit that raised it; that focus change must not
    // commit the same entry again.
    m_inErrorBox = true;
    Ui().ShowMessage(FileNameFromQt(text), Globals::kApplication, MessageIcon::Error,
                     MessageButtons::Ok);
    m_inErrorBox = false;
}

void TForm1::ShowHint(const std::string& text) {
    SetStatusPanelText(0, "Hint: " + QString::fromStdString(ElideMiddle(text, kHintCharacters)));
}

void TForm1::UpdateSamplesPanel() {
    SetStatusPanelText(1, Samples(SampleCount()));
}

void TForm1::SetThumb(double offset) {
    m_timePage->GraphScrollBar()->setValue(ThumbPosition(offset, SampleCount()));
}

QString TForm1::StatusPanelText(int panel) const {
    return panel == 0 ? m_hintPanel->text() : m_samplesPanel->text();
}

void TForm1::SetStatusPanelText(int panel, const QString& text) {
    (panel == 0 ? m_hintPanel : m_samplesPanel)->setText(text);
}

void TForm1::SetOptionPanel(int page, QWidget* panel) {
    if (page >= 0 && page < kPageCount) {
        m_optionPanels[static_cast<std::size_t>(page)] = panel;
    }
}

void TForm1::SetPreferencesWindow(QWidget* window) {
    m_preferencesWindow = window;
}

std::vector<AnnotationInfo>& TForm1::AnnotationList(int index) {
    return m_annotations[static_cast<std::size_t>(std::clamp(index, 0, kAnnotationLists - 1))];
}

PESGraph* TForm1::Graph() const {
    return m_timePage->Graph();
}

PESGraph* TForm1::ConstellationGraph() const {
    return m_timePage->ConstellationGraph();
}

QScrollBar* TForm1::GraphScrollBar() const {
    return m_timePage->GraphScrollBar();
}

// ---- Qt events ----------------------------------------------------------------------

bool TForm1::event(QEvent* event) {
    // Long hints go to the first status panel; the second keeps the sample count.
    if (event->type() == QEvent::StatusTip) {
        m_hintPanel->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A plot in progress stops and is not drawn; the runner joins it as the window goes.
    DropPlot();
    QMainWindow::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    m_resizeTimer->start();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
}

// ---- Life cycle ---------------------------------------------------------------------

void TForm1::FormCreate() {
    if (m_created) {
        return;
    }
    m_created = true;
    Globals& settings = Globals::Instance();
    m_refreshTimer->stop();
    setWindowTitle(QString::fromStdString(settings.Caption));

    // Owned windows: the source dialog; the frequency, time and text option panels, the
    // preferences window and the print comments window come with their pages (see
    // SetOptionPanel and SetPreferencesWindow).
    m_sourceForm = new TSourceForm(this);
    connect(m_sourceForm, &TSourceForm::ExitRequested, this, &TForm1::SourceFormExitRequested);
    connect(m_sourceForm, &TSourceForm::DescriptionNotSaved, this,
            [this](const QString& text) { ShowHint(text.toStdString()); });
    BuildFrequencyOptions();
    BuildTimeOptions();
    BuildSmallWindows();
    StartRemoteControl();

    DataSet* dataSet = settings.GetDataSet();
    if (dataSet != nullptr) {
        try {
            dataSet->SetEnabled(true);
        } catch (const CordaleException&) {
            // Left closed: the source dialog below asks for another file.
        }
    }
    UpdateSamplesPanel();
    if (m_options.interactive) {
        // Why the recording asked for at start cannot be shown, before another is asked for.
        if (!settings.StartupOpenError.empty() && OpenDataSet() == nullptr) {
            ReportError(FileNameToQt(settings.StartupOpenError));
        }
        if (OpenDataSet() == nullptr || !settings.CheckDataSetNotEmpty()) {
            SourceFormButtonClick();
        }
    }
    FillChannelList();
    UpdateScrollBarPage();

    m_pageControl->setCurrentIndex(std::clamp(settings.ActivePage, 0, kPageCount - 1));
    m_timePage->TimePageControl()->setCurrentIndex(
        std::clamp(settings.ActiveTimePage, 0, TimePage::kConstellationPage));
    m_frequencyPage->FrequencyPageControl()->setCurrentIndex(
        std::clamp(settings.ActiveFrequencyPage, 0, FrequencyPage::kComplexPage));
    m_timePage->DigitalViewButton()->setChecked(settings.EnableDigitalView);
    m_timePage->DigitalViewChannelEdit()->setText(QString::number(settings.DigitalViewChannel));
}

void TForm1::FormShow() {
    if (m_shown) {
        return;
    }
    m_shown = true;
    Globals& settings = Globals::Instance();
    move(settings.FormLeft, settings.FormTop);
    resize(std::max(settings.FormWidth, 100), std::max(settings.FormHeight, 100));
    SetEditValue(m_leap, settings.Leap);
    SetEditValue(m_dataSpan, settings.DataSpan);
    SetEditValue(m_current, settings.CurrentOffset);

    m_statisticsButton->setChecked(settings.Details);
    m_propertiesButton->setChecked(settings.Properties);
    m_preferencesButton->setChecked(settings.Preferences);
    m_statsPanel->setVisible(m_statisticsButton->isChecked());
    if (m_preferencesWindow != nullptr) {
        m_preferencesWindow->setVisible(m_preferencesButton->isChecked());
    }
    DataSet* dataSet = settings.GetDataSet();
    m_scalingButton->setChecked(dataSet != nullptr && dataSet->GetScalingEnabled());

    m_startupSuppressed = false;
    FormPageControlChange();
}

void TForm1::FormActivate() {
    // Once per process: the first activation shows the data.
    static bool activated = false;
    if (activated) {
        return;
    }
    activated = true;
    RefreshView();
}

void TForm1::FormResize() {
    m_statsGrid->SetDefaultColumnWidth(width() / StatsGrid::kColumns);
    RefreshBatch batch(*this);
    FormPageControlChanging();
    FormPageControlChange();
}

bool TForm1::FormCloseQuery() {
    // A host's QUIT and Exit in the source dialog end the program without the question.
    if (m_remoteControlCount == 0 || m_hostQuit || m_terminating) {
        return true;
    }
    UserInterface& ui = Ui();
    if (ui.IsCtrlHeld()) {
        return ui.ShowMessage(
                   "This instance of Korvane is under remote control.  Do you really want to quit?",
                   Globals::kApplication, MessageIcon::Question,
                   MessageButtons::YesNo) == MessageResult::Yes;
    }
    ui.ShowMessage(
        "This instance of Korvane is under remote control and will be closed by the host "
        "program.  ",
        Globals::kApplication, MessageIcon::Warning, MessageButtons::Ok);
    return false;
}

void TForm1::FormDestroy() {
    if (m_destroyed) {
        return;
    }
    m_destroyed = true;
    DropPlot();
    m_refreshTimer->stop();
    // Taking the window down moves the focus out of the edits; nothing may commit or
    // refresh once the settings are gone.
    for (QObject* child : findChildren<QObject*>()) {
        disconnect(child, nullptr, this, nullptr);
    }
    m_resizeTimer->stop();
    // The mail slot closes before the owned windows go with this window, and no request
    // may arrive once the settings are gone.
    StopRemoteControl();
    if (Globals::Exists()) {
        Globals& settings = Globals::Instance();
        SaveWindowPlacement();
        // Only pages the person chose are news for the description.
        StoreShownPage(settings.ActivePage, *m_pageControl);
        StoreShownPage(settings.ActiveTimePage, *m_timePage->TimePageControl());
        StoreShownPage(settings.ActiveFrequencyPage, *m_frequencyPage->FrequencyPageControl());
        // The option panels write their controls back before the settings are stored.
        for (QWidget*& panel : m_optionPanels) {
            delete panel;
            panel = nullptr;
        }
        m_fftForm = nullptr;
        m_textForm = nullptr;
        m_graphForm = nullptr;
        // The preferences store what they show, which the settings then keep.
        if (m_preferencesForm != nullptr) {
            m_preferencesForm->FormDestroy();
        }
        // The other owned windows go with this window.
        Globals::Release();
    }
}

// ---- Operations ---------------------------------------------------------------------

void TForm1::RefreshView() {
    if (m_startupSuppressed || !Globals::Exists()) {
        return;
    }
    if (m_refreshHold > 0) {
        m_refreshPending = true;
        return;
    }
    Globals& settings = Globals::Instance();
    const QString caption = QString::fromStdString(settings.Caption);
    if (windowTitle() != caption) {
        setWindowTitle(caption);
    }
    SetEditValue(m_current, settings.CurrentOffset);
    SetEditValue(m_dataSpan, settings.DataSpan);
    UpdateSamplesPanel();
    switch (m_pageControl->currentIndex()) {
        case kTimePage:
            GraphTabSheetShow();
            break;
        case kFrequencyPage:
            FFTTabSheetShow();
            break;
        case kTextPage:
            TextTabSheetShow();
            break;
        case kSummaryPage:
            AnalysisTabSheetShow();
            break;
        // The Server page has nothing to refresh.
        default:
            break;
    }
}

void TForm1::FillChannelList() {
    m_analyzeEdit->clear();
    DataSet* dataSet = Globals::Instance().GetDataSet();
    if (dataSet != nullptr) {
        const int channels = dataSet->GetChannels();
        const int listed = std::min(channels, kListedChannels);
        QStringList items;
        items.reserve(listed);
        for (int c = 0; c < listed; ++c) {
            items << QStringLiteral("Ch %1").arg(c);
        }
        m_analyzeEdit->addItems(items);
        m_analyzeEdit->setCurrentIndex(dataSet->GetChannel() < listed ? dataSet->GetChannel() : -1);
        if (listed < channels) {
            ShowHint("the channel list holds the first " + std::to_string(listed) + " of " +
                     std::to_string(channels) + " channels");
        }
    }
    RefreshView();
}

void TForm1::UpdateScrollBarPage() {
    const Globals& settings = Globals::Instance();
    const std::int64_t count = SampleCount();
    QScrollBar* bar = m_timePage->GraphScrollBar();
    bar->setMinimum(0);
    bar->setPageStep(std::max(ScrollPageSize(settings.DataSpan, count), 1));
    bar->setVisible(ScrollBarShown(settings.DataSpan, count));
}

void TForm1::SaveWindowPlacement() {
    if (m_startupSuppressed || !Globals::Exists()) {
        return;
    }
    Globals& settings = Globals::Instance();
    settings.FormTop = y();
    settings.FormLeft = x();
    settings.FormWidth = width();
    settings.FormHeight = height();
}

void TForm1::FormPageControlChanging() {
    const Globals& settings = Globals::Instance();
    m_current->setText(QString::fromStdString(settings.ShowAddressValue(settings.CurrentOffset)));
    TextGridFollowOffset();
    SaveWindowPlacement();
}

void TForm1::FormPageControlChange() {
    const bool time = m_pageControl->currentIndex() == kTimePage;
    if (!time) {
        // The Time page is plotted again whenever it is shown.
        DropPlot();
    }
    m_dataSpan->setVisible(time);
    m_dataSpanLabel->setVisible(time);
    ShowOptionPanels();
    update();
    RefreshView();
}

void TForm1::ShowOptionPanels() {
    for (QWidget* panel : m_optionPanels) {
        if (panel != nullptr) {
            panel->close();
        }
    }
    if (!Globals::Instance().Properties) {
        return;
    }
    if (QWidget* panel = m_optionPanels[static_cast<std::size_t>(m_pageControl->currentIndex())];
        panel != nullptr) {
        panel->show();
    }
}

}  // namespace korvane

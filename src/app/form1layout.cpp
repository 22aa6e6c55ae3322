// Building the main window's controls and wiring them to their handlers.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/form1.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/pageparts.h"
#include "viewer/scrollaction.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// Used as both minimum and maximum width, so a long hint never resizes the status bar.
constexpr int kHintPanelWidth = 400;

}  // namespace

QToolButton* TForm1::AddToolButton(const QString& text, const QString& hint, bool toggle) {
    return MakeToolButton(this, text, hint, toggle);
}

void TForm1::BuildToolBar() {
    QToolBar* bar = addToolBar(tr("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    QStyle* look = style();
    // The helper creates a button, stores it through the reference into the member, adds it to the
    // bar, and sets a standard icon only when withIcon is true. Scaling and Print pass false and
    // show text only.
    const auto add = [&](QToolButton*& button, const QString& text, const QString& hint,
                         bool toggle, QStyle::StandardPixmap icon, bool withIcon) {
        button = AddToolButton(text, hint, toggle);
        if (withIcon) {
            button->setIcon(look->standardIcon(icon));
        }
        bar->addWidget(button);
    };
    add(m_sourceFormButton, tr("Source"), tr("Select Data Source"), false,
        QStyle::SP_DialogOpenButton, true);
    bar->addSeparator();
    add(m_leapFirst, tr("First"), tr("Leap to first"), false, QStyle::SP_MediaSkipBackward, true);
    add(m_leapBack, tr("Back"), tr("Leap Back"), false, QStyle::SP_MediaSeekBackward, true);
    add(m_leapForward, tr("Forward"), tr("Leap Forward"), false, QStyle::SP_MediaSeekForward, true);
    add(m_leapLast, tr("Last"), tr("Leap to last"), false, QStyle::SP_MediaSkipForward, true);
    // Held down, a leap repeats.
    m_leapBack->setAutoRepeat(true);
    m_leapForward->setAutoRepeat(true);
    bar->addSeparator();
    add(m_scalingButton, tr("Scaling"), tr("Toggle scaling enable"), true, QStyle::SP_ArrowUp,
        false);
    add(m_statisticsButton, tr("Statistics"), tr("Detailed statistics"), true,
        QStyle::SP_FileDialogDetailedView, true);
    add(m_propertiesButton, tr("Options"), tr("Options"), true, QStyle::SP_FileDialogInfoView,
        true);
    add(m_preferencesButton, tr("Preferences"), tr("Personal Settings (Colors, etc)"), true,
        QStyle::SP_DesktopIcon, true);
    bar->addSeparator();
    add(m_refreshButton, tr("Refresh"), tr("Refresh data"), false, QStyle::SP_BrowserReload, true);
    add(m_timerUpdateButton, tr("Auto"),
        tr("Auto refresh data at interval specified in data source dialog"), true,
        QStyle::SP_MediaPlay, true);
    bar->addSeparator();
    add(m_printButton, tr("Print"), tr("Print the currently displayed graph"), false,
        QStyle::SP_FileIcon, false);
    add(m_helpButton, tr("Help"), tr("Open the Korvane Help file"), false,
        QStyle::SP_DialogHelpButton, true);
    add(m_aboutButton, tr("About"), tr("About this application"), false,
        QStyle::SP_MessageBoxInformation, true);

    // Connections come after every add call because they read the members that add filled in.
    connect(m_sourceFormButton, &QToolButton::clicked, this, &TForm1::SourceFormButtonClick);
    connect(m_leapFirst, &QToolButton::clicked, this, &TForm1::LeapFirstClick);
    connect(m_leapBack, &QToolButton::clicked, this, &TForm1::LeapBackClick);
    connect(m_leapForward, &QToolButton::clicked, this, &TForm1::LeapForwardClick);
    connect(m_leapLast, &QToolButton::clicked, this, &TForm1::LeapLastClick);
    connect(m_scalingButton, &QToolButton::clicked, this, &TForm1::ScalingButtonClick);
    connect(m_statisticsButton, &QToolButton::clicked, this, &TForm1::StatisticsButtonClick);
    connect(m_propertiesButton, &QToolButton::clicked, this, &TForm1::PropertiesButtonClick);
    connect(m_preferencesButton, &QToolButton::clicked, this, &TForm1::PreferencesButtonClick);
    connect(m_refreshButton, &QToolButton::clicked, this, &TForm1::RefreshButtonClick);
    connect(m_timerUpdateButton, &QToolButton::clicked, this, &TForm1::TimerUpdateButtonClick);
    connect(m_printButton, &QToolButton::clicked, this, &TForm1::PrintButtonClick);
    connect(m_helpButton, &QToolButton::clicked, this, &TForm1::HelpButtonClick);
    connect(m_aboutButton, &QToolButton::clicked, this, &TForm1::AboutButtonClick);
}

void TForm1::BuildPages() {
    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(QStringLiteral("FormPageControl"));
    m_timePage = new TimePage(m_pageControl);
    m_timePage->setObjectName(QStringLiteral("GraphTabSheet"));
    m_sheets[kTimePage] = m_timePage;
    m_pageControl->addTab(m_timePage, tr("Time"));
    // The other pages get their content from their own windows' code.
    const std::array<std::pair<const char*, const char*>, 4> others = {{
        {"FFTTabSheet", "Frequency"},
        {"TextTabSheet", "Text"},
        {"SummaryTabSheet", "Summary"},
        {"ServerTabSheet", "Server"},
    }};
    // The remaining sheets take indices upward from kFrequencyPage in array order, and the tabs
    // follow the same order. Each sheet gets a QVBoxLayout because the page builders add their
    // content into sheet->layout().
    int page = kFrequencyPage;
    for (const auto& [name, caption] : others) {
        auto* sheet = new QWidget(m_pageControl);
        sheet->setObjectName(QString::fromLatin1(name));
        sheet->setLayout(new QVBoxLayout);
        m_sheets[static_cast<std::size_t>(page++)] = sheet;
        m_pageControl->addTab(sheet, tr(caption));
    }
    // The page builders run last because they add into the m_sheets entries created above.
    ConnectTimePage();
    BuildFrequencyPage();
    BuildTextPage();
    BuildSummaryPage();
}

void TForm1::ConnectTimePage() {
    TimePage* page = m_timePage;
    connect(page->ZoomInButton(), &QToolButton::clicked, this, &TForm1::ZoomInButtonClick);
    connect(page->ZoomOutButton(), &QToolButton::clicked, this, &TForm1::ZoomOutButtonClick);
    connect(page->LeapInButton(), &QToolButton::clicked, this, &TForm1::LeapInButtonClick);
    connect(page->LeapOutButton(), &QToolButton::clicked, this, &TForm1::LeapOutButtonClick);
    connect(page->ZoomLevelButton(), &QToolButton::clicked, this, &TForm1::ZoomLevelButtonClick);
    connect(page->DigitalViewButton(), &QToolButton::clicked, this, &TForm1::ViewButtonClick);
    // Committing a channel number redraws at once only while the digital view is on.
    connect(page->DigitalViewChannelEdit(), &CommitLineEdit::Committed, this, [this] {
        if (m_timePage->DigitalViewButton()->isChecked()) {
            ViewButtonClick();
        }
    });
    connect(page->ClearManualAnnotationsButton(), &QToolButton::clicked, this,
            &TForm1::ClearManualAnnotationsButtonClick);
    connect(page->Graph(), &PESGraph::ZoomIn, this, &TForm1::GraphZoomIn);
    connect(page->Graph(), &PESGraph::ZoomOut, this, &TForm1::GraphZoomOut);
    connect(page->Graph(), &PESGraph::GraphHotSpot, this, &TForm1::GraphGraphHotSpot);
    connect(page->ConstellationGraph(), &PESGraph::GraphHotSpot, this,
            &TForm1::ConstellationGraphGraphHotSpot);
    connect(page->Graph(), &PESGraph::CustomizeDlg, this, &TForm1::GraphCustomizeDlg);
    connect(page->ConstellationGraph(), &PESGraph::CustomizeDlg, this,
            &TForm1::ConstellationGraphCustomizeDlg);
    connect(page->MultiAxesScrollBar(), &QScrollBar::valueChanged, this,
            &TForm1::MultiAxesScrollBarChange);
    connect(page->TimePageControl(), &QTabWidget::currentChanged, this,
            &TForm1::UpdateDigitalViewControls);

    QScrollBar* bar = page->GraphScrollBar();
    // Actions with a scroll code move the view as they happen. Releasing the slider then sends
    // EndScroll with the final position.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        if (const auto code = ScrollCodeOfAction(action)) {
            GraphScrollBarScroll(*code, bar->sliderPosition());
        }
    });
    connect(bar, &QScrollBar::sliderReleased, this,
            [this, bar] { GraphScrollBarScroll(ScrollCode::EndScroll, bar->sliderPosition()); });
}

void TForm1::BuildBottomPanel() {
    auto* central = new QWidget(this);
    // The page control takes stretch 1, so it gets all the spare height above the stats strip and
    // the edit row.
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pageControl, 1);

    m_statsPanel = new QWidget(central);
    m_statsPanel->setObjectName(QStringLiteral("StatsPanel"));
    auto* statsLayout = new QVBoxLayout(m_statsPanel);
    statsLayout->setContentsMargins(0, 0, 0, 0);
    m_statsGrid = new StatsGrid(m_statsPanel);
    m_statsGrid->setObjectName(QStringLiteral("StatsGrid"));
    statsLayout->addWidget(m_statsGrid);
    layout->addWidget(m_statsPanel);

    auto* panel = new QWidget(central);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    // Each field gets its hint as both status tip and tooltip and becomes its label's buddy. The
    // label is returned only when labelOut is given, which here is only for Span.
    const auto edit = [&](const QString& label, const QString& text, const QString& hint,
                          QLabel** labelOut) {
        auto* caption = new QLabel(label, panel);
        row->addWidget(caption);
        auto* field = new CommitLineEdit(text, panel);
        field->setStatusTip(hint);
        field->setToolTip(hint);
        field->setMinimumWidth(90);
        row->addWidget(field, 1);
        caption->setBuddy(field);
        if (labelOut != nullptr) {
            *labelOut = caption;
        }
        return field;
    };
    m_current = edit(tr("Sample "), QStringLiteral("0"),
                     tr("Offset to first visible value in dataset"), nullptr);
    m_leap = edit(tr("Leap"), QStringLiteral("100"), tr("Samples per leap"), nullptr);
    m_dataSpan = edit(tr("Span"), QStringLiteral("1"), tr("# visible data points from offset"),
                      &m_dataSpanLabel);
    m_dataSpanLabel->setObjectName(QStringLiteral("DataSpanLabel"));
    row->addWidget(new QLabel(tr("Analyze"), panel));
    m_analyzeEdit = new QComboBox(panel);
    m_analyzeEdit->setStatusTip(tr("Statistics and analysis performed on this channel"));
    m_analyzeEdit->setToolTip(m_analyzeEdit->statusTip());
    m_analyzeEdit->setMinimumWidth(70);
    row->addWidget(m_analyzeEdit);
    layout->addWidget(panel);
    setCentralWidget(central);

    // The edits act only when a value is committed, not on each keystroke. The combo box uses
    // activated, which Qt emits only on a choice by the user.
    connect(m_current, &CommitLineEdit::Committed, this, &TForm1::CurrentExit);
    connect(m_leap, &CommitLineEdit::Committed, this, &TForm1::LeapExit);
    connect(m_dataSpan, &CommitLineEdit::Committed, this, &TForm1::DataSpanExit);
    connect(m_analyzeEdit, &QComboBox::activated, this, &TForm1::AnalyzeEditClick);
}

void TForm1::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    m_hintPanel = new QLabel(bar);
    // Hints quote file names and settings from outside: show them as they are, never as markup.
    m_hintPanel->setTextFormat(Qt::PlainText);
    m_hintPanel->setMinimumWidth(kHintPanelWidth);
    m_hintPanel->setMaximumWidth(kHintPanelWidth);
    m_samplesPanel = new QLabel(bar);
    bar->addWidget(m_hintPanel);
    bar->addWidget(m_samplesPanel, 1);

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, &TForm1::RefreshTimerTimer);
    // A burst of resize events (a frame being dragged) ends in one refresh.
    m_resizeTimer = new QTimer(this);
    // Each restart pushes the timer back, and with a zero interval it fires once control returns
    // to the event loop.
    m_resizeTimer->setSingleShot(true);
    m_resizeTimer->setInterval(0);
    connect(m_resizeTimer, &QTimer::timeout, this, &TForm1::FormResize);
}

}  // namespace korvane

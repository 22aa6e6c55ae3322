// The main window's smaller windows: the preferences, the print comments with the
// printing of the Time and Frequency charts, and the help launcher.
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "app/form1.h"
#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/frequencypage.h"
#include "viewer/kvlaunchhelp.h"
#include "viewer/preferencesform.h"
#include "viewer/printcommentsform.h"
#include "viewer/printtables.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewmodel/frequencyview.h"
#include "viewmodel/helplocation.h"

namespace korvane {

namespace {

// The strip's six statistics; its seventh cell is always empty on the Time page.
constexpr int kTimeTableColumns = 6;

}  // namespace

// Builds the preferences, print-comments and help windows once, as children of this window. The
// preferences form's view changes redraw the view, its hints go to status panel 0, and its closing
// is mirrored by PreferencesClosed.
void TForm1::BuildSmallWindows() {
    m_preferencesForm = new TPreferencesForm(this);
    connect(m_preferencesForm, &TPreferencesForm::ViewChanged, this, &TForm1::RefreshView);
    connect(m_preferencesForm, &TPreferencesForm::Hint, this,
            [this](const QString& text) { SetStatusPanelText(0, text); });
    connect(m_preferencesForm, &TPreferencesForm::Closed, this, &TForm1::PreferencesClosed);
    SetPreferencesWindow(m_preferencesForm);
    m_printComments = new TPrintComments(this);
    m_launchHelp = new TKvLaunchHelp(this);
    m_launchHelp->SetHelpFile(QString::fromLatin1(kManualFileName));
}

// Keeps the tool bar button and the stored setting in step with a window the person closed
// themselves. The setting is only written while the settings object exists.
void TForm1::PreferencesClosed() {
    // Closed by its own button: the tool bar button and the setting follow.
    if (Globals::Exists()) {
        Globals::Instance().Preferences = false;
    }
    m_preferencesButton->setChecked(false);
}

// ---- Printing -----------------------------------------------------------------------

QStringList TForm1::PrintCommentLines() const {
    // Gives an empty list when the print-comments window was never built, so the tables then carry
    // no comment lines.
    return m_printComments != nullptr ? m_printComments->Lines() : QStringList();
}

// Both Time charts get the same treatment. The tables go on only while m_printTime is set, which
// happens during one refresh in PrintActiveChart; every other plot takes them off.
void TForm1::PrepareTimeTables() {
    for (PESGraph* chart : {m_timePage->Graph(), m_timePage->ConstellationGraph()}) {
        if (m_printTime) {
            PutPrintTables(*chart, *m_statsGrid, kTimeTableColumns, PrintCommentLines());
        } else {
            HidePrintTables(*chart);
        }
    }
}

// The chart that printing acts on follows the visible inner tab of the Time or Frequency page. Any
// other page gives null, so the print button does nothing there.
PESGraph* TForm1::PrintChart() const {
    switch (m_pageControl->currentIndex()) {
        case kTimePage:
            return m_timePage->TimePageControl()->currentIndex() == TimePage::kConstellationPage
                       ? m_timePage->ConstellationGraph()
                       : m_timePage->Graph();
        case kFrequencyPage:
            return m_frequencyPage->FrequencyPageControl()->currentIndex() ==
                           FrequencyPage::kComplexPage
                       ? CfftGraph()
                       : FftGraph();
        default:
            return nullptr;
    }
}

bool TForm1::PrintActiveChart(QPrinter& printer) {
    PESGraph* chart = PrintChart();
    if (chart == nullptr) {
        return false;
    }
    // The flag is true for this single refresh only, so later redraws come without tables.
    const bool time = m_pageControl->currentIndex() == kTimePage;
    // The page is drawn again with its tables, from the same view state.
    (time ? m_printTime : m_printFrequency) = true;
    RefreshView();
    (time ? m_printTime : m_printFrequency) = false;
    const bool printed = chart->Print(printer);
    // The screen shows the chart without them again.
    HidePrintTables(*chart);
    // Rebuilding after the tables are hidden makes the on-screen chart redraw without them.
    chart->SetPEactions(PESGraph::kActionRebuild);
    return printed;
}

// Returns false when the person cancels either the file dialog or the print dialog. In that case
// nothing is printed.
bool TForm1::ChoosePrinter(QPrinter& printer) {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer installed: the chart goes to a PDF file.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Falls back to the home folder when no documents location is known. The suggested name
        // follows the current page.
        const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder)
                                      .filePath(m_pageControl->currentIndex() == kTimePage
                                                    ? QStringLiteral("korvane-time.pdf")
                                                    : QStringLiteral("korvane-frequency.pdf"));
        QString file =
            QFileDialog::getSaveFileName(this, tr("No printer is installed: print to a PDF file"),
                                         suggested, tr("PDF files (*.pdf)"));
        if (file.isEmpty()) {
            return false;
        }
        // A name such as "chart" becomes "chart.pdf". "Chart.PDF" is kept as it is, because the
        // check ignores case.
        if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            file += QLatin1String(".pdf");
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    }
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print the Chart"));
    return dialog.exec() == QDialog::Accepted;
}

void TForm1::PrintButtonClick() {
    // The comments dialog comes before the printer choice. A cancel at either step leaves the
    // charts untouched.
    if (PrintChart() == nullptr || m_printComments == nullptr) {
        return;
    }
    if (m_printComments->exec() != QDialog::Accepted) {
        return;
    }
    // Charts are printed landscape at the printer's high resolution.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!ChoosePrinter(printer)) {
        return;
    }
    // A false result comes either from a missing chart or from the chart's own Print call failing.
    if (!PrintActiveChart(printer)) {
        ReportError(
            tr("The chart could not be printed: the printer or the file could not be "
               "opened."));
    }
}

// ---- Help -----------------------------------------------------------------------------

void TForm1::HelpButtonClick() {
    // Indexed by the page control's tab index, so this order must match the order of the pages.
    static constexpr int kPageContexts[kPageCount] = {
        kHelpTimePage, kHelpFrequencyPage, kHelpTextPage, kHelpSummaryPage, kHelpServerPage};
    // With no current tab (index -1) the clamp picks entry 0, the Time page's help context.
    const int page = std::clamp(m_pageControl->currentIndex(), 0, kPageCount - 1);
    m_launchHelp->SetHelpContext(kPageContexts[page]);
    // A help file that cannot be found is shown as a status hint, not as an error box.
    if (!m_launchHelp->Launch()) {
        SetStatusPanelText(0, tr("Hint: Couldn't find help file!"));
    }
}

}  // namespace korvane

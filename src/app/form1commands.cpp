// The tool bar's commands and the analysed-channel list.
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <QToolButton>

#include "app/form1.h"
#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "settings/globals.h"
#include "settings/opencheck.h"
#include "viewer/aboutboxform.h"
#include "viewer/fftform.h"
#include "viewer/sourceform.h"
#include "viewer/statsgrid.h"

namespace korvane {

void TForm1::AnalyzeEditClick() {
    if (DataSet* dataSet = Globals::Instance().GetDataSet(); dataSet != nullptr) {
        dataSet->SetChannel(m_analyzeEdit->currentIndex());
    }
    RefreshView();
}

void TForm1::ScalingButtonClick() {
    Globals& settings = Globals::Instance();
    settings.EnableScaling = m_scalingButton->isChecked();
    try {
        settings.ApplyScaling();
    } catch (const CordaleException& error) {
        ReportError(QString::fromStdString(error.what()));
    }
    // The page change ends in the refresh the new scaling needs.
    FormPageControlChange();
}

void TForm1::StatisticsButtonClick() {
    Globals& settings = Globals::Instance();
    settings.Details = !settings.Details;
    m_statisticsButton->setChecked(settings.Details);
    m_statsPanel->setVisible(settings.Details);
    RefreshView();
}

void TForm1::PropertiesButtonClick() {
    Globals& settings = Globals::Instance();
    settings.Properties = !settings.Properties;
    m_propertiesButton->setChecked(settings.Properties);
    FormPageControlChanging();
    FormPageControlChange();
}

void TForm1::PreferencesButtonClick() {
    SaveWindowPlacement();
    Globals& settings = Globals::Instance();
    settings.Preferences = !settings.Preferences;
    m_preferencesButton->setChecked(settings.Preferences);
    if (m_preferencesWindow != nullptr) {
        m_preferencesWindow->setVisible(settings.Preferences);
    }
}

void TForm1::RefreshButtonClick() {
    FollowDataFile();
    RefreshView();
}

void TForm1::RefreshTimerTimer() {
    // A plot running now reads the data as it stands: a tick must not cut it short, or a
    // window that takes longer to plot than the interval is never drawn whole.
    if (IsPlotting()) {
        return;
    }
    FollowDataFile();
    RefreshView();
}

void TForm1::FollowDataFile() {
    DataSet* dataSet = OpenDataSet();
    // A running criteria search measures the data as they stood when it began, and the
    // offset it finds belongs to them.
    if (dataSet == nullptr || (m_fftForm != nullptr && m_fftForm->IsSearching())) {
        return;
    }
    ImageChange change = ImageChange::None;
    try {
        change = dataSet->Refresh();
    } catch (const CordaleException& refused) {
        // The file that took the recording's place cannot be opened: nothing is shown
        // rather than what is gone, and the status bar says why.
        ShowHint(OpenFailureText(refused));
        change = ImageChange::Replaced;
    }
    if (change != ImageChange::None) {
        UpdateSamplesPanel();
        UpdateScrollBarPage();
    }
}

void TForm1::TimerUpdateButtonClick() {
    m_refreshTimer->setInterval(RefreshIntervalMs(Globals::Instance().UpdateRate));
    if (m_timerUpdateButton->isChecked()) {
        m_refreshTimer->start();
    } else {
        m_refreshTimer->stop();
    }
}

void TForm1::SourceFormButtonClick() {
    // What a running plot would draw, or a search find, may belong to a recording the
    // dialog replaces.
    DropPlot();
    if (m_fftForm != nullptr) {
        m_fftForm->StopSearch();
    }
    m_refreshTimer->stop();
    m_timerUpdateButton->setChecked(false);
    Globals& settings = Globals::Instance();
    try {
        // What the person changed is kept before the dialog reads the description again.
        if (!settings.SaveChangedDescription()) {
            ShowHint(settings.DescriptionSaveError());
        }
        settings.WriteUserStore();
    } catch (const std::exception&) {
        // Saving is a courtesy before the dialog changes things; the dialog still opens.
    }
    FormPageControlChanging();
    repaint();
    if (ExecSourceDialog()) {
        StopContinuitySearch();
        ClearGraphAnnotations(true);
        ResetFrequencyView();
        m_annotations[kAmplitudeMarks].clear();
        m_annotations[kConstellationMarks].clear();
    }
    if (m_terminating) {
        return;
    }
    RefreshBatch batch(*this);
    UpdateSamplesPanel();
    FillChannelList();
    // The scroll bar's page and visibility belong to the recording now shown.
    UpdateScrollBarPage();
    DataSet* dataSet = settings.GetDataSet();
    m_scalingButton->setChecked(dataSet != nullptr && dataSet->GetScalingEnabled());
    FormPageControlChange();
}

bool TForm1::ExecSourceDialog() {
    return m_sourceForm != nullptr && m_sourceForm->exec() == QDialog::Accepted;
}

void TForm1::SourceFormExitRequested() {
    // Exit in the source dialog ends the program; the dialog has already forgotten the
    // user store.
    m_terminating = true;
    QCoreApplication::quit();
}

void TForm1::AboutButtonClick() {
    SaveWindowPlacement();
    TAboutBoxForm about(this);
    about.exec();
}

}  // namespace korvane

// The data source dialog's open flow: showing the current source, taking the controls
// back, choosing a data file and adopting its description, View and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "settings/iniio.h"
#include "settings/opencheck.h"
#include "settings/owndescription.h"
#include "settings/pathtext.h"
#include "settings/sourceselection.h"
#include "sigmf/sigmfrecording.h"
#include "viewer/filenametext.h"
#include "viewer/sourceform.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

std::int32_t ReadInt(const QLineEdit* edit) {
    const std::int64_t value = ParseEditValue(edit->text().toStdString());
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double ReadFloat(const QLineEdit* edit) {
    return ParseFloatEditValue(edit->text().toStdString());
}

// The sample rate is a 32-bit value: its shortest text that reads back as the same value
// ("12345.678", not the digits of its widened double), without an exponent for the rates
// people type ("100000", not "1e+05").
QString SampleRateText(float rate) {
    char text[64];
    const float magnitude = std::fabs(rate);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4f && magnitude < 1e15f);
    const auto result =
        plain ? std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed)
              : std::to_chars(text, text + sizeof text, rate);
    return QString::fromLatin1(text, static_cast<int>(result.ptr - text));
}

void SelectRow(QListWidget* list, int row) {
    const QSignalBlocker blocker(list);
    list->setCurrentRow(row >= 0 && row < list->count() ? row : -1);
}

}  // namespace

void TSourceForm::FormShow() {
    Guarded([this] {
        Globals& globals = Globals::Instance();
        // Centred on where the main window was last placed.
        const int top = std::max(0, globals.FormTop + (globals.FormHeight - height()) / 2);
        const int left = std::max(0, globals.FormLeft + (globals.FormWidth - width()) / 2);
        move(left, top);

        SelectRow(m_sourceListBox, globals.Source);
        FillRecentFiles();
        FillControls();

        m_savedSourceIndex = m_sourceListBox->currentRow();
        SelectRow(m_sourceListBox, globals.Source);
        m_savedFileName = m_dataFile->currentText();
        m_savedSource = globals.Source;

        // The data file stays closed while the dialog is up, so that it can be copied,
        // converted or replaced.
        if (DataSet* dataSet = globals.GetDataSet()) {
            dataSet->SetEnabled(false);
        }
    });
}

void TSourceForm::FillControls() {
    Globals& globals = Globals::Instance();
    DataSet* dataSet = globals.GetDataSet();
    m_filePages->setCurrentWidget(m_windowsFilePage);

    // While a description is being adopted its "File Name" is not chased: the person chose
    // the data file beside it, and two descriptions naming each other's files would
    // otherwise adopt one another without end.
    if (dataSet != nullptr && !m_adopting &&
        !Globals::SameDataFile(FileNameFromQt(m_dataFile->currentText()), dataSet->GetFileName())) {
        SelectDataFile(FileNameToQt(dataSet->GetFileName()));
    }

    m_boardType->setCurrentIndex(globals.BoardType);
    m_targetNumber->setText(QString::number(globals.Target));

    FillRecentFiles();
    SetFormatColor(true);

    if (dataSet != nullptr) {
        m_header->setText(QString::number(dataSet->GetHeader()));
        m_trailer->setText(QString::number(dataSet->GetTrailer()));
        m_eventHeader->setText(QString::number(dataSet->GetEventHeader()));
        m_eventTrailer->setText(QString::number(dataSet->GetEventTrailer()));
        m_channels->setText(QString::number(dataSet->GetChannels()));
        SetChannelsLabel(dataSet->GetChannels());
        m_devices->setText(QString::number(dataSet->GetDevices()));
        m_significantBits->setText(QString::number(dataSet->GetBits()));
        m_dataPolarity->setCurrentIndex(static_cast<int>(dataSet->GetPolarity()));
        m_dataType->setCurrentIndex(static_cast<int>(dataSet->GetType()));
        m_bigEndianCheckBox->setChecked(dataSet->GetBigEndian());
        m_complexCheckBox->setChecked(dataSet->GetComplex());
        m_sampleRate->setText(SampleRateText(dataSet->GetSampleRate()));
    }

    m_dcOffsetEdit->setText(ToQt(IniIo::FloatToText(globals.DcOffset)));
    m_inputSpan->setText(ToQt(IniIo::FloatToText(globals.InputSpan)));
    m_enableScalingCheckBox->setChecked(globals.EnableScaling);
    m_units->setText(ToQt(globals.Units));
    QStringList comments;
    for (const std::string& line : globals.Comments) {
        comments << ToQt(line);
    }
    m_comments->setPlainText(comments.join('\n'));
    m_seeAlsoFile->setText(ToQt(globals.SeeAlso));
    m_dataUpdateRate->setCurrentIndex(globals.UpdateRate);

    SetWindowCaptions();
}

void TSourceForm::ApplyControls() {
    Globals& globals = Globals::Instance();
    globals.Source = static_cast<std::uint8_t>(std::clamp(m_sourceListBox->currentRow(), 0, 255));
    globals.BoardType = m_boardType->currentIndex();
    globals.Target = ReadInt(m_targetNumber);

    CopyRecentFilesBack();

    DataSet* dataSet = globals.GetDataSet();
    const std::string dataFile = FileNameFromQt(m_dataFile->currentText());
    if (dataSet != nullptr && !Globals::SameDataFile(dataFile, dataSet->GetFileName())) {
        dataSet->SetFileName(dataFile);
    }
    // The description is written beside the data file on screen, never into the one of
    // the file that was current before (which would then describe the new file instead).
    if (const std::string description = FileNameFromQt(DescriptionNameFor());
        !description.empty() && description != globals.BddFileName) {
        globals.BddFileName = description;
    }

    if (dataSet != nullptr) {
        dataSet->SetHeader(ReadInt(m_header));
        dataSet->SetTrailer(ReadInt(m_trailer));
        dataSet->SetEventHeader(ReadInt(m_eventHeader));
        dataSet->SetEventTrailer(ReadInt(m_eventTrailer));
        dataSet->SetChannels(ReadInt(m_channels));
        dataSet->SetDevices(ReadInt(m_devices));
        dataSet->SetBits(ReadInt(m_significantBits));
        dataSet->SetPolarity(static_cast<PolarityType>(m_dataPolarity->currentIndex()));
        dataSet->SetType(static_cast<DataType>(m_dataType->currentIndex()));
        dataSet->SetBigEndian(m_bigEndianCheckBox->isChecked());
        dataSet->SetComplex(m_complexCheckBox->isChecked());
        dataSet->SetSampleRate(static_cast<float>(ReadFloat(m_sampleRate)));
    }

    globals.InputSpan = ReadFloat(m_inputSpan);
    globals.Units = m_units->text().toStdString();
    globals.EnableScaling = m_enableScalingCheckBox->isChecked();
    globals.FullScale = std::ldexp(1.0, dataSet != nullptr ? dataSet->GetBits() : 16);
    globals.ScaleFactor =
        globals.InputSpan != 0 && globals.EnableScaling ? globals.InputSpan / globals.FullScale : 1;
    globals.DcOffset = ReadFloat(m_dcOffsetEdit);
    if (dataSet != nullptr) {
        dataSet->SetScaleFactor(static_cast<float>(globals.ScaleFactor));
        dataSet->SetScalingEnabled(globals.EnableScaling);
        dataSet->SetOffset(static_cast<float>(globals.DcOffset));
    }
    globals.UpdateRate = m_dataUpdateRate->currentIndex();

    SetWindowCaptions();

    globals.Comments.clear();
    const QString comments = m_comments->toPlainText();
    if (!comments.isEmpty()) {
        QStringList lines = comments.split('\n');
        // A final line break ends the last line; it does not start an empty one.
        if (lines.size() > 1 && lines.back().isEmpty()) {
            lines.removeLast();
        }
        for (const QString& line : lines) {
            globals.Comments.push_back(line.toStdString());
        }
    }
    globals.SeeAlso = m_seeAlsoFile->text().toStdString();
    globals.BreakIndex = 0;

    try {
        globals.ApplyScaling();
    } catch (const CordaleException&) {
        // The data file cannot be opened (yet); OpenDataSource reports that when the
        // source is viewed. The description is written all the same.
    }
    SaveDescription(/*createMissing=*/true);
}

void TSourceForm::SaveDescription(bool createMissing) {
    Globals& globals = Globals::Instance();
    if (globals.SaveChangedDescription(createMissing)) {
        return;
    }
    const QString text = ToQt(globals.DescriptionSaveError());
    m_statusArea->showMessage(text);
    emit DescriptionNotSaved(text);
}

QString TSourceForm::ActivateDataSet() {
    DataSet* dataSet = Globals::Instance().GetDataSet();
    if (dataSet == nullptr) {
        return "This source kind cannot be read.";
    }
    try {
        dataSet->SetEnabled(true);
    } catch (const CordaleException& error) {
        return FileNameToQt(error.Path() + ": " + error.what());
    }
    return {};
}

bool TSourceForm::OpenDataSource() {
    Globals& globals = Globals::Instance();
    const QString failure = ActivateDataSet();
    DataSet* dataSet = globals.GetDataSet();
    if (dataSet == nullptr || !dataSet->GetEnabled()) {
        Ui().Beep();
        ShowError(failure.isEmpty() ? QString("Can't open data source!")
                                    : "Can't open data source!\n\n" + failure);
        return false;
    }
    // Fitting the view to the data is no change of the person's: it alone does not
    // rewrite the description.
    globals.AdjustInStep([&] {
        dataSet->SetChannel(std::min(dataSet->GetChannel(), dataSet->GetChannels() - 1));
        const ViewWindow view =
            FitViewToSamples(globals.DataSpan, globals.CurrentOffset, dataSet->SampleCount());
        globals.DataSpan = view.DataSpan;
        globals.CurrentOffset = view.CurrentOffset;
        globals.FftGraph.Extents[0] = 0;
        globals.FftGraph.Extents[1] = 0;
    });
    if (globals.CheckDataSetNotEmpty()) {
        SaveDescription(/*createMissing=*/false);
    } else {
        dataSet->SetEnabled(false);
    }
    // An empty file that opened has been reported and still counts as open.
    return true;
}

void TSourceForm::SelectDataFile(const QString& name) {
    std::string file = FileNameFromQt(name);
    if (LowerAscii(file).find(".wav") != std::string::npos) {
        // A WAV file carries its own layout in its header: its description is written
        // from that header first, and adopted below.
        ImportWaveFile(file);
    }
    // A SigMF recording is chosen by any of its files; the data file is what is read.
    if (IsSigmfName(file)) {
        file = SigmfDataFileFor(file);
    }
    if (PutFirstInRecentFiles(file)) {
        AdoptDescription();
    }
}

bool TSourceForm::PutFirstInRecentFiles(const std::string& file) {
    std::vector<std::string> files;
    for (int i = 0; i < m_dataFile->count(); ++i) {
        files.push_back(FileNameFromQt(m_dataFile->itemText(i)));
    }
    if (!PromoteRecentFile(files, file)) {
        return false;
    }
    const QSignalBlocker blocker(m_dataFile);
    m_dataFile->clear();
    for (const std::string& entry : files) {
        m_dataFile->addItem(FileNameToQt(entry));
    }
    m_dataFile->setCurrentIndex(0);
    return true;
}

QString TSourceForm::DescriptionNameFor() const {
    const QString dataFile = m_dataFile->currentText();
    if (m_sourceListBox->currentRow() > Globals::kSourceKinds - 1 || dataFile.isEmpty()) {
        return {};
    }
    return FileNameToQt(ChangeFileExt(FileNameFromQt(dataFile), ".bdd"));
}

void TSourceForm::AdoptDescription() {
    const std::string description = FileNameFromQt(DescriptionNameFor());
    // A description that cannot be read is said, and not adopted: its fields would be the
    // defaults, which View would then write over it.
    try {
        RefuseUnreadableDescription(description);
    } catch (const DescriptionRefused& refused) {
        SetFormatColor(false);
        ShowError(FileNameToQt(refused.what()));
        return;
    }
    const std::string dataFile = FileNameFromQt(m_dataFile->currentText());
    // A recording that states its own layout is described from it when no description
    // beside it says otherwise.
    const bool ownLayout = !description.empty() && OwnLayoutKindOf(dataFile) != OwnLayoutKind::None;
    if (description.empty() || (!FileExists(description) && !ownLayout)) {
        SetFormatColor(false);
        return;
    }
    SetFormatColor(true);
    CopyRecentFilesBack();
    Globals& globals = Globals::Instance();
    globals.BddFileName = description;
    globals.ReadDescriptionFile();
    if (ownLayout) {
        try {
            globals.DescribeFromOwnLayout(dataFile);
        } catch (const CordaleException& refused) {
            // As for a file without a description: the layout must be entered by hand,
            // the fields keep their values, and the status area says why.
            SetFormatColor(false);
            m_statusArea->showMessage(FileNameToQt(refused.what()));
            return;
        }
    }
    m_adopting = true;
    try {
        FillControls();
    } catch (...) {
        m_adopting = false;
        throw;
    }
    m_adopting = false;
    SelectRow(m_sourceListBox, globals.Source);
}

void TSourceForm::FileViewActionExecute() {
    Guarded([this] {
        Globals& globals = Globals::Instance();
        if (DataSet* dataSet = globals.GetDataSet()) {
            dataSet->SetReadOnly(m_readOnlyCheckBox->isChecked());
        }
        try {
            globals.OpenSource(FileNameFromQt(m_dataFile->currentText()),
                               m_sourceListBox->currentRow());
        } catch (const DescriptionRefused& refused) {
            // Nothing was changed: the values on screen are not applied over a description
            // that could not be read.
            Ui().Beep();
            ShowError(FileNameToQt(refused.what()));
            return;
        } catch (const CordaleException&) {
            // Reported by OpenDataSource below, after the values on screen are applied.
        }
        ApplyControls();
        if (OpenDataSource()) {
            done(Accepted);
        }
    });
}

void TSourceForm::FileCancelActionExecute() {
    Guarded([this] {
        SelectDataFile(m_savedFileName);
        SelectRow(m_sourceListBox, m_savedSourceIndex);
        Globals& globals = Globals::Instance();
        if (DataSet* dataSet = globals.GetDataSet()) {
            dataSet->SetReadOnly(m_readOnlyCheckBox->isChecked());
        }
        try {
            globals.OpenSource(FileNameFromQt(m_savedFileName), m_savedSource);
        } catch (const DescriptionRefused& refused) {
            Ui().Beep();
            ShowError(FileNameToQt(refused.what()));
            return;
        } catch (const CordaleException&) {
            // Reported by OpenDataSource below.
        }
        if (OpenDataSource()) {
            done(Rejected);
        }
    });
}

void TSourceForm::SourceListBoxClick() {
    Guarded([this] {
        m_filePages->setCurrentWidget(m_windowsFilePage);
        ApplyControls();
        AdoptDescription();
    });
}

void TSourceForm::DataFileClick(int index) {
    Guarded([this, index] { SelectDataFile(m_dataFile->itemText(index)); });
}

void TSourceForm::DataFileExit() {
    Guarded([this] { SelectDataFile(m_dataFile->currentText()); });
}

void TSourceForm::BoardTypeClick() {
    Guarded([this] {
        Globals::Instance().BoardType = m_boardType->currentIndex();
        AdoptDescription();
    });
}

void TSourceForm::TargetNumberExit() {
    Guarded([this] { AdoptDescription(); });
}

void TSourceForm::CopyRecentFilesBack() {
    Globals& globals = Globals::Instance();
    const int count = std::min(m_dataFile->count(), Globals::kMaxHistory);
    globals.NumHistory = count;
    globals.History.clear();
    for (int i = 0; i < count; ++i) {
        globals.History.push_back(FileNameFromQt(m_dataFile->itemText(i)));
    }
}

void TSourceForm::FillRecentFiles() {
    const QSignalBlocker blocker(m_dataFile);
    m_dataFile->clear();
    for (const std::string& file : Globals::Instance().History) {
        m_dataFile->addItem(FileNameToQt(file));
    }
    m_dataFile->setCurrentIndex(m_dataFile->count() > 0 ? 0 : -1);
}

void TSourceForm::SetFormatColor(bool adopted) {
    // White asks for the layout to be entered by hand; button face shows it was adopted.
    QPalette colors = m_formatGroup->palette();
    colors.setColor(QPalette::Window, palette().color(adopted ? QPalette::Button : QPalette::Base));
    m_formatGroup->setPalette(colors);
}

void TSourceForm::SetWindowCaptions() {
    Globals& globals = Globals::Instance();
    globals.Caption = Globals::CaptionFor(globals.BddFileName);
    setWindowTitle("Data Source - " +
                   FileNameToQt(ElideMiddle(globals.BddFileName, Globals::kCaptionPathCharacters)));
}

void TSourceForm::SetChannelsLabel(std::int64_t channels) {
    m_channelsLabel->setText(channels == 1 ? "channel" : "channels");
}

}  // namespace korvane

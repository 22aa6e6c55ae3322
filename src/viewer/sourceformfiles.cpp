// The data source dialog's file work: choosing a data file, Save As (the data file and
// its description copied under a new name), and the "See Also" file.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QStatusBar>

#include <filesystem>
#include <fstream>

#include "datasource/dataset.h"
#include "platform/atomicfile.h"
#include "platform/userinterface.h"
#include "settings/fileconversion.h"
#include "settings/globals.h"
#include "settings/pathtext.h"
#include "settings/sourceselection.h"
#include "viewer/convertform.h"
#include "viewer/documentlauncher.h"
#include "viewer/filenametext.h"
#include "viewer/sourceform.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// The file dialogs' filters. Names on this system are case-sensitive, so each pattern is
// given in both cases.
const char* const kDataFileFilter =
    "Binary Data Files (*.bin *.BIN);;Wave Files (*.wav *.WAV);;"
    "SigMF Recordings (*.sigmf-meta *.sigmf-data *.sigmf);;All Files (*)";
const char* const kSaveFileFilter = "Binary Data Files (*.bin *.BIN);;All Files (*)";
const char* const kTextFileFilter =
    "DSP Data Files (*.dat *.DAT);;Text Data Files (*.txt *.TXT);;All Files (*)";

QString FolderOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// Copies source over target with a busy cursor (data files can be gigabytes). An empty
// text when it worked, else the reason.
QString CopyDataFile(const std::string& source, const std::string& target) {
    std::error_code error;
    if (std::filesystem::equivalent(source, target, error)) {
        return {};  // saved onto itself: the data is already there
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    QGuiApplication::restoreOverrideCursor();
    return error ? QString::fromStdString(error.message()) : QString();
}

}  // namespace

void TSourceForm::FileOpenActionExecute() {
    Guarded([this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, "Data File Selection", FolderOf(m_dataFile->currentText()), kDataFileFilter);
        if (!chosen.isEmpty()) {
            SelectDataFile(chosen);
        }
    });
}

void TSourceForm::FileSaveAsActionExecute() {
    Guarded([this] {
        // The overwrite question is asked below, about the name with ".bin".
        const QString chosen = QFileDialog::getSaveFileName(
            this, "Data File Selection", m_dataFile->currentText(), kSaveFileFilter, nullptr,
            QFileDialog::DontConfirmOverwrite);
        if (!chosen.isEmpty()) {
            SaveDataFileAs(chosen);
        }
    });
}

void TSourceForm::SaveDataFileAs(const QString& chosen) {
    Guarded([this, &chosen] {
        const std::string target = ChangeFileExt(FileNameFromQt(chosen), ".bin");
        const std::string targetDescription = ChangeFileExt(target, ".bdd");
        // The description is replaced as well, and it may stand alone: it can describe a
        // WAV file or a data file of another extension under the same name.
        if ((FileExists(target) || FileExists(targetDescription)) &&
            Ui().ShowMessage("Overwrite existing file?", "Warning", MessageIcon::Warning,
                             MessageButtons::OkNo) != MessageResult::Ok) {
            return;
        }
        const std::string source = FileNameFromQt(m_dataFile->currentText());
        if (const QString failure = CopyDataFile(source, target); !failure.isEmpty()) {
            ShowError(FileNameToQt("Can't copy " + source + " to " + target + ":\n") + failure);
            return;
        }

        std::string description;
        if (ReadWholeFile(ChangeFileExt(source, ".bdd"), description)) {
            std::vector<std::string> lines = SplitLines(description);
            NameDataFileInDescription(lines, target);
            if (!WriteFileAtomically(targetDescription, JoinLines(lines))) {
                ShowError(FileNameToQt("Can't write " + targetDescription));
                return;
            }
            SelectDataFile(FileNameToQt(target));
            return;
        }
        // No description beside the data file: the layout on screen is what describes the
        // data, so the copy's description is written from it (a description naming the
        // copy and nothing else would reset the fields when adopted).
        std::error_code ignored;
        std::filesystem::remove(targetDescription, ignored);
        PutFirstInRecentFiles(target);
        ApplyControls();
        AdoptDescription();
    });
}

void TSourceForm::BrowseSeeAlsoButtonClick() {
    Guarded([this] {
        const std::string description = FileNameFromQt(DescriptionNameFor());
        QString start;
        if (!m_seeAlsoFile->text().isEmpty()) {
            start = FolderOf(QString::fromStdString(
                SeeAlsoFullPath(description, m_seeAlsoFile->text().toStdString())));
        }
        if (start.isEmpty()) {
            start = FolderOf(FileNameToQt(description));
        }
        const QString chosen =
            QFileDialog::getOpenFileName(this, "See Also File Selection", start, "All Files (*)");
        if (!chosen.isEmpty()) {
            SetSeeAlsoFile(chosen);
        }
    });
}

void TSourceForm::SetSeeAlsoFile(const QString& chosen) {
    m_seeAlsoFile->setText(QString::fromStdString(
        SeeAlsoRelativePath(FileNameFromQt(DescriptionNameFor()), chosen.toStdString())));
}

void TSourceForm::OpenSeeAlsoButtonClick() {
    Guarded([this] {
        m_launchRetried = false;
        const std::string description = FileNameFromQt(DescriptionNameFor());
        const std::string seeAlso = m_seeAlsoFile->text().toStdString();
        if (!seeAlso.empty()) {
            OpenWithLauncher(QString::fromStdString(SeeAlsoFullPath(description, seeAlso)));
            return;
        }
        if (description.empty()) {
            return;  // no data file chosen, so no companion text file either
        }
        // Without a "See Also" file the recording's notes live in a text file beside it.
        const std::string notes = ChangeFileExt(description, ".txt");
        if (!FileExists(notes)) {
            std::ofstream create(notes, std::ios::app);
        }
        OpenWithLauncher(FileNameToQt(notes));
    });
}

void TSourceForm::OpenWithLauncher(const QString& path) {
    if (!m_launcher->OpenDocument(path)) {
        LauncherError(path);
    }
}

void TSourceForm::LauncherError(const QString& path) {
    if (m_launchRetried) {
        return;
    }
    m_launchRetried = true;
    if (!m_launcher->StartTextEditor(path)) {
        ShowError("Can't open " + path);
    }
}

void TSourceForm::ToolsConvertActionExecute() {
    Guarded([this] {
        // The data file's folder: where a person keeps the text exported beside a recording.
        const QString chosen =
            QFileDialog::getOpenFileName(this, "Text to Binary Data File Conversion",
                                         FolderOf(m_dataFile->currentText()), kTextFileFilter);
        if (!chosen.isEmpty()) {
            ConvertTextFile(chosen);
        }
    });
}

TConvertForm* TSourceForm::ConvertForm() {
    if (m_convertForm == nullptr) {
        m_convertForm = new TConvertForm(this);
        connect(m_convertForm, &TConvertForm::Finished, this, [this] {
            const ConversionResult& result = m_convertForm->Result();
            if (result.status == JobStatus::Complete) {
                m_statusArea->showMessage(FileNameToQt("Created " + result.output + " (" +
                                                       std::to_string(result.values) + " values)"));
            } else if (result.status == JobStatus::Cancelled) {
                m_statusArea->showMessage(FileNameToQt("Conversion " + result.error));
            } else {
                ShowError(FileNameToQt("Can't convert: " + result.error));
            }
        });
    }
    return m_convertForm;
}

void TSourceForm::ConvertTextFile(const QString& chosen) {
    const DataSet* data = Globals::Instance().GetDataSet();
    if (data == nullptr) {
        ShowError("There is no data format to convert to.");
        return;
    }
    TextToBinaryRequest request;
    request.input = FileNameFromQt(chosen);
    request.output = BinaryOutputName(request.input);
    request.type = data->GetType();
    request.bits = data->GetBits();
    request.polarity = data->GetPolarity();
    request.bigEndian = data->GetBigEndian();
    std::error_code ignored;
    if (std::filesystem::exists(request.output, ignored)) {
        if (Ui().ShowMessage(OverwriteQuestion(request.output), "Warning", MessageIcon::Warning,
                             MessageButtons::YesNo) != MessageResult::Yes) {
            return;
        }
        request.overwrite = true;
    }
    ConvertForm()->Start(request, parentWidget() != nullptr ? parentWidget() : this);
}

}  // namespace korvane

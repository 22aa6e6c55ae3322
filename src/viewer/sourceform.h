#pragma once
// The modal "Data Source" dialog: the person picks the data file and its source kind,
// describes the sample layout and the scaling, edits the comments and a "See Also" link,
// and then views the source (View/OK) or goes back to the one that was open (Cancel).
// Choosing a data file that has a description beside it adopts that description at once.
//
// The main window creates it once and shows it with exec(): Accepted after View (the data
// set is open and its description written), Rejected after Cancel (the previous source
// reopened). Exit clears the user store, closes the dialog (Rejected) and raises
// ExitRequested; without a receiver the application quits.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace korvane {

class CommitComboBox;
class CommitLineEdit;
class DocumentLauncher;
class TConvertForm;
class TKvKorvane;

class TSourceForm : public QDialog {
    Q_OBJECT
public:
    explicit TSourceForm(QWidget* parent = nullptr);
    ~TSourceForm() override;

    // ---- Operations ----
    // The operations raise ConversionError for a numeric field that holds no number; the
    // handlers below catch it and show it, which ends the action there.

    // Settings and data set into the controls.
    void FillControls();
    // Controls into the settings and data set, then the description file is written when
    // they changed something it holds, or when there is none yet.
    void ApplyControls();
    // Opens the data set and fits the view to it; false, after a beep and an error box,
    // when it cannot be opened. An empty data set is reported and still counts as open.
    bool OpenDataSource();
    // Makes name the current data file (top of the recent files) and adopts its
    // description when there is one.
    void SelectDataFile(const QString& name);
    // Loads the description beside the current data file; without one the "Format"
    // group turns white, the sign that the layout must be entered by hand.
    void AdoptDescription();
    // Writes the description of a WAV file from its header, beside it; a file that does
    // not read as a WAV file is left alone and its error shown in the status area.
    void ImportWaveFile(const std::string& file);
    // The description file of the current data file (its name with ".bdd").
    QString DescriptionNameFor() const;
    // An error box over the dialog.
    void ShowError(const QString& text);

    // ---- Event handlers (also what tests drive) ----
    void FormCreate();
    void FormShow();
    void FileViewActionExecute();
    void FileCancelActionExecute();
    void FileExitActionExecute();
    // Asks for a data file, then SelectDataFile.
    void FileOpenActionExecute();
    // Asks for the target name, then SaveDataFileAs.
    void FileSaveAsActionExecute();
    // Save As once the target is chosen: copies the data file and its description (asking
    // before replacing an existing file) and makes the copy current.
    void SaveDataFileAs(const QString& chosen);
    void SourceListBoxClick();
    void DataFileClick(int index);
    void DataFileExit();
    void BoardTypeClick();
    void TargetNumberExit();
    void HeaderExit();
    void TrailerExit();
    void EventHeaderExit();
    void EventTrailerExit();
    void ChannelsExit();
    void SignificantBitsExit();
    void SampleRateExit();
    void InputSpanExit();
    void DataUpdateRateChange();
    // Asks for a file, then SetSeeAlsoFile.
    void BrowseSeeAlsoButtonClick();
    // Puts the chosen file into "See Also File", relative to the description's folder.
    void SetSeeAlsoFile(const QString& chosen);
    void OpenSeeAlsoButtonClick();
    // Tools, Convert: asks for a text file, then ConvertTextFile.
    void ToolsConvertActionExecute();
    // Writes the numbers of the text file chosen as samples in the current data set's
    // format, into the same name with ".bin", in the conversion window (asking before
    // replacing an existing file). The outcome shows in the status area, a failure also
    // in an error box.
    void ConvertTextFile(const QString& chosen);
    // The conversion window, made on first use.
    TConvertForm* ConvertForm();
    // The document could not be opened: one retry with a plain text editor.
    void LauncherError(const QString& path);

    // The launcher used to open "See Also" files (not owned; nullptr: the desktop's).
    void SetLauncher(DocumentLauncher* launcher);

    // Escape and the window's close box cancel as the Cancel button does, so the previous
    // source is always reopened.
    void reject() override;

signals:
    // Exit was chosen; the user store is already cleared and the dialog closed.
    void ExitRequested();
    // The description could not be written ("cannot save PATH: read-only"); also shown
    // in the dialog's status area.
    void DescriptionNotSaved(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildDataSetPage();
    QWidget* BuildSourcesGroup();
    QWidget* BuildFormatGroup();
    QWidget* BuildScalingGroup();
    QWidget* BuildCommentsPage();
    void BuildMenu();
    void ConnectControls();

    // Runs a handler body; an error escaping it is shown as the application shows errors.
    void Guarded(const std::function<void()>& body);
    // The recent files of the DataFile list, and filling the list from the settings.
    void CopyRecentFilesBack();
    // Puts file at the top of the DataFile list and selects it; false when it already was
    // the first entry (or is empty).
    bool PutFirstInRecentFiles(const std::string& file);
    void FillRecentFiles();
    void SetFormatColor(bool adopted);
    void SetWindowCaptions();
    void SetChannelsLabel(std::int64_t channels);
    // Checks a whole-number field on leaving it: below minimum (or above maximum) the
    // field shows correction in its own notation, with a beep, and false is returned.
    bool CheckWholeNumber(CommitLineEdit* edit, std::int64_t minimum, std::int64_t maximum,
                          std::int64_t correction);
    void CheckNotNegative(CommitLineEdit* edit, const QString& correction);
    void OpenWithLauncher(const QString& path);
    // The data set opened, or the reason it did not; empty when it opened.
    QString ActivateDataSet();
    // Writes the description when the dialog changed it (or, with createMissing, when
    // there is none); a failure is reported, not raised.
    void SaveDescription(bool createMissing);
    // The control component that writes WAV descriptions, set up as the dialog's own, and
    // its end, which must not tell any viewer to quit.
    static std::unique_ptr<TKvKorvane> NewDescriptionWriter();
    void RetireDescriptionWriter();

    // State besides the controls.
    QString m_savedFileName;
    int m_savedSourceIndex = 0;
    int m_savedSource = 0;
    bool m_launchRetried = false;
    bool m_adopting = false;
    std::unique_ptr<DocumentLauncher> m_desktopLauncher;
    DocumentLauncher* m_launcher = nullptr;
    std::unique_ptr<TKvKorvane> m_korvane;
    TConvertForm* m_convertForm = nullptr;  // a child of the dialog

    // Actions.
    QAction* m_fileOpenAction = nullptr;
    QAction* m_fileSaveAsAction = nullptr;
    QAction* m_fileCancelAction = nullptr;
    QAction* m_fileViewAction = nullptr;
    QAction* m_fileExitAction = nullptr;
    QAction* m_toolsConvertAction = nullptr;

    // Page "Data Set".
    QTabWidget* m_pages = nullptr;
    QListWidget* m_sourceListBox = nullptr;
    QCheckBox* m_readOnlyCheckBox = nullptr;
    QTabWidget* m_filePages = nullptr;
    QWidget* m_windowsFilePage = nullptr;
    CommitComboBox* m_dataFile = nullptr;
    QToolButton* m_dataFileButton = nullptr;
    QComboBox* m_boardType = nullptr;
    CommitLineEdit* m_targetNumber = nullptr;
    QGroupBox* m_formatGroup = nullptr;
    CommitLineEdit* m_header = nullptr;
    CommitLineEdit* m_trailer = nullptr;
    QCheckBox* m_bigEndianCheckBox = nullptr;
    QCheckBox* m_complexCheckBox = nullptr;
    CommitLineEdit* m_eventHeader = nullptr;
    CommitLineEdit* m_channels = nullptr;
    QLabel* m_channelsLabel = nullptr;
    CommitLineEdit* m_devices = nullptr;
    CommitLineEdit* m_eventTrailer = nullptr;
    CommitLineEdit* m_significantBits = nullptr;
    QComboBox* m_dataPolarity = nullptr;
    QComboBox* m_dataType = nullptr;
    CommitLineEdit* m_sampleRate = nullptr;
    CommitLineEdit* m_inputSpan = nullptr;
    CommitLineEdit* m_units = nullptr;
    CommitLineEdit* m_dcOffsetEdit = nullptr;
    QCheckBox* m_enableScalingCheckBox = nullptr;
    QComboBox* m_dataUpdateRate = nullptr;
    QToolButton* m_binaryConversionButton = nullptr;

    // Page "Comments".
    QPlainTextEdit* m_comments = nullptr;
    CommitLineEdit* m_seeAlsoFile = nullptr;
    QPushButton* m_browseSeeAlsoButton = nullptr;
    QPushButton* m_openSeeAlsoButton = nullptr;

    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QStatusBar* m_statusArea = nullptr;
};

}  // namespace korvane

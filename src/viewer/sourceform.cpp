// The data source dialog's wiring: construction, signals to handlers, the status area
// for hints, errors, and Exit.
#include "viewer/sourceform.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMetaMethod>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <exception>
#include <string>
#include <vector>

#include "platform/userinterface.h"
#include "remote/kvkorvane.h"
#include "settings/dspboard.h"
#include "settings/globals.h"
#include "viewer/documentlauncher.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

TSourceForm::TSourceForm(QWidget* parent)
    : QDialog(parent),
      m_desktopLauncher(std::make_unique<DocumentLauncher>()),
      m_korvane(NewDescriptionWriter()) {
    // The dialog starts with the desktop launcher it owns. SetLauncher can replace it, but it
    // falls back to this one.
    m_launcher = m_desktopLauncher.get();
    setObjectName("SourceForm");
    // The order matters: ConnectControls and FormCreate dereference the widget and action pointers
    // that BuildLayout sets, and those start as null.
    BuildLayout();
    ConnectControls();
    FormCreate();
}

TSourceForm::~TSourceForm() {
    // The writer is retired in the destructor body, while m_korvane still holds it and before the
    // member is destroyed.
    RetireDescriptionWriter();
}

// Clearing first keeps the board names from doubling if this runs again. The names keep the order
// in which the DSP settings give them.
void TSourceForm::FormCreate() {
    std::vector<std::string> names;
    Globals::Instance().Dsp().FillBoardNames(names);
    m_boardType->clear();
    for (const std::string& name : names) {
        m_boardType->addItem(QString::fromStdString(name));
    }
}

void TSourceForm::ConnectControls() {
    connect(m_fileOpenAction, &QAction::triggered, this, &TSourceForm::FileOpenActionExecute);
    connect(m_toolsConvertAction, &QAction::triggered, this,
            &TSourceForm::ToolsConvertActionExecute);
    connect(m_fileSaveAsAction, &QAction::triggered, this, &TSourceForm::FileSaveAsActionExecute);
    connect(m_fileCancelAction, &QAction::triggered, this, &TSourceForm::FileCancelActionExecute);
    connect(m_fileViewAction, &QAction::triggered, this, &TSourceForm::FileViewActionExecute);
    connect(m_fileExitAction, &QAction::triggered, this, &TSourceForm::FileExitActionExecute);
    // The buttons trigger the actions instead of calling the handlers, so the button and the menu
    // item run one path.
    connect(m_cancelButton, &QPushButton::clicked, m_fileCancelAction, &QAction::trigger);
    connect(m_okButton, &QPushButton::clicked, m_fileViewAction, &QAction::trigger);

    connect(m_sourceListBox, &QListWidget::currentRowChanged, this,
            &TSourceForm::SourceListBoxClick);
    connect(m_dataFile, &QComboBox::activated, this, &TSourceForm::DataFileClick);
    connect(m_dataFile, &CommitComboBox::Committed, this, &TSourceForm::DataFileExit);
    connect(m_boardType, &QComboBox::activated, this, &TSourceForm::BoardTypeClick);
    connect(m_targetNumber, &CommitLineEdit::Committed, this, &TSourceForm::TargetNumberExit);

    connect(m_header, &CommitLineEdit::Committed, this, &TSourceForm::HeaderExit);
    connect(m_trailer, &CommitLineEdit::Committed, this, &TSourceForm::TrailerExit);
    connect(m_eventHeader, &CommitLineEdit::Committed, this, &TSourceForm::EventHeaderExit);
    connect(m_eventTrailer, &CommitLineEdit::Committed, this, &TSourceForm::EventTrailerExit);
    connect(m_channels, &CommitLineEdit::Committed, this, &TSourceForm::ChannelsExit);
    connect(m_significantBits, &CommitLineEdit::Committed, this, &TSourceForm::SignificantBitsExit);
    connect(m_sampleRate, &CommitLineEdit::Committed, this, &TSourceForm::SampleRateExit);
    connect(m_inputSpan, &CommitLineEdit::Committed, this, &TSourceForm::InputSpanExit);
    connect(m_dataUpdateRate, &QComboBox::activated, this, &TSourceForm::DataUpdateRateChange);

    connect(m_browseSeeAlsoButton, &QPushButton::clicked, this,
            &TSourceForm::BrowseSeeAlsoButtonClick);
    connect(m_openSeeAlsoButton, &QPushButton::clicked, this, &TSourceForm::OpenSeeAlsoButtonClick);
}

// Only exceptions derived from std::exception are caught. Their what() text becomes the box's
// message, and the rest of the body is skipped.
void TSourceForm::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        ShowErrorBox(this, QString::fromStdString(error.what()));
    }
}

void TSourceForm::ShowError(const QString& text) {
    // The box is parented to the active window, this modal dialog, and so centred on it.
    Ui().ShowMessage(text.toStdString(), "Error", MessageIcon::Error, MessageButtons::Ok);
}

void TSourceForm::FileExitActionExecute() {
    Guarded([this] {
        // Forget the description file, the history and the panel flags for the next start;
        // the shutdown that follows still writes the description file.
        Globals::Instance().ClearUserStore();
        // done ends the modal loop with Rejected before the signal goes out, so receivers find the
        // dialog already closed.
        done(Rejected);
        emit ExitRequested();
        // If nothing is connected to ExitRequested, the application quits by itself, so Exit still
        // works for a dialog with no receiver.
        if (!isSignalConnected(QMetaMethod::fromSignal(&TSourceForm::ExitRequested))) {
            QCoreApplication::quit();
        }
    });
}

void TSourceForm::SetLauncher(DocumentLauncher* launcher) {
    // Passing nullptr restores the owned desktop launcher, so m_launcher is never null once
    // constructed.
    m_launcher = launcher != nullptr ? launcher : m_desktopLauncher.get();
}

void TSourceForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show the program asked for runs FormShow, so restoring does not refill the
    // controls.
    if (!event->spontaneous()) {
        FormShow();
    }
}

bool TSourceForm::event(QEvent* event) {
    // A status tip from any action or widget in the dialog reaches it as this event. It is shown
    // in the dialog's own status area and consumed, and an empty tip clears the message.
    if (event->type() == QEvent::StatusTip) {
        m_statusArea->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

// Escape and the close box go through the same handler as the Cancel button and menu item.
void TSourceForm::reject() {
    FileCancelActionExecute();
}

}  // namespace korvane

// Remote control of the main window: the TCP server and the mail slot server start with
// the window, the Server page shows their log, and the requests both channels post are
// carried out here, on the user-interface thread.
#include <QCoreApplication>
#include <QLayout>
#include <QMetaObject>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <any>

#include "app/form1.h"
#include "datasource/dataset.h"
#include "remote/remotecommands.h"
#include "remote/remotecontrol.h"
#include "settings/globals.h"
#include "viewer/fftform.h"
#include "viewer/serverpage.h"
#include "viewer/sourceform.h"

namespace korvane {

void TForm1::StartRemoteControl() {
    QWidget* sheet = Sheet(kServerPage);
    m_serverPage = new ServerPage(sheet);
    sheet->layout()->setContentsMargins(0, 0, 0, 0);
    sheet->layout()->addWidget(m_serverPage);
    if (!m_options.remoteControl) {
        return;
    }
    m_remote = std::make_unique<RemoteControl>();
    m_remote->OnLogLine = [this](const std::string& line) {
        m_serverPage->AddLine(QString::fromStdString(line));
    };
    m_remote->OnPanelText = [this](const std::string& text) {
        m_serverPage->SetPanelText(QString::fromStdString(text));
    };
    m_remote->MessageCenter().OnMessage = [this](KvMessage& message) {
        MessageCenterMessage(message);
    };
    m_remote->MailSlot().OnMessage = [this](TKvMailSlot& /*sender*/, std::string_view message,
                                            const std::string& /*user*/,
                                            const std::string& /*computer*/,
                                            std::size_t /*length*/) { MailSlotMessage(message); };
    // Called on the server threads: only a queued call crosses over to this thread. It is
    // queued by name, so Qt alone makes and keeps it; the requests themselves wait in the
    // server's queue behind its own lock.
    m_remote->InstallWaker([this] {
        QMetaObject::invokeMethod(this, "DeliverRemoteMessages", Qt::QueuedConnection);
    });
    // Requests held while the dialog was open follow once it has closed and its caller has
    // finished with the data set it chose.
    connect(m_sourceForm, &QDialog::finished, this,
            [this] { QTimer::singleShot(0, this, &TForm1::DeliverRemoteMessages); });

    const Globals& settings = Globals::Instance();
    m_remote->StartTcpServer(m_options.tcpPort ? *m_options.tcpPort : TcpPortFromEnvironment(),
                             TcpListenFromEnvironment(settings.RemoteListen),
                             TcpAllowedPeersFromEnvironment(settings.RemoteAllowedPeers));
    m_remote->OpenMailSlotServer(settings.ServerSlotName);
}

void TForm1::StopRemoteControl() {
    if (m_remote) {
        // Both channels' threads are joined here, so no waker runs after this.
        m_remote->Stop();
        m_remote.reset();
    }
}

void TForm1::LogLine(const std::string& text) {
    if (m_remote) {
        m_remote->LogLine(text);
    }
}

void TForm1::LogIndented(const std::string& text) {
    if (m_remote) {
        m_remote->LogIndented(text);
    }
}

void TForm1::MailSlotMessage(std::string_view text) {
    if (!m_remote) {
        return;
    }
    m_remote->MailSlotMessage(text);
    SetRemoteControlCount(m_remote->RemoteControlCount());
}

void TForm1::DeliverRemoteMessages() {
    if (!m_remote) {
        return;
    }
    // What came in is logged and counted at once, whatever else is going on.
    m_remote->DeliverPending();
    m_remote->MailSlot().DeliverPending();
    SetRemoteControlCount(m_remote->RemoteControlCount());
    // ACK, unknown words and ignored slot messages ask for nothing: nothing to carry out,
    // and no reason to stop a plot.
    if (m_remote->MessageCenter().PendingCount() == 0) {
        return;
    }

    // The requests themselves wait for the source dialog, which would otherwise write what
    // it shows into the description of a recording a host has just put in its place.
    if (m_sourceForm != nullptr && m_sourceForm->isVisible()) {
        return;
    }
    // A running plot or search reads through a reader of its own: a request is carried out
    // at once, and the plot it starts (or the recording it shows) replaces the running one.
    m_remote->MessageCenter().DeliverPending();
}

void TForm1::MessageCenterMessage(KvMessage& message) {
    if (message.Msg != kRemoteRequestId || !Globals::Exists()) {
        return;
    }
    const uint32_t code = message.LParam;
    if (!Globals::Instance().RemoteControl) {
        // The path of a refused plot goes with the message.
        LogIndented(RemoteControl::DisabledRequestText(code));
        return;
    }
    // A host's request goes before a search of the person's: a continuity search stops
    // where it stands; a criteria search is dropped, as the host now decides what is shown.
    StopContinuitySearch();
    if (m_fftForm != nullptr) {
        m_fftForm->StopSearch();
    }
    switch (code) {
        case kRequestRefresh:
            RefreshButtonClick();
            break;
        case kRequestPlot:
            if (const auto* path = std::any_cast<std::string>(&message.Payload)) {
                RemotePlot(*path);
            }
            break;
        case kRequestQuit:
            HostQuit();
            break;
        default:
            break;
    }
}

void TForm1::RemotePlot(const std::string& path) {
    if (isMinimized() || isMaximized()) {
        showNormal();
    }
    Globals& settings = Globals::Instance();
    // What the person changed in the recording shown is kept before another may take its
    // place. A host's request never opens a box: what goes wrong is logged and hinted.
    if (!settings.SaveChangedDescription()) {
        NoteRemoteFailure(settings.DescriptionSaveError());
    }
    RefreshBatch batch(*this);
    // Read as the file's own description says, whatever kind is shown now; a file that
    // cannot be read leaves the recording shown as it is.
    std::string reason;
    if (!settings.ReplaceSource(path, Globals::DescriptionSourceKind(path), reason)) {
        NoteRemoteFailure("Can't open data source! " + reason);
        return;
    }
    // A plot still reading the recording that was shown is never drawn.
    DropPlot();
    // Marks set on the previous recording mean nothing on this one.
    ClearGraphAnnotations(true);
    ResetFrequencyView();
    m_annotations[kAmplitudeMarks].clear();
    m_annotations[kConstellationMarks].clear();
    FormPageControlChanging();
    m_pageControl->setCurrentIndex(std::clamp(settings.ActivePage, 0, kPageCount - 1));
    FillChannelList();
    UpdateScrollBarPage();
    DataSet* dataSet = settings.GetDataSet();
    m_scalingButton->setChecked(dataSet != nullptr && dataSet->GetScalingEnabled());
    FormPageControlChange();
    UpdateSamplesPanel();
    if (!reason.empty()) {
        NoteRemoteFailure("Can't open data source! " + reason);
    }
}

void TForm1::NoteRemoteFailure(const std::string& text) {
    LogIndented(text);
    ShowHint(text);
}

void TForm1::HostQuit() {
    // The host ends this viewer: no question, and a plot in progress stops. The window
    // closes and goes the normal way, so the settings are written.
    m_hostQuit = true;
    DropPlot();
    close();
    QCoreApplication::quit();
}

}  // namespace korvane

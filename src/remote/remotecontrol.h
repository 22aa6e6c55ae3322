#pragma once
// The viewer's remote control without its widgets: the Server page's log and counters,
// the TCP server and the mail slot server, and both channels' commands turned into
// requests on the message center. Everything here runs on the user-interface thread;
// only the TCP server's thread and the mail slot's reader run elsewhere, and they reach
// this object through its queue.

#include "remote/commandlog.h"
#include "remote/kvmailslot.h"
#include "remote/kvwincomponent.h"
#include "remote/kvwinmessagecenter.h"
#include "remote/remotecommands.h"
#include "remote/tcpcommandserver.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane {

class RemoteControl : public TKvWinComponent {
public:
    explicit RemoteControl(TcpServerLimits limits = {});
    ~RemoteControl() override;

    // The viewer's message center: requests arrive as id kRemoteRequestId.
    TKvWinMessageCenter& MessageCenter() { return m_center; }
    TKvMailSlot& MailSlot() { return m_mailSlot; }

    // The GUI's waker for this object, the message center and the mail slot: after it
    // fires, the GUI thread calls DeliverAll.
    void InstallWaker(const Waker& waker);
    std::size_t DeliverAll();

    // Start-up of the TCP channel, with its log lines. listen and allowedPeers are the
    // preferences' texts (TcpAccess, PeerFilter): by default loopback and this machine
    // only. False when the port cannot be opened or listen names no address; the viewer
    // then runs without the channel, and the log says why.
    bool StartTcpServer(uint16_t port = TcpPortFromEnvironment(), const std::string& listen = {},
                        const std::string& allowedPeers = {});
    void StopTcpServer();
    uint16_t TcpPort() const { return m_tcp.Port(); }
    TcpCommandServer& TcpServer() { return m_tcp; }

    // Serves the mail slot slotName and logs the outcome; an empty name opens nothing.
    bool OpenMailSlotServer(const std::string& slotName);
    void CloseMailSlotServer() { m_mailSlot.CloseServer(); }

    // Both channels, for the viewer's shutdown.
    void Stop();

    void LogLine(std::string_view text);
    void LogIndented(std::string_view text);
    const CommandLog& Log() const { return m_log; }
    // The Server page's status line: "Refreshed: N" once a refresh has come in.
    const std::string& ServerPanelText() const { return m_panelText; }

    int32_t RemoteControlCount() const { return m_remoteControlCount; }
    int32_t RefreshCount() const { return m_refreshCount; }
    // Once a command has come in, a close by the user needs confirmation.
    bool IsUnderRemoteControl() const { return m_remoteControlCount != 0; }

    // Carries out a command of the table: counts, logs and posts its request. The reply
    // to a TCP client is the server's own business.
    void RunRemoteCommand(int code, const std::string& argument);
    // A command line and argument line received over TCP, recognised or not.
    void TcpCommandReceived(const std::string& command, const std::string& argument);
    // The data of a mail slot message: "COMMAND" or "COMMAND argument".
    void MailSlotMessage(std::string_view text);

    // Called with each line added to the log (the oldest beyond the limit is gone).
    std::function<void(const std::string& line)> OnLogLine;
    // Called when the Server page's status line changes.
    std::function<void(const std::string& text)> OnPanelText;

    // What the log shows for a request that arrives while remote control is not allowed.
    static std::string DisabledRequestText(uint32_t code);

    static constexpr const char* kPanelPrefix = "Refreshed: ";

protected:
    void WindowProc(KvMessage& message) override;

private:
    void LineAdded();

    CommandLog m_log;
    std::string m_panelText;
    int32_t m_remoteControlCount = 0;
    int32_t m_refreshCount = 0;
    TKvWinMessageCenter m_center;
    TKvMailSlot m_mailSlot{"Korvane"};
    // Last, so that it stops first: its thread posts to this object.
    TcpCommandServer m_tcp;
};

}  // namespace korvane

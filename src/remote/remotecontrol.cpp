/*
 * Connects the TCP server and the mail slot to the viewer's message center. The TCP server's
 * callbacks only post TcpCommand or TcpRefusal payloads to this component's own queue; the mail
 * slot raises OnMessage when its queue is delivered. Both paths end in RunRemoteCommand on the
 * owner thread, which logs, counts and posts a kRemoteRequestId request to m_center. DeliverAll
 * drains the three queues in an order that lets those requests be delivered in the same call.
 */
#include "remote/remotecontrol.h"

#include <utility>
#include <vector>

#include "settings/pathtext.h"

namespace korvane {

namespace {
// The TCP server's hand-overs to the user-interface thread: a command, and a peer that
// was turned away.
constexpr uint32_t kTcpCommandNumber = 0x401;
constexpr uint32_t kTcpRefusalNumber = 0x402;

struct TcpCommand {
    std::string Command;
    std::string Argument;
};

struct TcpRefusal {
    std::string Peer;
    std::size_t NotLogged = 0;
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return joined;
}
}  // namespace

RemoteControl::RemoteControl(TcpServerLimits limits)
    : m_tcp(
          [this](std::string command, std::string argument) {
              // Command and argument are moved into the payload, which the owner thread reads in
              // WindowProc.
              return PostMessage(kTcpCommandNumber, 0, 0,
                                 TcpCommand{std::move(command), std::move(argument)});
          },
          limits,
          [this](const std::string& peer, std::size_t notLogged) {
              PostMessage(kTcpRefusalNumber, 0, 0, TcpRefusal{peer, notLogged});
          }) {
    // Only the message text is used; user, computer and length are ignored.
    m_mailSlot.OnMessage = [this](TKvMailSlot& /*sender*/, std::string_view message,
                                  const std::string& /*user*/, const std::string& /*computer*/,
                                  std::size_t /*length*/) { MailSlotMessage(message); };
}

RemoteControl::~RemoteControl() {
    // Stop comes first, so the servers stop posting before Close drops whatever is still queued.
    Stop();
    Close();
}

void RemoteControl::InstallWaker(const Waker& waker) {
    // One waker serves all three queues, so a post to any of them wakes the owner, which then
    // calls DeliverAll.
    SetWaker(waker);
    m_center.SetWaker(waker);
    m_mailSlot.SetWaker(waker);
}

std::size_t RemoteControl::DeliverAll() {
    std::size_t delivered = DeliverPending();
    delivered += m_mailSlot.DeliverPending();
    // Last: the two above post their requests here.
    delivered += m_center.DeliverPending();
    return delivered;
}

bool RemoteControl::StartTcpServer(uint16_t port, const std::string& listen,
                                   const std::string& allowedPeers) {
    LogLine("TCP/IP server open");
    std::vector<std::string> rejected;
    // Bad entries are collected in rejected rather than failing the start.
    TcpAccess access{listen, PeerFilter::Parse(allowedPeers, &rejected)};
    for (const std::string& entry : rejected) {
        // Left out, so fewer peers get in, never more.
        LogIndented("Remote Allowed Peers: '" + entry + "' is no address or network; left out");
    }
    const bool started = m_tcp.Start(port, access);
    LogIndented(started ? " Ok.  TCP/IP server active" : " Failed.  TCP/IP server inactive!");
    if (!started) {
        LogIndented(m_tcp.LastError());
    } else if (!TrimBlanks(listen).empty()) {
        // Reachable beyond this machine: the log says from where.
        LogIndented(
            "Listening on " + Joined(m_tcp.ListeningAddresses()) + " port " +
            std::to_string(m_tcp.Port()) + "; allowed peers: " +
            (access.Peers.Empty() ? std::string("this machine only") : access.Peers.Text()));
    }
    return started;
}

void RemoteControl::StopTcpServer() {
    m_tcp.Stop();
}

bool RemoteControl::OpenMailSlotServer(const std::string& slotName) {
    // An empty name is refused without a log line.
    if (slotName.empty()) {
        return false;
    }
    m_mailSlot.SetSlotName(slotName);
    const bool opened = m_mailSlot.OpenServer();
    LogLine("Mail slot server " + slotName + (opened ? " opened ok" : " open failure"));
    return opened;
}

void RemoteControl::Stop() {
    m_tcp.Stop();
    m_mailSlot.CloseServer();
}

void RemoteControl::LogLine(std::string_view text) {
    m_log.LogLine(text);
    LineAdded();
}

void RemoteControl::LogIndented(std::string_view text) {
    m_log.LogIndented(text);
    LineAdded();
}

void RemoteControl::LineAdded() {
    if (OnLogLine) {
        // Lines().back() is the line that m_log has just added.
        OnLogLine(m_log.Lines().back());
    }
}

void RemoteControl::RunRemoteCommand(int code, const std::string& argument) {
    switch (code) {
        case kCommandRefresh:
            ++m_refreshCount;
            // A third refresh, for example, shows kPanelPrefix followed by "3".
            m_panelText = kPanelPrefix + std::to_string(m_refreshCount);
            if (OnPanelText) {
                OnPanelText(m_panelText);
            }
            // The request code travels in lparam and the marker kRefreshRequestParam in wparam,
            // the layout remotecommands.h gives.
            m_center.Post(kRemoteRequestId, kRefreshRequestParam, kRequestRefresh);
            break;
        case kCommandPlot:
            LogIndented("Plotting data set");
            // The path travels as its own copy, owned by the message until the receiver
            // takes it; a message that is never delivered frees it.
            m_center.Post(kRemoteRequestId, 0, kRequestPlot, std::string(argument));
            break;
        case kCommandAck:
            // ACK only writes a log line; no request is posted.
            LogIndented("Sending Acknowledgment");
            break;
        case kCommandQuit:
            LogIndented("Terminating Korvane");
            m_center.Post(kRemoteRequestId, 0, kRequestQuit);
            break;
        default:
            break;
    }
}

void RemoteControl::TcpCommandReceived(const std::string& command, const std::string& argument) {
    LogLine(command + "(" + argument + ")");
    ++m_remoteControlCount;
    // A TCP command is logged and counted even when its word is unknown; RunRemoteCommand then
    // ignores it.
    RunRemoteCommand(FindRemoteCommand(command), argument);
}

void RemoteControl::MailSlotMessage(std::string_view text) {
    std::string_view command = text;
    std::string_view argument;
    // Splits at the first blank only: "PLOT a b.dat" gives command "PLOT" and argument "a b.dat",
    // and a text without a blank is all command with an empty argument.
    const std::size_t blank = text.find(' ');
    if (blank != std::string_view::npos) {
        command = text.substr(0, blank);
        argument = text.substr(blank + 1);
    }
    const int code = FindRemoteCommand(command);
    // Strangers' datagrams are not worth a log line.
    if (code == kCommandUnknown) {
        return;
    }
    std::string line(command);
    line += "(";
    line += argument;
    line += ")";
    LogLine(line);
    ++m_remoteControlCount;
    RunRemoteCommand(code, std::string(argument));
}

// Gives a fixed label for each request code; any code other than the three gets "Unknown:
// Ignored".
std::string RemoteControl::DisabledRequestText(uint32_t code) {
    switch (code) {
        case kRequestRefresh:
            return "Refresh: Disabled";
        case kRequestPlot:
            return "Replot: Disabled";
        case kRequestQuit:
            return "Terminate: Disabled";
        default:
            return "Unknown: Ignored";
    }
}

// Messages with any other number are ignored.
void RemoteControl::WindowProc(KvMessage& message) {
    if (message.Msg == kTcpCommandNumber) {
        // The pointer form of any_cast returns null for a payload of another type, so such a
        // message is skipped instead of throwing.
        if (auto* command = std::any_cast<TcpCommand>(&message.Payload)) {
            TcpCommandReceived(command->Command, command->Argument);
        }
    } else if (message.Msg == kTcpRefusalNumber) {
        if (auto* refusal = std::any_cast<TcpRefusal>(&message.Payload)) {
            std::string line = "Refused connection from " + refusal->Peer;
            if (refusal->NotLogged != 0) {
                line += " (and " + std::to_string(refusal->NotLogged) + " more, not logged)";
            }
            LogLine(line);
        }
    }
}

}  // namespace korvane

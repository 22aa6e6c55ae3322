#include "remote/remotecontrol.h"

#include <utility>

namespace korvane {

namespace {
// The TCP server's hand-over to the user-interface thread.
constexpr uint32_t kTcpCommandNumber = 0x401;

struct TcpCommand {
    std::string Command;
    std::string Argument;
};
}  // namespace

RemoteControl::RemoteControl(TcpServerLimits limits)
    : m_tcp(
          [this](std::string command, std::string argument) {
              return PostMessage(kTcpCommandNumber, 0, 0,
                                 TcpCommand{std::move(command), std::move(argument)});
          },
          limits) {
    m_mailSlot.OnMessage = [this](TKvMailSlot& /*sender*/, std::string_view message,
                                  const std::string& /*user*/, const std::string& /*computer*/,
                                  std::size_t /*length*/) { MailSlotMessage(message); };
}

RemoteControl::~RemoteControl() {
    Stop();
    Close();
}

void RemoteControl::InstallWaker(const Waker& waker) {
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

bool RemoteControl::StartTcpServer(uint16_t port) {
    LogLine("TCP/IP server open");
    const bool started = m_tcp.Start(port);
    LogIndented(started ? " Ok.  TCP/IP server active" : " Failed.  TCP/IP server inactive!");
    return started;
}

void RemoteControl::StopTcpServer() {
    m_tcp.Stop();
}

bool RemoteControl::OpenMailSlotServer(const std::string& slotName) {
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
        OnLogLine(m_log.Lines().back());
    }
}

void RemoteControl::RunRemoteCommand(int code, const std::string& argument) {
    switch (code) {
        case kCommandRefresh:
            ++m_refreshCount;
            m_panelText = kPanelPrefix + std::to_string(m_refreshCount);
            if (OnPanelText) {
                OnPanelText(m_panelText);
            }
            m_center.Post(kRemoteRequestId, kRefreshRequestParam, kRequestRefresh);
            break;
        case kCommandPlot:
            LogIndented("Plotting data set");
            // The path travels as its own copy, owned by the message until the receiver
            // takes it; a message that is never delivered frees it.
            m_center.Post(kRemoteRequestId, 0, kRequestPlot, std::string(argument));
            break;
        case kCommandAck:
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
    RunRemoteCommand(FindRemoteCommand(command), argument);
}

void RemoteControl::MailSlotMessage(std::string_view text) {
    std::string_view command = text;
    std::string_view argument;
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

void RemoteControl::WindowProc(KvMessage& message) {
    if (message.Msg != kTcpCommandNumber) {
        return;
    }
    if (auto* command = std::any_cast<TcpCommand>(&message.Payload)) {
        TcpCommandReceived(command->Command, command->Argument);
    }
}

}  // namespace korvane

#pragma once
// A named local message slot: as server it owns the name, reads messages on its own
// thread and raises OnMessage for each on the owner's thread; as client it drops
// messages into another process's slot. Each message carries a small text header naming
// the sender's computer and user and the time it was sent.

#include "platform/localdatagram.h"
#include "remote/kvwincomponent.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace korvane {

class TKvMailSlot : public TKvWinComponent {
public:
    using MessageHandler = std::function<void(TKvMailSlot& sender, std::string_view message,
                                              const std::string& userName,
                                              const std::string& computerName, std::size_t length)>;

    // The largest message, header included; the reader's buffer has this size.
    static constexpr std::size_t kMaxMessageSize = 65535;
    static constexpr int kReadTimeoutMs = 300;
    // The number under which the reader hands a message to the owner's thread.
    static constexpr uint32_t kSlotMessageNumber = 2592;

    explicit TKvMailSlot(std::string slotName = {});
    ~TKvMailSlot() override;

    const std::string& SlotName() const { return m_slotName; }
    // Takes effect at the next OpenServer.
    void SetSlotName(std::string name) { m_slotName = std::move(name); }
    // This machine's and this user's names as sent in the header; empty when 16
    // characters or longer, which keeps every header within the 100 bytes read back.
    const std::string& ComputerName() const { return m_computerName; }
    const std::string& UserName() const { return m_userName; }

    // Owns SlotName and starts reading. False when this component already serves, when
    // another server owns the name, or when the slot cannot be created.
    bool OpenServer();
    // Stops and waits for the reader, removes the slot and gives up the name.
    bool CloseServer();
    bool IsServerOpen() const { return m_server.IsOpen(); }

    // Opens the slot name for writing, only when a server owns it.
    bool OpenClient(const std::string& name);
    // Opens the slot name on computer without asking whether a server owns it. Only this
    // machine is reachable: computer must be "." or this machine's name.
    bool OpenClient(const std::string& computer, const std::string& name);
    bool CloseClient();
    bool IsClientOpen() const { return m_client.IsOpen(); }

    // Sends header + data as one message. False without an open client, when the whole
    // message would exceed kMaxMessageSize, or when the send fails.
    bool Write(const void* data, std::size_t length);
    bool Write(std::string_view data) { return Write(data.data(), data.size()); }

    // Reads one whole message (header included) from the server slot, waiting at most
    // kReadTimeoutMs. length is in: buffer size, out: bytes read.
    bool Read(void* buffer, std::size_t& length);

    // header + data.
    std::string AddHeader(std::string_view data) const;
    // Splits "computer;user;time;" off the message's first 100 bytes. Returns a pointer
    // to the data inside buffer with length reduced, or nullptr when a ";" is missing.
    static const char* RemoveHeader(const char* buffer, std::size_t& length, std::string& computer,
                                    std::string& user, std::string& time);

    // The time stamp of the header: local time as days since 30 December 1899.
    static std::string TimeStampText(std::chrono::system_clock::time_point when);

    MessageHandler OnMessage;

protected:
    void WindowProc(KvMessage& message) override;

private:
    struct SlotPaths {
        std::string Socket;
        std::string Lock;
    };
    static bool PathsOf(const std::string& name, SlotPaths& paths);
    void ReaderLoop();

    std::string m_slotName;
    std::string m_computerName;
    std::string m_userName;
    ExclusiveFileLock m_guard;
    LocalDatagramSocket m_server;
    LocalDatagramSocket m_client;
    WakeEvent m_wake;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};

}  // namespace korvane

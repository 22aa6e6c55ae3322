#include "remote/kvmailslot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/systemnames.h"

namespace korvane {

namespace {
// The original names came through 16-byte buffers; longer names were left out, and the
// header reader relies on that to find the header within its first 100 bytes.
constexpr std::size_t kNameBuffer = 16;
constexpr std::size_t kHeaderScan = 100;

std::string ShortNameOrEmpty(std::string name) {
    return name.size() < kNameBuffer ? name : std::string();
}

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool IsThisMachine(const std::string& computer, const std::string& ownName) {
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    if (computer == ".") {
        return true;
    }
    const std::string host = HostName();
    return (!host.empty() && same(computer, host)) || (!ownName.empty() && same(computer, ownName));
}

struct SlotMessage {
    std::string Data;
    std::string User;
    std::string Computer;
};
}  // namespace

TKvMailSlot::TKvMailSlot(std::string slotName)
    : m_slotName(std::move(slotName)),
      m_computerName(ShortNameOrEmpty(HostName())),
      m_userName(ShortNameOrEmpty(LoginName())) {}

TKvMailSlot::~TKvMailSlot() {
    CloseServer();
    CloseClient();
    Close();
}

bool TKvMailSlot::PathsOf(const std::string& name, SlotPaths& paths) {
    // The name becomes a file name: nothing in it may lead out of the private folder.
    if (!IsValidLocalName(name)) {
        return false;
    }
    const std::string folder = PrivateSocketFolder();
    if (folder.empty()) {
        return false;
    }
    paths.Socket = folder + "/" + name + ".slot";
    paths.Lock = folder + "/" + name + ".lock";
    return true;
}

bool TKvMailSlot::OpenServer() {
    if (m_server.IsOpen()) {
        return false;
    }
    SlotPaths paths;
    if (!PathsOf(m_slotName, paths) || !m_guard.TryLock(paths.Lock)) {
        return false;
    }
    // Holding the lock makes the name ours, so a socket file left by a crashed server
    // can be replaced.
    if (!m_server.Bind(paths.Socket)) {
        m_guard.Unlock();
        return false;
    }
    if (m_reader.joinable()) {
        m_reader.join();
    }
    m_stop = false;
    m_wake.Clear();
    m_reader = std::thread([this] { ReaderLoop(); });
    return true;
}

bool TKvMailSlot::CloseServer() {
    if (m_reader.joinable()) {
        m_stop = true;
        m_wake.Signal();
        // The reader may be waiting for this very thread to take its message.
        RefuseCrossThreadSends(true);
        m_reader.join();
        RefuseCrossThreadSends(false);
        m_wake.Clear();
    }
    // The socket file goes before the name is given up, so the next owner starts clean.
    m_server.Close();
    m_guard.Unlock();
    return true;
}

bool TKvMailSlot::OpenClient(const std::string& name) {
    SlotPaths paths;
    if (!PathsOf(name, paths) || !ExclusiveFileLock::IsHeld(paths.Lock)) {
        return false;
    }
    return m_client.Connect(paths.Socket);
}

bool TKvMailSlot::OpenClient(const std::string& computer, const std::string& name) {
    SlotPaths paths;
    if (!IsThisMachine(computer, m_computerName) || !PathsOf(name, paths)) {
        return false;
    }
    return m_client.Connect(paths.Socket);
}

bool TKvMailSlot::CloseClient() {
    m_client.Close();
    return true;
}

bool TKvMailSlot::Write(const void* data, std::size_t length) {
    if (!m_client.IsOpen()) {
        return false;
    }
    const std::string message = AddHeader(std::string_view(static_cast<const char*>(data), length));
    // The reader's buffer holds no more; a longer message would only be discarded.
    if (message.size() > kMaxMessageSize) {
        return false;
    }
    return m_client.Send(message.data(), message.size());
}

bool TKvMailSlot::Read(void* buffer, std::size_t& length) {
    return m_server.Receive(buffer, length, kReadTimeoutMs) ==
           LocalDatagramSocket::ReceiveResult::Message;
}

std::string TKvMailSlot::AddHeader(std::string_view data) const {
    std::string message = m_computerName + ";" + m_userName + ";" +
                          TimeStampText(std::chrono::system_clock::now()) + ";";
    message.append(data);
    return message;
}

const char* TKvMailSlot::RemoveHeader(const char* buffer, std::size_t& length,
                                      std::string& computer, std::string& user, std::string& time) {
    const std::string_view head(buffer, std::min(length, kHeaderScan));
    const std::size_t first = head.find(';');
    if (first == std::string_view::npos) {
        return nullptr;
    }
    const std::size_t second = head.find(';', first + 1);
    if (second == std::string_view::npos) {
        return nullptr;
    }
    const std::size_t third = head.find(';', second + 1);
    if (third == std::string_view::npos) {
        return nullptr;
    }
    computer.assign(head.substr(0, first));
    user.assign(head.substr(first + 1, second - first - 1));
    time.assign(head.substr(second + 1, third - second - 1));
    const std::size_t headerLength = third + 1;
    length -= headerLength;
    return buffer + headerLength;
}

std::string TKvMailSlot::TimeStampText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    const std::time_t seconds = duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto millis = duration_cast<milliseconds>(sinceEpoch).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    const long long days = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) -
                           DaysFromCivil(1899, 12, 30);
    const double dayFraction =
        (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + millis / 1000.0) / 86400.0;
    // The float text of the description files with 15 significant digits, as peers on
    // the original platform write it; a day count never needs the exponent form.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(days) + dayFraction);
    return text;
}

void TKvMailSlot::ReaderLoop() {
    std::vector<char> buffer(kMaxMessageSize);
    while (!m_stop) {
        std::size_t size = buffer.size();
        const auto result = m_server.Receive(buffer.data(), size, kReadTimeoutMs, m_wake.Fd());
        if (result == LocalDatagramSocket::ReceiveResult::Woken) {
            break;
        }
        if (result == LocalDatagramSocket::ReceiveResult::Failed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadTimeoutMs));
            continue;
        }
        if (result != LocalDatagramSocket::ReceiveResult::Message || size == 0) {
            continue;
        }
        SlotMessage message;
        std::size_t length = size;
        std::string time;
        const char* data =
            RemoveHeader(buffer.data(), length, message.Computer, message.User, time);
        if (data == nullptr) {
            continue;
        }
        message.Data.assign(data, length);
        // Waits until the owner's thread has handled it, so messages keep their order and
        // a slow viewer slows the senders rather than piling them up.
        SendMessage(kSlotMessageNumber, 0, 0, std::move(message));
    }
}

void TKvMailSlot::WindowProc(KvMessage& message) {
    if (message.Msg != kSlotMessageNumber || !OnMessage) {
        return;
    }
    if (auto* slot = std::any_cast<SlotMessage>(&message.Payload)) {
        OnMessage(*this, slot->Data, slot->User, slot->Computer, slot->Data.size());
    }
}

}  // namespace korvane

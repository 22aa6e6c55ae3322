// Local slot messages as a stranger may write them: the header split and the command
// split, down to the log and the posted requests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/kvmailslot.h"
#include "remote/remotecontrol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static korvane::RemoteControl remote;
    const std::string message(reinterpret_cast<const char*>(data), size);

    std::size_t length = message.size();
    std::string computer, user, time;
    const char* body =
        korvane::TKvMailSlot::RemoveHeader(message.data(), length, computer, user, time);
    if (body != nullptr) {
        if (body < message.data() || body + length != message.data() + message.size()) {
            std::abort();
        }
        remote.MailSlotMessage(std::string_view(body, length));
        remote.DeliverAll();
        if (remote.Log().Lines().size() > korvane::CommandLog::kMaxLines) {
            std::abort();
        }
    }

    return 0;
}

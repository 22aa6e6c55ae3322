// Local slot messages as a stranger may write them: the header split, the command split
// and the value texts of the description files.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/kvmailslot.h"
#include "remote/profiletext.h"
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

    int32_t number = 0;
    korvane::ParseProfileInt(message, number);
    double value = 0;
    if (korvane::ParseProfileFloat(message, value)) {
        // A float written with 15 digits reads back as the same float.
        const float single = static_cast<float>(value);
        double back = 0;
        if (std::isfinite(single) &&
            (!korvane::ParseProfileFloat(korvane::FormatProfileFloat(single), back) ||
             static_cast<float>(back) != single)) {
            std::abort();
        }
    }
    return 0;
}

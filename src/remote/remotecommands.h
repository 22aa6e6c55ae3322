#pragma once
// The command words both remote channels understand, and the requests they post to the
// viewer's message center. The codes are the positions in the table; peers rely on them.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane {

enum RemoteCommandCode : int {
    kCommandRefresh = 0,
    kCommandPlot = 1,
    kCommandAck = 2,
    kCommandQuit = 3,
    kCommandUnknown = -1,
};

inline constexpr std::array<std::string_view, 4> kRemoteCommands = {"REFRESH", "PLOT", "ACK",
                                                                    "QUIT"};

// The command's code, matched without regard to letter case, or kCommandUnknown.
int FindRemoteCommand(std::string_view word);

// The message center id of every remote request; lparam is the request code.
inline constexpr uint32_t kRemoteRequestId = 23130;  // 0x5A5A

enum RemoteRequestCode : uint32_t {
    kRequestRefresh = 0,  // wparam kRefreshRequestParam
    kRequestPlot = 1,     // payload: the path as std::string, owned by the receiver
    kRequestQuit = 2,     // wparam 0
};
inline constexpr uint32_t kRefreshRequestParam = 0xA5A5;

}  // namespace korvane

/*
 * Reads the host name and the effective user's login name from the system, giving an empty string
 * when the call fails.
 */
#include "platform/systemnames.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace korvane {

std::string HostName() {
    char name[256] = {};
    // Passing one byte less than the buffer leaves its last zero byte in place, so the text stays
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string LoginName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_name == nullptr) {
        return {};
    }
    return result->pw_name;
}

}  // namespace korvane

/*
 * Looks up a command word in kRemoteCommands by a linear scan with ASCII-only case folding, and
 * returns the index of the first match as the command code.
 */
#include "remote/remotecommands.h"

#include <cstddef>

namespace korvane {

namespace {
char AsciiUpper(char c) {
    // Only ASCII letters are folded, independently of the locale; other bytes compare as they are.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The length check comes first, so "PLOTS" does not match "PLOT".
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}
}  // namespace

int FindRemoteCommand(std::string_view word) {
    for (std::size_t i = 0; i < kRemoteCommands.size(); ++i) {
        if (EqualsIgnoringCase(word, kRemoteCommands[i])) {
            return static_cast<int>(i);
        }
    }
    return kCommandUnknown;
}

}  // namespace korvane

#pragma once
// The remote command log shown on the Server page: plain lines for commands and server
// events, indented lines for what was done about them; only the latest lines are kept.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace korvane {

class CommandLog {
public:
    static constexpr std::size_t kMaxLines = 100;

    void LogLine(std::string_view text);
    // The text behind four blanks.
    void LogIndented(std::string_view text);

    const std::deque<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

private:
    std::deque<std::string> m_lines;
};

}  // namespace korvane

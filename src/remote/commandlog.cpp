/*
 * Appends lines to a deque and drops the oldest ones, so at most kMaxLines remain.
 */
#include "remote/commandlog.h"

namespace korvane {

void CommandLog::LogLine(std::string_view text) {
    m_lines.emplace_back(text);
    while (m_lines.size() > kMaxLines) {
        m_lines.pop_front();
    }
}

void CommandLog::LogIndented(std::string_view text) {
    std::string line = "    ";
    line += text;
    LogLine(line);
}

}  // namespace korvane

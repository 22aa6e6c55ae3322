#include "viewmodel/numbertext.h"

#include <charconv>
#include <cmath>

namespace korvane {

std::string FormatNumber(double value, char conversion, int precision, bool showSign, int width) {
    char buffer[400];
    char* begin = buffer + 1;
    std::chars_format format = std::chars_format::general;
    if (conversion == 'e') {
        format = std::chars_format::scientific;
    } else if (conversion == 'f') {
        format = std::chars_format::fixed;
    }
    const auto result = std::to_chars(begin, buffer + sizeof buffer, value, format, precision);
    std::string text(begin, result.ptr);
    if (std::isnan(value)) {
        text = std::signbit(value) ? "-nan" : "nan";
    }
    if (showSign && !text.empty() && text.front() != '-') {
        text.insert(text.begin(), '+');
    }
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

}  // namespace korvane

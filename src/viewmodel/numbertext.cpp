/*
 * Writes doubles with std::to_chars, which ignores the locale, into texts shaped like the printf
 * conversions the views use. FormatNumber maps the conversion letter to a chars_format and then
 * applies printf's sign and width rules by hand. FormatShortExponent trims a four-digit scientific
 * form into an engineering entry.
 */
#include "viewmodel/numbertext.h"

#include <charconv>
#include <cmath>
#include <string>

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
    // NaN is written as nan or -nan by its sign bit alone, whatever to_chars produced.
    if (std::isnan(value)) {
        text = std::signbit(value) ? "-nan" : "nan";
    }
    // An empty text gets no sign; negative values and -nan already carry one.
    if (showSign && !text.empty() && text.front() != '-') {
        text.insert(text.begin(), '+');
    }
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

std::string FormatShortExponent(double value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "NaN" : (value < 0 ? "-INF" : "INF");
    }
    if (value == 0) {
        return "0E0";
    }
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 3);
    const std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        // E.g. 1.2500e-02 keeps the mantissa 1.25 after the zeros go, and 5.000e+00 becomes 5 once
        // the bare point goes too.
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    // stoi drops the plus sign and leading zeros of the exponent, so "e-02" gives -2 and the
    // result reads 1.25E-2.
    const int exponent = std::stoi(text.substr(e + 1));
    return mantissa + "E" + std::to_string(exponent);
}

}  // namespace korvane

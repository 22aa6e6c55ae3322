/*
 * Converts between doubles or int32 values and the text forms stored in description files.
 * Formatting goes through printf's %.15g and then rewrites the exponent. Parsing trims blanks and
 * requires std::from_chars to consume the whole remaining text, so trailing characters make the
 * parse fail instead of being ignored.
 */
#include "remote/profiletext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace korvane {

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string FormatProfileFloat(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    char text[40];
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3".
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string result = text;
    const std::size_t e = result.find('e');
    if (e == std::string::npos) {
        return result;
    }
    // "1e-05" -> "1E-5", "1.5e+20" -> "1.5E20".
    std::string exponent = result.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        sign = exponent[0] == '-' ? "-" : "";
        exponent.erase(0, 1);
    }
    // Leading zeros of the exponent are dropped; an exponent made only of zeros becomes "0".
    const std::size_t digits = exponent.find_first_not_of('0');
    exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
    return result.substr(0, e) + "E" + sign + exponent;
}

bool ParseProfileInt(std::string_view text, int32_t& value) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size check keeps a bare "0x" decimal; from_chars then stops at 'x' and the parse fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    if (base == 16) {
        // Hexadecimal names the 32 bits ("0xFFFFFFFF" is -1).
        if (magnitude > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
        const auto bits = static_cast<uint32_t>(magnitude);
        // Negation works on the 32 bits: "-0x1" gives 0xFFFFFFFF, which is -1, and "0x80000000"
        // gives INT32_MIN.
        value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    const int64_t signedValue =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // The 2^32 bound keeps the negation and the cast within int64 range before the int32 range
    // check: "-2147483648" passes, while "2147483648" fails.
    if (magnitude > (uint64_t{1} << 32) || signedValue < std::numeric_limits<int32_t>::min() ||
        signedValue > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(signedValue);
    return true;
}

bool ParseProfileFloat(std::string_view text, double& value) {
    text = TrimBlanks(text);
    // from_chars does not accept a leading '+'. It does read "INF", "-INF" and "NAN" regardless of
    // case, so FormatProfileFloat's output parses back.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace korvane

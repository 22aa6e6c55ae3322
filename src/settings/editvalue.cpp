/*
 * Parses and formats the integers and floats of the numeric edit boxes. Both parsers strip blanks
 * and take one sign; ParseEditValue also takes a base prefix. Only the digits then go to
 * std::from_chars, so it cannot accept a second sign or words such as inf, and a failure raises
 * ConversionError quoting the original text. ShowEditValue picks the base from the edit's current
 * text, and the double overloads go through TruncateToInt64, so out-of-range values saturate
 * instead of overflowing the cast.
 */
#include "settings/editvalue.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "settings/pathtext.h"

namespace korvane {

namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The digits of magnitude in base, lower case, after an optional "-" and prefix.
std::string Format(std::int64_t value, int base, std::string_view prefix) {
    const bool negative = value < 0;
    // The magnitude of INT64_MIN does not fit int64; unsigned arithmetic gives it.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // 72 bytes exceed the 64 digits of the largest magnitude even in base 2, so to_chars cannot
    // run out of room and result.ptr always marks the end of the digits.
    char digits[72];
    const auto result = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    std::string text = negative ? "-" : "";
    text += prefix;
    text.append(digits, result.ptr);
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::int64_t ParseEditValue(std::string_view text) {
    const auto fail = [text]() -> std::int64_t {
        // The lambda is typed as returning int64 only so that return fail(); fits each exit; it
        // always throws.
        throw ConversionError(Quoted(text) + " is not a valid integer value");
    };
    std::string_view rest = text;
    // Only leading blanks are skipped here, so a trailing blank stays in rest and fails the end
    // check below.
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (!rest.empty() && rest.front() == '$') {
        base = 16;
        rest.remove_prefix(1);
    } else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.remove_prefix(2);
    } else if (rest.size() > 1 && rest[0] == '0') {
        base = 8;
        rest.remove_prefix(1);
    }
    // from_chars would take a sign of its own; only digits may follow here.
    if (rest.empty() || rest.front() == '-' || rest.front() == '+') {
        return fail();
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
    if (error != std::errc() || end != rest.data() + rest.size()) {
        return fail();
    }
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
    // The negative range holds one more value: "-9223372036854775808" passes with magnitude 2^63,
    // and 0 - magnitude turns it back into INT64_MIN.
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) {
        return fail();
    }
    return negative ? static_cast<std::int64_t>(0 - magnitude)
                    : static_cast<std::int64_t>(magnitude);
}

double ParseFloatEditValue(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && IsBlank(rest.back())) {
        rest.remove_suffix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and a second sign; a number starts with a
    // digit or a point.
    const bool startsLikeNumber =
        !rest.empty() && ((rest.front() >= '0' && rest.front() <= '9') || rest.front() == '.');
    double value = 0;
    if (startsLikeNumber) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        // The text must be consumed whole, with no range error and a finite value; anything else
        // falls through to the throw.
        if (error == std::errc() && end == rest.data() + rest.size() && std::isfinite(value)) {
            return negative ? -value : value;
        }
    }
    throw ConversionError(Quoted(text) + " is not a valid floating point value");
}

std::string ShowEditValue(std::string_view currentText, std::int64_t value) {
    const std::string lower = LowerAscii(currentText);
    // The lower-cased text decides the base: "0x1F" or "0X1F" gives hex, "017" octal, and "0" or
    // "12" decimal. An "x" anywhere after the leading zero counts, so "0abcx" also picks hex.
    if (lower.size() > 1 && lower[0] == '0') {
        if (lower.find('x') != std::string::npos) {
            return Format(value, 16, "0x");
        }
        return Format(value, 8, "0");
    }
    return Format(value, 10, "");
}

std::string ShowEditValue(std::string_view currentText, double value) {
    return ShowEditValue(currentText, TruncateToInt64(value));
}

std::string ShowAddressValue(double value, std::int32_t addressFormat) {
    const std::int64_t address = TruncateToInt64(value);
    return addressFormat != 0 ? Format(address, 16, "0x") : Format(address, 10, "");
}

std::int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or above it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    // kLimit is 2^63 and -kLimit is exactly INT64_MIN, so -2^63 itself reaches the cast; only
    // values below it saturate to min.
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace korvane

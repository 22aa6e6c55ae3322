/*
 * Parses a user's printf-style format holding exactly one integer or floating conversion, and
 * prints numbers through it. Parse splits the text into the literal prefix and suffix and records
 * the flags, width, precision and conversion. It also builds m_checked, a rebuilt format in which
 * integer conversions carry "ll", so snprintf always receives a long long or a double. Format
 * casts the value to the kind the conversion wants and prints it with snprintf in the C numeric
 * locale. AppendTo uses std::to_chars for floating conversions without '#', rebuilding sign and
 * padding itself, and falls back to Format otherwise.
 */
#include "viewmodel/userformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <locale.h>

namespace korvane {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits at text[pos]; false when the number passes limit.
bool ReadBoundedNumber(std::string_view text, std::size_t& pos, int limit) {
    // The check runs after each digit, so value never grows more than one digit past limit. On
    // failure pos stays at the digit that overflowed. When there are no digits, it returns true
    // with pos unchanged.
    int value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        if (value > limit) {
            return false;
        }
        ++pos;
    }
    return true;
}

// The digits of a width or precision that ReadBoundedNumber accepted; none gives 0.
int NumberAt(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// For example, 'x' gives Integer and 'g' gives Floating, while 's' and 'c' give nullopt, so Parse
// refuses them.
std::optional<FormatKind> KindOf(char conversion) {
    if (std::strchr("diuxXo", conversion) != nullptr) {
        return FormatKind::Integer;
    }
    if (std::strchr("eEfFgG", conversion) != nullptr) {
        return FormatKind::Floating;
    }
    return std::nullopt;
}

// Writes the reason only when the caller passed a target, and returns nullopt so that Parse can
// return the call directly.
std::optional<UserFormat> Refuse(std::string* error, std::string reason) {
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return std::nullopt;
}

// Formats in the C numeric locale whatever the process's locale is: the Qt program runs
// in the user's, whose decimal comma would make text dumps unreadable to other tools.
class CNumericLocale {
public:
    // The static means newlocale runs once per process. If it fails, m_previous stays 0, the
    // destructor restores nothing, and printing goes on in the current locale. uselocale affects
    // only the calling thread.
    CNumericLocale() {
        static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0)) {
            m_previous = uselocale(cLocale);
        }
    }
    ~CNumericLocale() {
        if (m_previous != static_cast<locale_t>(0)) {
            uselocale(m_previous);
        }
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};

}  // namespace

std::optional<UserFormat> UserFormat::Parse(std::string_view text, unsigned allowedKinds,
                                            std::string* error) {
    UserFormat format;
    format.m_text = std::string(text);
    bool seen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\0') {
            return Refuse(error, "the format holds a NUL character");
        }
        // Literals before the conversion go to m_prefix and those after it go to m_suffix.
        // m_checked receives every literal as well.
        std::string& literal = seen ? format.m_suffix : format.m_prefix;
        if (c != '%') {
            format.m_checked.push_back(c);
            literal.push_back(c);
            ++pos;
            continue;
        }
        ++pos;
        // A "%%" stays doubled in m_checked because snprintf reads it. The literal gets a single
        // '%' because AppendTo writes literals out directly.
        if (pos < text.size() && text[pos] == '%') {
            format.m_checked += "%%";
            literal.push_back('%');
            ++pos;
            continue;
        }
        if (seen) {
            return Refuse(error, "the format holds more than one conversion");
        }
        seen = true;
        std::string piece = "%";
        // The NUL test is needed because strchr matches the string's terminator when asked for
        // '\0'.
        while (pos < text.size() && std::strchr("-+ #0", text[pos]) != nullptr &&
               text[pos] != '\0') {
            format.m_flags.push_back(text[pos]);
            piece.push_back(text[pos++]);
        }
        std::size_t start = pos;
        // For example, "%08.3f" gives flags "0", width 8 and precision 3. When no width digits are
        // present, the width is 0.
        if (!ReadBoundedNumber(text, pos, kMaxWidth)) {
            return Refuse(error, "the field width is larger than " + std::to_string(kMaxWidth));
        }
        piece.append(text.substr(start, pos - start));
        format.m_width = NumberAt(text.substr(start, pos - start));
        if (pos < text.size() && text[pos] == '.') {
            piece.push_back('.');
            ++pos;
            start = pos;
            if (!ReadBoundedNumber(text, pos, kMaxPrecision)) {
                return Refuse(error,
                              "the precision is larger than " + std::to_string(kMaxPrecision));
            }
            piece.append(text.substr(start, pos - start));
            format.m_precision = NumberAt(text.substr(start, pos - start));
        }
        // Length modifiers say what the caller passes; this class decides that itself.
        while (pos < text.size() && std::strchr("hlLjztq", text[pos]) != nullptr &&
               text[pos] != '\0') {
            ++pos;
        }
        if (pos >= text.size()) {
            return Refuse(error, "the format ends inside a conversion");
        }
        const char conversion = text[pos++];
        const std::optional<FormatKind> kind = KindOf(conversion);
        // allowedKinds is a bit mask tested against the kind's value. The message lists only the
        // conversions of the allowed kinds.
        if (!kind || (allowedKinds & static_cast<unsigned>(*kind)) == 0) {
            std::string allowed;
            if ((allowedKinds & kIntegerFormats) != 0) {
                allowed += "d i u x X o";
            }
            if ((allowedKinds & kFloatingFormats) != 0) {
                allowed += allowed.empty() ? "e E f F g G" : " e E f F g G";
            }
            return Refuse(error, std::string("the conversion '%") + conversion +
                                     "' is not one of " + allowed);
        }
        format.m_kind = *kind;
        format.m_conversion = conversion;
        // "ll" makes the conversion match the long long that Format and Print pass.
        if (*kind == FormatKind::Integer) {
            piece += "ll";
        }
        piece.push_back(conversion);
        format.m_checked += piece;
    }
    if (!seen) {
        return Refuse(error, "the format holds no conversion");
    }
    // The '#' flag changes the printed form in ways the to_chars path does not rebuild, so such
    // formats always go through snprintf.
    format.m_direct =
        format.m_kind == FormatKind::Floating && format.m_flags.find('#') == std::string::npos;
    return format;
}

template <typename T>
std::string UserFormat::Print(T value) const {
    const CNumericLocale cLocale;
    char buffer[160];
    // snprintf returns the full length even when it truncates, so a second call into a string of
    // exactly that size catches longer results. A negative length means snprintf failed, and gives
    // an empty string.
    const int length = std::snprintf(buffer, sizeof buffer, m_checked.c_str(), value);
    if (length < 0) {
        return {};
    }
    if (static_cast<std::size_t>(length) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(length));
    }
    // Long literal text around the conversion: the width and precision are bounded, so
    // the length is what the text brings.
    std::string out(static_cast<std::size_t>(length), '\0');
    // The extra byte holds the NUL that snprintf writes at out[size()].
    std::snprintf(out.data(), out.size() + 1, m_checked.c_str(), value);
    return out;
}

std::string UserFormat::Format(double value) const {
    if (m_kind == FormatKind::Floating) {
        return Print(value);
    }
    // NaN and values outside the long long range cannot be cast safely. NaN prints as text and
    // out-of-range values clamp, so 1e20 prints as 9223372036854775807. The cast truncates toward
    // zero, so -2.7 gives -2.
    if (std::isnan(value)) {
        return "NaN";
    }
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    long long whole = 0;
    if (value >= kLimit) {
        whole = std::numeric_limits<long long>::max();
    } else if (value <= -kLimit) {
        whole = std::numeric_limits<long long>::min();
    } else {
        whole = static_cast<long long>(value);
    }
    return Print(whole);
}

std::string UserFormat::Format(std::int64_t value) const {
    if (m_kind == FormatKind::Floating) {
        // Above 2^53 the conversion to double can lose low digits.
        return Print(static_cast<double>(value));
    }
    return Print(static_cast<long long>(value));
}

void UserFormat::AppendTo(std::string& out, double value) const {
    if (!m_direct) {
        out += Format(value);
        return;
    }
    // Fixed notation of 1e308 with the largest precision: 309 digits, a point and 64.
    char body[400];
    const std::chars_format notation =
        m_conversion == 'f' || m_conversion == 'F'   ? std::chars_format::fixed
        : m_conversion == 'e' || m_conversion == 'E' ? std::chars_format::scientific
                                                     : std::chars_format::general;
    const std::to_chars_result result =
        std::to_chars(body, body + sizeof body, value, notation, m_precision < 0 ? 6 : m_precision);
    if (result.ec != std::errc()) {
        out += Format(value);
        return;
    }
    char* digits = body;
    char sign = '\0';
    // to_chars writes '-' only for negatives. Otherwise '+' takes precedence over ' ', as in
    // printf.
    if (*digits == '-') {
        sign = '-';
        ++digits;
    } else if (m_flags.find('+') != std::string::npos) {
        sign = '+';
    } else if (m_flags.find(' ') != std::string::npos) {
        sign = ' ';
    }
    const std::size_t length = static_cast<std::size_t>(result.ptr - digits);
    // Uppercase conversions also uppercase the exponent letter and "inf"/"nan".
    if (m_conversion >= 'A' && m_conversion <= 'Z') {
        std::transform(digits, result.ptr, digits, [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }
    // Example: -1.5 under "%8.2f" gives digits "1.50", so length is 4, used is 5 and pad is 3,
    // producing "   -1.50". Under "%08.2f" the zeros follow the sign, producing "-0001.50".
    const std::size_t used = length + (sign != '\0' ? 1 : 0);
    const std::size_t pad =
        static_cast<std::size_t>(m_width) > used ? static_cast<std::size_t>(m_width) - used : 0;
    // As in printf, '-' overrides '0', and the padding then goes after the digits.
    const bool left = m_flags.find('-') != std::string::npos;
    // printf pads infinities and NaNs with blanks even under the '0' flag.
    const bool zeros = !left && m_flags.find('0') != std::string::npos && std::isfinite(value);
    out += m_prefix;
    if (!left && !zeros) {
        out.append(pad, ' ');
    }
    if (sign != '\0') {
        out.push_back(sign);
    }
    if (zeros) {
        out.append(pad, '0');
    }
    out.append(digits, length);
    if (left) {
        out.append(pad, ' ');
    }
    out += m_suffix;
}

}  // namespace korvane

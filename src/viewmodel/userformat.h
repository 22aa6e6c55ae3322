#pragma once
// A C number format that came from outside the program ("Data Format", "Address Format",
// "Binary To Text Format", a command-line --format): checked once to hold exactly one
// conversion of an allowed kind, then used to format numbers without ever handing the
// raw text to a printf-family call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class FormatKind : std::uint8_t {
    Integer = 1,   // d i u x X o
    Floating = 2,  // e E f F g G
};

constexpr unsigned kIntegerFormats = static_cast<unsigned>(FormatKind::Integer);
constexpr unsigned kFloatingFormats = static_cast<unsigned>(FormatKind::Floating);
constexpr unsigned kAnyNumberFormat = kIntegerFormats | kFloatingFormats;

class UserFormat {
public:
    // Width and precision above this are refused: nobody needs a cell of a hundred
    // blanks, and a huge width makes every formatted value allocate as much.
    static constexpr int kMaxWidth = 64;
    static constexpr int kMaxPrecision = 64;

    // Accepts literal text ("%%" for a percent sign) around exactly one conversion:
    // '%', flags from "-+ #0", an optional width, an optional '.' and precision, an
    // optional length modifier (h, hh, l, ll, L, j, z, t, q; ignored, the formatter picks
    // the width it passes), then a conversion of an allowed kind. Anything else (no
    // conversion, a second one, '*', %n, %s, %c, %p, %a, a width past kMaxWidth, a NUL)
    // gives nullopt and, when error is given, says why.
    static std::optional<UserFormat> Parse(std::string_view text, unsigned allowedKinds,
                                           std::string* error = nullptr);

    FormatKind Kind() const { return m_kind; }
    char Conversion() const { return m_conversion; }
    // The text as the user wrote it.
    const std::string& Text() const { return m_text; }

    // An integer conversion formats the value truncated toward zero (saturated at the
    // 64-bit limits; NaN gives "NaN"); a floating one formats it as is.
    std::string Format(double value) const;
    // An integer conversion formats the 64-bit value (u x X o see its two's complement
    // bits); a floating one formats it converted to double.
    std::string Format(std::int64_t value) const;
    // Appends Format(value) to out. A floating conversion without '#' is written with
    // std::to_chars, which gives printf's text several times faster: a dump of millions
    // of values spends its time here.
    void AppendTo(std::string& out, double value) const;

private:
    UserFormat() = default;
    template <typename T>
    std::string Print(T value) const;

    std::string m_text;
    // The checked format handed to snprintf: the literal text, then the conversion with
    // the length modifier this class passes ("ll" for integers, none for doubles).
    std::string m_checked;
    FormatKind m_kind = FormatKind::Floating;
    char m_conversion = 'g';
    // The conversion taken apart, for AppendTo: the literal text before and after it
    // ("%%" already made '%'), its flags, width and precision (-1: none given).
    std::string m_prefix;
    std::string m_suffix;
    std::string m_flags;
    int m_width = 0;
    int m_precision = -1;
    bool m_direct = false;
};

}  // namespace korvane

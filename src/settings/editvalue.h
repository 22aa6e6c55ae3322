#pragma once
// Reading and writing the numbers of the numeric edit boxes (offsets, spans, byte counts,
// bit widths). The GUI passes an edit's text in and puts the returned text back, so the
// notation a person typed (decimal, 0x hexadecimal, leading-zero octal) is kept.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// An edit's text is no number of the kind asked for. The message is the one shown to the
// person ("'12a' is not a valid integer value").
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number: optional leading blanks, an optional sign, then decimal digits,
// hexadecimal digits after "$", "0x" or "0X", or octal digits after a leading "0" (so
// that what ShowEditValue writes reads back as the same value). Nothing may follow.
// Raises ConversionError "'text' is not a valid integer value" otherwise, and when the
// number does not fit 64 bits.
std::int64_t ParseEditValue(std::string_view text);

// A decimal floating-point number with optional sign, fraction and exponent, blanks
// around it allowed. Raises ConversionError "'text' is not a valid floating point value".
double ParseFloatEditValue(std::string_view text);

// The text for value in the notation of the edit's current text: "0x" and lower-case
// hexadecimal when it starts with "0" and holds an "x", "0" and octal when it starts with
// "0" otherwise (and is longer than "0"), decimal in every other case. A negative value
// keeps its sign in front ("-0x1f"). A floating value is truncated toward zero first.
std::string ShowEditValue(std::string_view currentText, std::int64_t value);
std::string ShowEditValue(std::string_view currentText, double value);

// A sample address: "0x" and lower-case hexadecimal when addressFormat is non-zero,
// decimal otherwise; the value is truncated toward zero first.
std::string ShowAddressValue(double value, std::int32_t addressFormat);

// A double truncated toward zero into the 64-bit range (NaN gives 0).
std::int64_t TruncateToInt64(double value);

}  // namespace korvane

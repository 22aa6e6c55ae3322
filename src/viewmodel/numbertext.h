#pragma once
// Numbers written the way the C formats of the views write them ("%.6g", "%+1.7e",
// "%+5.1f", "%.3f"), always with a decimal point: the Qt program runs in the user's locale,
// which would turn printf's point into a comma.

#include <string>

namespace korvane {

// conversion is 'e', 'f' or 'g'; showSign writes "+" before non-negative values; the text
// is padded with blanks on the left to width.
std::string FormatNumber(double value, char conversion, int precision, bool showSign = false,
                         int width = 0);

// A number as a short engineering entry: at most four significant digits, no trailing
// zeros, and an exponent without "+" or leading zeros (0.0001234567 gives "1.235E-4",
// 1 gives "1E0").
std::string FormatShortExponent(double value);

}  // namespace korvane

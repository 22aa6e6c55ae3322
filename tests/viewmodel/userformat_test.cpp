// Number formats that come from descriptions, settings and the command line.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "viewmodel/userformat.h"

namespace korvane {
namespace {

// One accepted format: the text, the kind bitmask it is parsed against, a value, and the exact
// text Format must produce.
struct AcceptedCase {
    const char* format;
    unsigned kinds;
    double value;
    const char* expected;
};

// -12.7 under "%+6d" gives "   -12", so doubles are truncated toward zero for integer formats, and
// 1e300 under "%d" gives the int64 maximum rather than a wrapped value; literal text and "%%"
// around the one conversion are kept.
TEST(UserFormat, FormatsWithTheOneConversionItHolds) {
    const AcceptedCase cases[] = {
        {"% 9x", kIntegerFormats, 255.0, "       ff"},
        {"%+6d", kIntegerFormats, -12.7, "   -12"},
        {"0x%08X", kIntegerFormats, 48879.0, "0x0000BEEF"},
        {"%lld", kIntegerFormats, 7.0, "7"},
        {"%hhd", kIntegerFormats, 300.0, "300"},  // the length modifier is the caller's
        {"%o", kIntegerFormats, 8.0, "10"},
        {"%.3f", kFloatingFormats, 1.5, "1.500"},
        {"%-8.2e|", kFloatingFormats, 1234.0, "1.23e+03|"},
        {"value: %g %%", kFloatingFormats, 0.25, "value: 0.25 %"},
        {"%G", kAnyNumberFormat, 1e-10, "1E-10"},
        {"%d", kIntegerFormats, 1e300, "9223372036854775807"},
    };
    for (const AcceptedCase& c : cases) {
        // Labels each failure with its format text so the failing row of the table can be told
        // apart.
        SCOPED_TRACE(c.format);
        const auto format = UserFormat::Parse(c.format, c.kinds);
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(format->Format(c.value), c.expected);
    }
}

// Format also takes int64: "%x" of -1 prints all 64 bits as sixteen f digits, and 2^40 prints as 1
// and ten zeros; NaN through an integer format prints "NaN", and an integer through "%.1f" prints
// 3 as "3.0".
TEST(UserFormat, IntegersKeepTheirSixtyFourBits) {
    const auto format = UserFormat::Parse("%x", kIntegerFormats);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->Format(std::int64_t{1} << 40), "10000000000");
    EXPECT_EQ(format->Format(std::int64_t{-1}), "ffffffffffffffff");
    EXPECT_EQ(UserFormat::Parse("%d", kIntegerFormats)->Format(0.0 / 0.0), "NaN");
    EXPECT_EQ(UserFormat::Parse("%.1f", kFloatingFormats)->Format(std::int64_t{3}), "3.0");
}

// Each refused format must give no value and a nonempty reason: no conversion, text or pointer
// conversions, "%n", hex floats, two conversions, starred width or precision, positional
// arguments, oversize width or precision, cut-off specs and a conversion of the wrong kind for the
// bitmask.
TEST(UserFormat, RefusesWhatCouldMisuseTheFormatter) {
    const struct {
        const char* format;
        unsigned kinds;
    } refused[] = {
        {"", kAnyNumberFormat},      {"abc", kAnyNumberFormat},  {"%n", kAnyNumberFormat},
        {"%s", kAnyNumberFormat},    {"%c", kAnyNumberFormat},   {"%p", kAnyNumberFormat},
        {"%a", kAnyNumberFormat},    {"%d %d", kIntegerFormats}, {"%f%n", kFloatingFormats},
        {"%*d", kIntegerFormats},    {"%.*f", kFloatingFormats}, {"%99999999d", kIntegerFormats},
        {"%.65f", kFloatingFormats}, {"%1$d", kIntegerFormats},  {"%", kAnyNumberFormat},
        {"%5", kAnyNumberFormat},    {"%f", kIntegerFormats},    {"%x", kFloatingFormats},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.format);
        std::string why;
        EXPECT_FALSE(UserFormat::Parse(c.format, c.kinds, &why).has_value());
        EXPECT_FALSE(why.empty());
    }
    // The length 5 keeps the embedded NUL in the string, so the "%n" after it must still be seen
    // and refused.
    EXPECT_FALSE(UserFormat::Parse(std::string("%d\0%n", 5), kIntegerFormats).has_value());
}

TEST(UserFormat, WritesAPointWhateverTheLocale) {
    // LC_NUMERIC is switched to a comma-decimal locale; Format must still write a point, and if
    // the locale isn't installed setlocale returns null and the check runs under the current
    // locale.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(UserFormat::Parse("%.2f", kFloatingFormats)->Format(0.5), "0.50");
    std::setlocale(LC_NUMERIC, previous != nullptr ? previous : "C");
}

// AppendTo takes a faster path than printf for floating formats: it must give the very
// same text for every flag, width, precision and kind of value.
TEST(UserFormat, AppendToGivesPrintfsText) {
    // Flags, widths, zero padding, precisions from 0 to 64 and literal text around the conversion;
    // .64 is the largest precision Parse accepts, since .65 is refused.
    const char* formats[] = {"% 11.6f ", "%g",          "%.9g",     "%.0g",    "%.17g",
                             "%G",       "%f",          "%.0f",     "%F",      "%.3e",
                             "%E",       "%+.2f",       "%-12.4e|", "%012.3f", "%+08g",
                             "%- 9.1f",  "x=%10.5G%%;", "%.64f",    "%64.0e"};
    // Signed zeros, ties such as 0.5, 2.5 and 999999.5 for rounding, a subnormal, values near the
    // double range, both infinities and NaN.
    const double values[] = {0.0,       -0.0,      1.0,        -1.5,
                             0.5,       2.5,       1e-7,       123456.0,
                             1234567.0, 9.9999995, 1e300,      -1e-300,
                             5e-324,    1e308,     -4095.0,    3.14159265358979,
                             0.1,       100.0,     1.0 / 0.0,  -1.0 / 0.0,
                             0.0 / 0.0, 999999.5,  0.000123456};
    for (const char* text : formats) {
        const auto format = UserFormat::Parse(text, kFloatingFormats);
        ASSERT_TRUE(format) << text;
        for (const double value : values) {
            // Starting from "<" checks that AppendTo adds to what the string already holds instead
            // of replacing it.
            std::string appended = "<";
            format->AppendTo(appended, value);
            EXPECT_EQ(appended, "<" + format->Format(value)) << text << " " << value;
        }
    }
}

}  // namespace
}  // namespace korvane

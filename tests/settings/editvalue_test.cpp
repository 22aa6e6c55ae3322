/*
 * Tests the helpers for numbers typed into edit fields. ParseEditValue reads decimal, 0x or $ hex,
 * and leading-zero octal integers, and throws ConversionError quoting the text;
 * ParseFloatEditValue does the same for finite decimals. ShowEditValue writes a value back in the
 * notation of the current edit text, and ShowAddressValue chooses decimal or hex from a format
 * flag. Every shown value is also parsed back, to check that it gives the same number.
 */
#include "settings/editvalue.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvane {
namespace {

TEST(ParseEditValue, ReadsEveryNotation) {
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // A leading 0 followed by more digits means octal: 010 reads as 8, and 0377 as 3*64+7*8+7 =
    // 255. The two int64 limits show that both ends read without overflow.
    const Case cases[] = {
        {"0", 0},
        {"10", 10},
        {"  -42", -42},
        {"+7", 7},
        {"0x1f", 31},
        {"0X1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"-0x10", -16},
        {"010", 8},  // what ShowEditValue writes after a leading 0
        {"0377", 255},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseEditValue(c.text), c.expected) << c.text;
    }
}

TEST(ParseEditValue, RejectsWhatIsNoWholeNumberWithTheTextInTheMessage) {
    // 08 fails because 8 is not an octal digit, and 9223372036854775808 is one past the int64
    // maximum. Leading blanks are skipped, but a trailing blank makes the text invalid.
    const char* const bad[] = {"",
                               "  ",
                               "abc",
                               "12a",
                               "12 ",
                               "1.5",
                               "0x",
                               "$",
                               "--1",
                               "+-1",
                               "08",
                               "0x1g",
                               "9223372036854775808",
                               "1e3"};
    for (const char* text : bad) {
        try {
            ParseEditValue(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(ParseFloatEditValue, ReadsDecimalNumbersAndRejectsTheRest) {
    EXPECT_DOUBLE_EQ(ParseFloatEditValue(" 1.5 "), 1.5);
    EXPECT_DOUBLE_EQ(ParseFloatEditValue("-2e3"), -2000);
    EXPECT_DOUBLE_EQ(ParseFloatEditValue(".25"), 0.25);
    EXPECT_DOUBLE_EQ(ParseFloatEditValue("+4"), 4);
    // inf and nan are refused, and so is 1e999, which overflows a double.
    for (const char* text : {"", "abc", "1.5x", "inf", "nan", "--1", "1e", "1e999"}) {
        try {
            ParseFloatEditValue(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(ShowEditValue, KeepsTheNotationOfTheEditAndReadsBack) {
    struct Case {
        const char* current;
        std::int64_t value;
        const char* expected;
    };
    // A current text starting 0x or 0X gives lowercase 0x hex, and a leading 0 with more digits
    // gives octal. A lone 0, an empty text or an unparsable one gives decimal. Zero in octal is
    // shown as 00, so that it keeps its leading 0.
    const Case cases[] = {
        {"0x10", 255, "0xff"}, {"0X10", 255, "0xff"}, {"07", 255, "0377"}, {"12", 255, "255"},
        {"0", 255, "255"},     {"", 255, "255"},      {"abc", 3, "3"},     {"0x10", -31, "-0x1f"},
        {"010", 0, "00"},      {"12", -5, "-5"},
    };
    for (const Case& c : cases) {
        const std::string shown = ShowEditValue(c.current, c.value);
        EXPECT_EQ(shown, c.expected) << c.current << " <- " << c.value;
        EXPECT_EQ(ParseEditValue(shown), c.value) << shown;
    }
}

TEST(ShowEditValue, TruncatesFloatingValuesTowardZero) {
    // Doubles are cut toward zero, NaN becomes 0, and a value too large for int64 is clamped to
    // its maximum.
    EXPECT_EQ(ShowEditValue("1", 2.9), "2");
    EXPECT_EQ(ShowEditValue("1", -2.9), "-2");
    EXPECT_EQ(ShowEditValue("0x0", 255.99), "0xff");
    EXPECT_EQ(ShowEditValue("1", std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ(ShowEditValue("1", 1e300), "9223372036854775807");
}

TEST(ShowAddressValue, FollowsTheAddressFormat) {
    // A flag of 0 gives decimal and 1 gives 0x hex; values beyond 32 bits keep all their hex
    // digits.
    EXPECT_EQ(ShowAddressValue(255.7, 0), "255");
    EXPECT_EQ(ShowAddressValue(255.7, 1), "0xff");
    EXPECT_EQ(ShowAddressValue(4294967296.0, 1), "0x100000000");
}

}  // namespace
}  // namespace korvane

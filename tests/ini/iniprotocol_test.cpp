/*
 * Checks IniProtocol, the in-memory section and key table, through text alone: LoadText and
 * SaveText stand in for files. The tests cover key ordering, the line rules for sections, keys and
 * comments, the order and form of saved text, values cut at a newline, the line-length limit, how
 * numbers are parsed and formatted, and which calls count as changes.
 */
#include "ini/iniprotocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(StlIniCompareNoCase, OrdersLongerFirstAndFoldsOnlyAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    // Results are -1, 0 or 1. A string sorts before any prefix of itself, so "Offset Value" comes
    // before "Offset"; ASCII letters compare without case, all other bytes by their signed char
    // value.
    const std::vector<Case> cases = {
        {"Offset Value", "Offset", -1},
        {"Data", "Data Type", 1},
        {"big endian", "Big Endian", 0},
        {"a", "B", -1},
        {"", "", 0},
        {"x", "", -1},
        // Bytes from 0x80 up are negative as signed chars and come before ASCII.
        {"\xC4", "A", -1},
        // Only a to z fold: '[' (0x5B) sits between 'Z' and 'a', so it stays above "Z".
        {"[", "z", 1},
    };
    // Each case also runs with its operands swapped, so the ordering must be antisymmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(StlIniCompareNoCase(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(StlIniCompareNoCase(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(IniProtocol, LoadsSectionsKeysAndCommentsByTheLineRules) {
    IniProtocol ini;
    // Both CR LF and LF endings are read; a line goes to the section whose header came last before
    // it, or to the unnamed section.
    ini.LoadText(
        "top=1\r\n"
        "[data]\r\n"
        "big endian=1\n"
        "Header Bytes = 4\n"
        "Sample Rate=1000\n"
        "sample rate=2000\n"
        "Formula=a=b\n"
        "Empty=\n"
        "; a comment\n"
        "\n"
        "[DATA] ; trailing note\n"
        "Complex=1\n"
        "[Open\n"
        "=5\n"
        "[ Spaced ]\n"
        "k=v\n"
        "[Created]\n");

    // Section names match without case, so "data" and "[DATA]" are one section.
    ini.SetSection("Data");
    EXPECT_TRUE(ini.ReadBool("Big Endian", false));
    EXPECT_TRUE(ini.ReadBool("Complex", false));
    // Nothing around "=" is trimmed: the key carries its blank and is another key.
    EXPECT_EQ(ini.ReadInt("Header Bytes", -1), -1);
    EXPECT_EQ(ini.ReadString("Header Bytes ", ""), " 4");
    // Of two keys differing only in case, the later line wins.
    EXPECT_EQ(ini.ReadFloat("Sample Rate", 0), 2000);
    // The value runs from the first "=" to the end, so further "=" signs are part of it.
    EXPECT_EQ(ini.ReadString("Formula", ""), "a=b");
    // An empty value reads as missing.
    EXPECT_EQ(ini.ReadString("Empty", "default"), "default");
    // Comment lines and a header lacking "]" are kept as keys, not skipped.
    EXPECT_TRUE(ini.KeyExists("; a comment"));
    EXPECT_TRUE(ini.KeyExists("[Open"));

    ini.SetSection("");
    EXPECT_EQ(ini.ReadInt("top", 0), 1);
    // Blanks inside the brackets are part of the section name.
    ini.SetSection(" Spaced ");
    EXPECT_EQ(ini.ReadString("k", ""), "v");
    EXPECT_FALSE(ini.SectionExists("Spaced"));
    EXPECT_TRUE(ini.SectionExists("created"));
    // The unnamed section, data, " Spaced " and the empty Created make four; "[Open" made none.
    EXPECT_EQ(ini.Table().size(), 4u);
}

TEST(IniProtocol, SavesInTableOrderWithTheUnnamedSectionFirst) {
    IniProtocol ini;
    ini.LoadText(
        "[Zeta]\n"
        "Offset=1\n"
        "Offset Value=2\n"
        "Key=\n"
        "; note\n"
        "[alpha]\n"
        "sample rate=1\n"
        "Sample Rate=3\n"
        "lead=0\n");
    // "lead" came after a header, so it belongs to alpha; this one has no header.
    ini.SetSection("");
    ini.WriteInt("Before", 7);
    // Sections and keys come out sorted by StlIniCompareNoCase, the unnamed section first: alpha
    // before Zeta, "; note" before letters, "Offset Value" before "Offset". An empty value is
    // saved as the key alone, and a key read twice keeps the later spelling and value.
    EXPECT_EQ(ini.SaveText(),
              "Before=7\n"
              "[alpha]\n"
              "lead=0\n"
              "Sample Rate=3\n"
              "[Zeta]\n"
              "; note\n"
              "Key\n"
              "Offset Value=2\n"
              "Offset=1\n");
}

TEST(IniProtocol, SaveKeepsEveryEntryOnOneLine) {
    IniProtocol ini;
    ini.SetSection("Data");
    // Each value is cut at its first CR or LF, so the text after it can never become a section or
    // key of its own.
    ini.WriteString("File Name", "/tmp/run.bin\n[Data]\nHeader Bytes=99");
    ini.WriteString("Units", "mV\r\nx");
    const std::string text = ini.SaveText();
    EXPECT_EQ(text, "[Data]\nFile Name=/tmp/run.bin\nUnits=mV\n");

    IniProtocol reloaded;
    reloaded.LoadText(text);
    reloaded.SetSection("Data");
    // Reloading shows the cut held: no "Header Bytes" key appeared.
    EXPECT_FALSE(reloaded.KeyExists("Header Bytes"));
}

TEST(IniProtocol, StopsReadingAtAnOverlongLine) {
    // With a limit of 32, a line of 30 characters loads whole and reading goes on.
    const int maxLine = 32;
    const std::string limit(maxLine - 1, 'k');
    const std::string justBelow(maxLine - 2, 'k');
    {
        IniProtocol ini(maxLine);
        ini.LoadText("[S]\n" + justBelow + "\nafter=1\n");
        ini.SetSection("S");
        EXPECT_TRUE(ini.KeyExists(justBelow));
        EXPECT_EQ(ini.ReadInt("after", 0), 1);
    }
    {
        IniProtocol ini(maxLine);
        // A line longer than 31 characters keeps its first 31 as a key and ends the load, so
        // "after" is lost.
        ini.LoadText("[S]\n" + limit + "tail\nafter=1\n");
        ini.SetSection("S");
        EXPECT_TRUE(ini.KeyExists(limit));
        EXPECT_FALSE(ini.KeyExists("after"));
    }
}

TEST(IniProtocol, ReadsValueTexts) {
    struct Case {
        std::string text;
        std::int32_t asInt;
        double asFloat;
        // -1 marks a text ReadBool does not accept; reading with both defaults tells that apart
        // from a real true or false.
        int asBool;  // -1: the default
    };
    // ReadInt takes 0x for hex and a leading 0 for octal and stops at the first character that
    // does not fit ("08" gives 0, "12 bytes" 12); decimal overflow saturates to the int32 limits,
    // hex keeps the low 32 bits, and text with no digit gives the default. ReadFloat reads decimal
    // only, stops at 'x', and gives the default for inf, nan and values beyond float range.
    // ReadBool accepts only texts whose integer is 0 or 1.
    const std::vector<Case> cases = {
        {"0x1F", 31, 0, -1},
        {"0X1F", 31, 0, -1},
        {"017", 15, 17, -1},
        {"010", 8, 10, -1},
        {"08", 0, 8, 0},
        {"-3", -3, -3, -1},
        {"12 bytes", 12, 12, -1},
        {"1", 1, 1, 1},
        {"0", 0, 0, 0},
        {"abc", 99, 99, -1},
        {"0x", 99, 0, -1},
        {"0xFFFFFFFF", -1, 0, -1},
        {"99999999999", 2147483647, 99999999999.0, -1},
        {"-99999999999", -2147483647 - 1, -99999999999.0, -1},
        {"2.5e-05", 2, 2.5e-05f, -1},
        {"1.23457e+07", 1, 1.23457e+07f, 1},
        {"-.5", 99, -0.5, -1},
        {"1e", 1, 1, 1},
        {"inf", 99, 99, -1},
        {"nan", 99, 99, -1},
        {"1e99", 1, 99, 1},
    };
    for (const Case& c : cases) {
        IniProtocol ini;
        ini.WriteString("K", c.text);
        EXPECT_EQ(ini.ReadInt("K", 99), c.asInt) << c.text;
        EXPECT_EQ(ini.ReadFloat("K", 99), static_cast<float>(c.asFloat)) << c.text;
        EXPECT_EQ(ini.ReadBool("K", false), c.asBool == 1) << c.text;
        EXPECT_EQ(ini.ReadBool("K", true), c.asBool != 0) << c.text;
    }
}

TEST(IniProtocol, MissingOrEmptyValuesGiveTheDefaults) {
    IniProtocol ini;
    ini.SetSection("Data");
    EXPECT_EQ(ini.ReadInt("Header Bytes", 5), 5);
    // An empty value counts as missing for every reader.
    ini.WriteString("Header Bytes", "");
    EXPECT_EQ(ini.ReadInt("Header Bytes", 5), 5);
    EXPECT_EQ(ini.ReadString("Header Bytes", "d"), "d");
    // A key found only in another section is missing here too.
    ini.SetSection("Other");
    EXPECT_EQ(ini.ReadFloat("Header Bytes", 1.5), 1.5);
}

TEST(IniProtocol, WritesValueTextsThatReadBackAcrossTypes) {
    struct Case {
        float value;
        std::string text;
    };
    // WriteFloat keeps six significant digits and turns to exponent form from 1e6 up and below
    // 1e-4, as printf's %g does.
    const std::vector<Case> cases = {
        {100000.0f, "100000"}, {1.0f, "1"},           {0.5f, "0.5"},
        {1e6f, "1e+06"},       {2.5e-05f, "2.5e-05"}, {12345678.0f, "1.23457e+07"},
        {0.1f, "0.1"},         {-3.0f, "-3"},
    };
    IniProtocol ini;
    for (const Case& c : cases) {
        ini.WriteFloat("F", c.value);
        EXPECT_EQ(ini.ReadString("F", ""), c.text);
    }
    ini.WriteFloat("F", 12345678.0f);
    // Six digits lose precision: 12345678 saved as "1.23457e+07" reads back as 12345700.
    EXPECT_EQ(ini.ReadFloat("F", 0), 12345700.0f);

    ini.WriteInt("I", -12);
    // Texts are shared across types: an int reads as a float, a whole float as an int, and a true
    // bool is saved as "1".
    EXPECT_EQ(ini.ReadFloat("I", 0), -12.0);
    ini.WriteFloat("F", 250.0f);
    EXPECT_EQ(ini.ReadInt("F", 0), 250);
    ini.WriteBool("B", true);
    EXPECT_EQ(ini.ReadString("B", ""), "1");
}

TEST(IniProtocol, IntToText) {
    struct Case {
        std::int32_t value;
        int base;
        bool prefix;
        std::string text;
    };
    // Base 16 gets a "0x" prefix and base 8 a leading "0" when asked; a negative value in these
    // bases shows its 32-bit pattern; base 2 gives plain decimal with no prefix.
    const std::vector<Case> cases = {
        {255, 16, true, "0xff"},       {255, 16, false, "ff"}, {8, 8, true, "010"},
        {8, 8, false, "10"},           {-1, 10, false, "-1"},  {-1, 16, true, "0xffffffff"},
        {-1, 8, false, "37777777777"}, {42, 2, true, "42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniProtocol::IntToText(c.value, c.base, c.prefix), c.text);
    }
}

TEST(IniProtocol, TracksChangesButNotLoadsOrRewritesOfTheSameValue) {
    IniProtocol ini;
    ini.LoadText("[Data]\nChannels=4\n");
    // Loading is not a change.
    EXPECT_FALSE(ini.IsChanged());
    ini.SetSection("Data");
    ini.WriteString("Channels", "4");
    // Writing the stored value in the stored spelling is no change.
    EXPECT_FALSE(ini.IsChanged());
    ini.WriteString("channels", "4");  // the saved spelling would change
    EXPECT_TRUE(ini.IsChanged());
    // MarkSaved clears the flag, and deleting a missing key does not raise it.
    ini.MarkSaved();
    ini.DeleteKey("Missing");
    EXPECT_FALSE(ini.IsChanged());
    // EraseSection matches without case and removes the section itself, leaving the table empty.
    ini.EraseSection("data");
    EXPECT_TRUE(ini.IsChanged());
    EXPECT_TRUE(ini.Table().empty());
}

}  // namespace
}  // namespace korvane

/*
 * Exercises IniIo, which reads and writes typed values by key within a named section of an
 * INI-style file, along with its FloatToText and TextToFloat conversions. The tests create files
 * through TempFolder and set the public Section field before each Read or Write. They then read
 * the raw file text back to check exactly what was stored. A Read returns its default when the key
 * is missing or when its text does not parse as the default's type. Writes reach the file through
 * Update, or when the IniIo object is destroyed without any explicit call.
 */
#include "settings/iniio.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "ini/inifile.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

// The cases fix where the notation switches. 1e-5 and 1e15 take the exponent form, while
// 0.0001234567 and 123456789012345 stay plain. The exponent uses a capital E with no plus sign and
// no leading zeros.
TEST(IniIoFloatText, WritesTheShortestGeneralForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.01, "0.01"},
        {10000, "10000"},
        {-150, "-150"},
        {0.0001234567, "0.0001234567"},
        {1e-5, "1E-5"},
        {1.5e20, "1.5E20"},
        {0, "0"},
        {100000, "100000"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {-2.5e-7, "-2.5E-7"},
        {0.1, "0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IniIo::FloatToText(c.value), c.text);
    }
}

// Each value must come back equal, so FloatToText has to print enough digits to round-trip. The
// list includes the smallest denormal, -1e308 and 0.1 + 0.2. It also includes a literal above 2^53
// that the compiler already rounds to a representable double.
TEST(IniIoFloatText, EveryFiniteValueReadsBackExactly) {
    const double values[] = {1.0 / 3,
                             2.0 / 3 * 1e-300,
                             0.1 + 0.2,
                             9007199254740993.0,
                             -1e308,
                             std::numeric_limits<double>::denorm_min(),
                             12345.678901234567};
    for (const double value : values) {
        double back = 0;
        ASSERT_TRUE(IniIo::TextToFloat(IniIo::FloatToText(value), back)) << value;
        EXPECT_EQ(back, value) << IniIo::FloatToText(value);
    }
}

// TextToFloat rejects the whole text on any stray character, hex form, comma decimal, infinity,
// NaN or out-of-range exponent. On failure it leaves the output untouched, so value stays 7.
// Surrounding blanks and a capital E exponent are accepted.
TEST(IniIoFloatText, ReadsOnlyWholeDecimalNumbers) {
    double value = 7;
    for (const char* bad : {"", " ", "abc", "1.5x", "inf", "nan", "0x10", "1,5", "--1", "1e999"}) {
        EXPECT_FALSE(IniIo::TextToFloat(bad, value)) << bad;
    }
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(IniIo::TextToFloat("  -1.25E2 ", value));
    EXPECT_EQ(value, -125);
}

TEST(IniIo, IgnoresCaseAndBlanksAroundNamesAndValues) {
    TempFolder folder;
    // Section and key names carry odd case and blanks on purpose; each Read below spells them
    // differently and still finds them.
    const std::string path = folder.Write("hand.bdd",
                                          "[ graph ]\n"
                                          "  lower limit = -100.9 \n"
                                          "FFT Alpha=abc\n"
                                          "Leap = 0x20\n"
                                          "Title =  \"  padded  \" \n"
                                          "[DATA]\n"
                                          "enable scaling=2\n"
                                          "Units=\n"
                                          "Seam Size= 12 bytes\n"
                                          "Big=4294967296\n"
                                          "Mask=0xFFFFFFFF\n");
    IniIo ini(path);
    ini.Section = "Graph";
    EXPECT_EQ(ini.Read("Lower Limit", 0.0), -100.9);
    // abc does not parse as a number, so the float default comes back.
    EXPECT_EQ(ini.Read("FFT Alpha", 0.01), 0.01);
    // The integer read takes the hex text 0x20 as 32, even though TextToFloat refuses hex.
    EXPECT_EQ(ini.Read("Leap", 10), 32);
    // The quotes are stripped and the blanks inside them are kept.
    EXPECT_EQ(ini.Read("Title", ""), "  padded  ");
    ini.Section = "Data";
    // A value of 2 counts as true for a bool default.
    EXPECT_TRUE(ini.Read("Enable Scaling", false));
    EXPECT_EQ(ini.Read("Units", "mV"), "");  // present but empty is not missing
    EXPECT_EQ(ini.Read("Missing", "mV"), "mV");
    // Trailing text after the number makes the whole value invalid, so the default is returned.
    EXPECT_EQ(ini.Read("Seam Size", 16384), 16384);
    // 4294967296 does not fit the int default and is rejected. 0xFFFFFFFF, by contrast, is taken
    // as a 32-bit pattern and reads as -1.
    EXPECT_EQ(ini.Read("Big", 5), 5);
    EXPECT_EQ(ini.Read("Mask", 5), -1);
    // The same empty Units value is not a number, so a float read gives its default.
    EXPECT_EQ(ini.Read("Units", 3.5), 3.5);
}

TEST(IniIo, SplitsSixtyFourBitValuesIntoTwoKeys) {
    TempFolder folder;
    const std::string path = folder.File("split.bdd");
    {
        IniIo ini(path);
        ini.Section = "Graph";
        // The low 32 bits go under the key and the high 32 bits under the key plus an underscore,
        // each as a signed int. For 0xFFFFFFFF00000005 that gives 5 and -1, as the text checks
        // confirm.
        ini.Write("Graph Enable", static_cast<std::int64_t>(0xFFFFFFFF00000005ull));
        ASSERT_TRUE(ini.Update());
    }
    const std::string text = TempFolder::Read(path);
    EXPECT_NE(text.find("Graph Enable=5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Graph Enable_=-1\n"), std::string::npos) << text;
    IniIo ini(path);
    ini.Section = "Graph";
    EXPECT_EQ(static_cast<std::uint64_t>(ini.Read("Graph Enable", std::int64_t{0})),
              0xFFFFFFFF00000005ull);
    // A missing half takes its half of the default.
    ini.Section = "Other";
    EXPECT_EQ(ini.Read("Graph Enable", std::int64_t{-1}), -1);
}

// Texts the reader would trim or unquote are stored in quotes, so every text comes back;
// an empty text is stored as a bare key and still reads back empty, not as the default.
TEST(IniIo, TextsReadBackAsWritten) {
    TempFolder folder;
    const std::string path = folder.File("texts.bdd");
    // The cases cover leading and trailing blanks, embedded quotes, a lone quote, extra equals
    // signs, a path, an empty text and a trailing tab.
    const std::string texts[] = {"% 11.6f ",         " lead", "\"quoted\"", "\"", "a=b=c",
                                 "../docs/run1.txt", "",      "tab\t"};
    {
        IniIo ini(path);
        ini.Section = "Comments";
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            ini.Write("T" + std::to_string(i), texts[i]);
        }
    }
    IniIo ini(path);
    // The lower-case section name shows that section lookup ignores case when reading back.
    ini.Section = "comments";
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(ini.Read("T" + std::to_string(i), "default"), texts[i]);
    }
}

// A hand-written key with blanks around it is replaced, not doubled, when written.
TEST(IniIo, WritingReplacesAKeySpelledWithBlanks) {
    TempFolder folder;
    const std::string path = folder.Write("blanks.bdd", "[Data]\n Units = V\n");
    {
        IniIo ini(path);
        ini.Section = "Data";
        ini.Write("Units", "mV");
    }
    // The blank-padded line is rewritten in the plain Name=value form rather than a second Units
    // line being added.
    EXPECT_EQ(TempFolder::Read(path), "[Data]\nUnits=mV\n");
}

// A description that claims a huge number of comment lines among a great many other keys
// is read and written in one pass per key, not one pass over the file per key, which
// would keep the program busy for hours (the child is given a minute of processor time).
TEST(IniIo, ManyReadsAndWritesOfAHugeDescriptionFinish) {
    TempFolder folder;
    // The leading blank on Blank Key checks that trimmed name matching still works among 100000
    // other keys.
    std::string text = "[Comments]\n Blank Key = 1\n";
    for (int i = 0; i < 100000; ++i) {
        text += "Junk" + std::to_string(i) + "=1\n";
    }
    const std::string path = folder.Write("huge.bdd", text);
    // The work runs in a forked child so the CPU limit applies only there. Going over the limit
    // kills the child with a signal, which the WIFEXITED check reports.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{60, 60};
        setrlimit(RLIMIT_CPU, &limit);
        IniIo ini(path);
        ini.Section = "Comments";
        bool ok = ini.Read("Blank Key", 0) == 1;
        // Each of the 200000 iterations misses a key and then adds it. A pass over the whole file
        // per call would make this quadratic in the file length.
        for (int i = 0; i < 200000; ++i) {
            const std::string key = "CommentLine" + std::to_string(i);
            ok = ok && ini.Read(key, "missing") == "missing";
            ini.Write(key, "x");
        }
        ini.Write("Blank Key", 2);
        ok = ok && ini.Read("Blank Key", 0) == 2 && ini.Read("CommentLine7", "") == "x";
        // _exit ends the forked copy without running gtest's or static destructors. The exit code
        // carries the result to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "stopped by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(IniIo, LeavesAnUnchangedFileAlone) {
    TempFolder folder;
    const std::string original = "[Graph]\nLeap = 5\n;note\n";
    const std::string path = folder.Write("same.bdd", original);
    {
        IniIo ini(path);
        ini.Section = "Graph";
        EXPECT_EQ(ini.Read("Leap", 10), 5);
        // Update succeeds without rewriting anything, so the blanks around = and the ;note line
        // survive byte for byte.
        EXPECT_TRUE(ini.Update());
    }
    EXPECT_EQ(TempFolder::Read(path), original);
    {
        // Reading from a file that does not exist gives defaults, and destroying the object
        // creates no file.
        IniIo missing(folder.File("none.bdd"));
        missing.Section = "Graph";
        EXPECT_EQ(missing.Read("Leap", 10), 10);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("none.bdd")));
}

}  // namespace
}  // namespace korvane

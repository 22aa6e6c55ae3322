// Where the manual is found, and the short number form of the preferences' null value.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tempfolder.h"
#include "viewmodel/helplocation.h"
#include "viewmodel/numbertext.h"

using namespace korvane;

// The search order is each folder of the first list in turn, then the program folder, then
// Documentation under the board folder. The first folder holding the file wins, and an empty
// string means none was found.
TEST(HelpLocation, InstalledFolderThenProgramFolderThenBoardDocumentation) {
    test::TempFolder folder;
    for (const char* sub : {"doc", "program", "board/Documentation"}) {
        std::filesystem::create_directories(folder.Path() / sub);
    }
    const HelpPlaces places{
        {folder.File("missing"), folder.File("doc")}, folder.File("program"), folder.File("board")};
    const std::string doc = folder.File("doc/korvane.html");
    const std::string program = folder.File("program/korvane.html");
    const std::string board = folder.File("board/Documentation/korvane.html");

    // Files are added from the last place to the first, so each new file takes over from the one
    // before.
    EXPECT_EQ(FindHelpFile("korvane.html", places), "");
    folder.Write("board/Documentation/korvane.html", "b");
    EXPECT_EQ(FindHelpFile("korvane.html", places), board);
    folder.Write("program/korvane.html", "p");
    EXPECT_EQ(FindHelpFile("korvane.html", places), program);
    folder.Write("doc/korvane.html", "d");
    EXPECT_EQ(FindHelpFile("korvane.html", places), doc);

    // A folder of the manual's name is no manual; an unset board adds no place.
    std::filesystem::create_directories(folder.Path() / "only/korvane.html");
    EXPECT_EQ(FindHelpFile("korvane.html", HelpPlaces{{folder.File("only")}, "", ""}), "");
}

// The mantissa is the same as in the alpha text, but the exponent has no plus sign, as in 1E0 and
// 1.235E4.
TEST(NumberText, ShortExponentForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0001234567, "1.235E-4"}, {1, "1E0"}, {12346, "1.235E4"}, {-0.5, "-5E-1"}, {0, "0E0"},
        {2.5e-3, "2.5E-3"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatShortExponent(c.value), c.text) << c.value;
    }
}

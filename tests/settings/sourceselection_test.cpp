/*
 * Tests the pure helpers behind choosing a data source. These clamp the viewed window to the
 * sample count, maintain a recent-files list, name the data file in a description's lines, and
 * convert see-also paths between relative and absolute form. Each test calls the function directly
 * with literal data; std::filesystem is used only for lexical normalizing.
 */
#include "settings/sourceselection.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvane {
namespace {

TEST(SourceSelection, FitViewToSamplesKeepsSpanAndOffsetInsideTheData) {
    struct Case {
        double span, offset;
        std::int64_t count;
        double wantSpan, wantOffset;
    };
    // The span is clamped to the sample count but not below 4, then the offset to the range 0 to
    // count minus span. For example, span 2000 at offset 9000 on 10000 samples would end at 11000,
    // so the offset moves back to 8000.
    const Case cases[] = {
        {100000, 0, 5000, 5000, 0},       // span larger than the data
        {10000, 0, 2, 4, 0},              // never fewer than 4 frames, offset not negative
        {2000, 9000, 10000, 2000, 8000},  // offset pulled back so the span fits
        {2000, -5, 10000, 2000, 0},
        {10000, 100, 0, 4, 0},  // empty data set
    };
    for (const Case& c : cases) {
        const ViewWindow view = FitViewToSamples(c.span, c.offset, c.count);
        EXPECT_EQ(view.DataSpan, c.wantSpan) << c.span << " on " << c.count;
        EXPECT_EQ(view.CurrentOffset, c.wantOffset) << c.offset << " on " << c.count;
    }
}

TEST(SourceSelection, PromoteRecentFileMovesOrInsertsAtTheTop) {
    std::vector<std::string> files{"/d/a.bin", "/d/b.bin", "/d/c.bin"};
    // False means nothing changed: the path is already first, or it is empty.
    EXPECT_FALSE(PromoteRecentFile(files, "/d/a.bin"));
    EXPECT_FALSE(PromoteRecentFile(files, ""));
    EXPECT_TRUE(PromoteRecentFile(files, "/d/c.bin"));
    EXPECT_EQ(files, (std::vector<std::string>{"/d/c.bin", "/d/a.bin", "/d/b.bin"}));
    // A new path goes to the front, and the list is not trimmed.
    EXPECT_TRUE(PromoteRecentFile(files, "/d/new.bin"));
    EXPECT_EQ(files.front(), "/d/new.bin");
    EXPECT_EQ(files.size(), 4u);
    // The same path in another case replaces the entry and keeps the chosen spelling.
    EXPECT_TRUE(PromoteRecentFile(files, "/d/B.bin"));
    EXPECT_EQ(files, (std::vector<std::string>{"/d/B.bin", "/d/new.bin", "/d/c.bin", "/d/a.bin"}));
}

TEST(SourceSelection, NameDataFileInDescriptionSetsTheFirstFileNameLine) {
    // SplitLines accepts both CRLF and LF endings, while JoinLines writes LF with a final newline.
    std::vector<std::string> lines =
        SplitLines("[Data]\r\nChannels=2\r\n file name = /old/run.bin\nFile Name=/other.bin\n");
    // Only the first File Name line changes. Its spelling and leading blank are kept, and
    // everything after = is replaced.
    NameDataFileInDescription(lines, "/new/copy.bin");
    EXPECT_EQ(JoinLines(lines),
              "[Data]\nChannels=2\n file name =/new/copy.bin\nFile Name=/other.bin\n");

    // A bare "File Name" key (no "=") is not a value line; one is appended.
    lines = SplitLines("[Data]\nFile Name\nFile Names=x");
    NameDataFileInDescription(lines, "/c.bin");
    // File Names is a different key, so no line matches and a new one is appended.
    EXPECT_EQ(JoinLines(lines), "[Data]\nFile Name\nFile Names=x\nFile Name=/c.bin\n");
}

TEST(SourceSelection, SeeAlsoPathsAreRelativeToTheDescriptionFolder) {
    struct Case {
        const char* description;
        const char* chosen;
        const char* relative;
    };
    // Relative paths are computed from lexically normalized paths and climb with .. where needed.
    const Case cases[] = {
        {"/data/runs/run1.bdd", "/data/runs/run1.txt", "run1.txt"},
        {"/data/runs/run1.bdd", "/data/docs/run1.txt", "../docs/run1.txt"},
        {"/data/runs/run1.bdd", "/data/runs/sub/x.pdf", "sub/x.pdf"},
        {"/data/runs/run1.bdd", "/etc/notes", "../../etc/notes"},
        {"/data/./runs/../runs/run1.bdd", "/data/docs/../docs/a.txt", "../docs/a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeeAlsoRelativePath(c.description, c.chosen), c.relative) << c.chosen;
        EXPECT_EQ(SeeAlsoFullPath(c.description, c.relative),
                  std::filesystem::path(c.chosen).lexically_normal().string());
    }
    // An absolute see-also path is returned unchanged, and an empty one stays empty rather than
    // naming the folder.
    EXPECT_EQ(SeeAlsoFullPath("/data/run1.bdd", "/abs/x.txt"), "/abs/x.txt");
    EXPECT_EQ(SeeAlsoFullPath("/data/run1.bdd", ""), "");
}

}  // namespace
}  // namespace korvane

// The numeric grid's arithmetic: shape, cell indexes, headers, scrolling and cell texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "viewmodel/numericgrid.h"

namespace korvane {
namespace {

// A grid of 5 body columns and 17 body rows (6 x 18 cells of 100 x 20 pixels).
NumericGridState Grid(std::uint64_t samples, std::uint64_t current = 0) {
    NumericGridState grid;
    grid.samples = samples;
    grid.current = current;
    grid.Lay(600, 360, 100, 20);
    return grid;
}

TEST(NumericGrid, LaysOutAndScrollsToTheLastPage) {
    NumericGridState grid = Grid(1000);
    EXPECT_EQ(grid.cols, 5);
    EXPECT_EQ(grid.rows, 17);
    EXPECT_EQ(grid.pageSize, 85u);
    grid.Scroll(ScrollCode::Bottom, 0, 1000);
    EXPECT_EQ(grid.current, 915u);
    EXPECT_EQ(grid.RowAddress(17), 995u);
    EXPECT_EQ(grid.IndexAt(1, 17), 995u);
    EXPECT_EQ(grid.IndexAt(5, 17), 999u);
    EXPECT_EQ(grid.ColumnOffset(5), 4u);

    // A thumb dragged to the end of its way shows the same last page.
    grid.Scroll(ScrollCode::Top, 0, 1000);
    EXPECT_EQ(grid.current, 0u);
    grid.Scroll(ScrollCode::Track, 1000 - grid.BarPage(1000), 1000);
    EXPECT_EQ(grid.current, 915u);
    EXPECT_EQ(grid.BarPosition(1000), 915);
    EXPECT_EQ(grid.BarPage(1000), 85);
}

TEST(NumericGrid, ScrollCodesMoveByRowsAndPagesWithinTheData) {
    const struct {
        ScrollCode code;
        std::uint64_t from;
        std::uint64_t to;
    } cases[] = {
        {ScrollCode::LineDown, 0, 5},    {ScrollCode::LineUp, 10, 5},
        {ScrollCode::LineUp, 3, 0},  // never below the first sample (no wrap to the end)
        {ScrollCode::PageDown, 0, 85},   {ScrollCode::PageUp, 100, 15},
        {ScrollCode::PageUp, 50, 0},     {ScrollCode::PageDown, 900, 915},
        {ScrollCode::EndScroll, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        NumericGridState grid = Grid(1000, c.from);
        grid.Scroll(c.code, 0, 1000);
        EXPECT_EQ(grid.current, c.to);
    }
    // A start beyond the last page is brought back on the next layout.
    EXPECT_EQ(Grid(1000, 990).current, 915u);
}

TEST(NumericGrid, ReachesEveryPageOfAHugeSequence) {
    const std::uint64_t samples = std::uint64_t{1} << 40;
    NumericGridState grid = Grid(samples);
    grid.Scroll(ScrollCode::Bottom, 0, 1000);
    EXPECT_EQ(grid.current, samples - 85);
    EXPECT_EQ(grid.IndexAt(5, 17), samples - 1);
    EXPECT_FALSE(grid.IndexAt(5, 18).has_value());
    EXPECT_EQ(grid.BarPosition(1000), 999);
    grid.Scroll(ScrollCode::Track, 500, 1000);
    EXPECT_EQ(grid.current, samples / 2);
    grid.Scroll(ScrollCode::Track, 1000, 1000);
    EXPECT_EQ(grid.current, samples - 85);
    grid.Scroll(ScrollCode::LineDown, 0, 1000);
    EXPECT_EQ(grid.current, samples - 85);

    // Near the top of the 64-bit range nothing overflows.
    NumericGridState edge = Grid(UINT64_MAX);
    edge.Scroll(ScrollCode::Bottom, 0, 1000);
    EXPECT_EQ(edge.current, UINT64_MAX - 85);
    EXPECT_EQ(edge.IndexAt(5, 17), UINT64_MAX - 1);
    EXPECT_EQ(edge.BarPosition(1000), 999);
}

TEST(NumericGrid, SmallAndEmptySequences) {
    NumericGridState empty = Grid(0, 7);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.pageSize, 0u);
    EXPECT_EQ(empty.current, 0u);
    empty.Scroll(ScrollCode::PageDown, 0, 1000);
    EXPECT_EQ(empty.current, 0u);

    // Seven samples fill one row and two cells of the next; the rest are empty.
    NumericGridState few = Grid(7);
    EXPECT_EQ(few.rows, 2);
    EXPECT_EQ(few.pageSize, 7u);
    EXPECT_EQ(few.IndexAt(2, 2), 6u);
    EXPECT_FALSE(few.IndexAt(3, 2).has_value());
    EXPECT_FALSE(few.IndexAt(0, 1).has_value());  // a fixed cell

    // A grid narrower than two columns keeps one body column.
    NumericGridState narrow;
    narrow.samples = 10;
    narrow.Lay(50, 100, 100, 20);
    EXPECT_EQ(narrow.cols, 1);

    // A step spaces the indexes and the offsets in the headers.
    NumericGridState stepped = Grid(1000);
    stepped.step = 3;
    EXPECT_EQ(stepped.IndexAt(2, 2), 18u);
    EXPECT_EQ(stepped.ColumnOffset(3), 6u);
    EXPECT_EQ(stepped.RowAddress(3), 30u);
}

TEST(NumericGrid, FormatsOfCellsAndHeaders) {
    EXPECT_EQ(CellText(CellFormatOrDefault("% 8.3f"), KvSample::FromInteger(12)), "  12.000");
    EXPECT_EQ(CellText(CellFormatOrDefault("%11.1f"), KvSample::FromDouble(0.25)), "        0.2");
    EXPECT_EQ(CellText(CellFormatOrDefault("%6d"), KvSample::FromDouble(-3.9)), "    -3");
    EXPECT_EQ(CellText(CellFormatOrDefault("%6d"), KvSample::None()), "");
    // The unsigned 32-bit range stays exact.
    EXPECT_EQ(CellText(CellFormatOrDefault("%u"), KvSample::FromInteger(4294967295)), "4294967295");

    const UserFormat address = AddressFormatOrDefault(AddressFormatFor("% 13d", true));
    EXPECT_EQ(address.Format(std::int64_t{255}), "           ff");
    // Column offsets carry a sign where the conversion prints one.
    EXPECT_EQ(ColumnHeaderFormat(address).Text(), "%+ 13x");
    EXPECT_EQ(ColumnHeaderFormat(AddressFormatOrDefault("% 13d")).Format(std::int64_t{4}),
              "           +4");
    EXPECT_EQ(ColumnHeaderFormat(AddressFormatOrDefault("%+5d")).Text(), "%+5d");
    EXPECT_EQ(AddressFormatFor("% 13x", false), "% 13d");
    EXPECT_EQ(AddressFormatFor("%5d rows", true), "%5x rows");
}

// Formats from descriptions and settings never reach the formatter unchecked: whatever
// the grid cannot use shows the value as "% 9x" and says why.
TEST(NumericGrid, HostileFormatsShowTheDefault) {
    const char* hostile[] = {
        "abc",           "%n", "%s", "%d%n", "%f %f", "%*d", "%1$d", "%.999f",
        "%99999999999d", "%p", "%c", "%ls",  "100%%", "%",   "%hn",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        std::string why;
        const UserFormat format = CellFormatOrDefault(text, &why);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(format.Text(), "% 9x");
        EXPECT_EQ(CellText(format, KvSample::FromInteger(255)), "       ff");
    }
    EXPECT_EQ(AddressFormatOrDefault("%s").Text(), "% 11d");
    EXPECT_EQ(AddressFormatOrDefault("%8.2f").Text(), "% 11d");  // addresses are whole
}

TEST(NumericGrid, EditedTextIsReadWithTheFormatsKind) {
    const struct {
        const char* format;
        const char* text;
        bool ok;
        bool isFloat;
        double value;
    } cases[] = {
        {"%8.3f", " 12.5 ", true, true, 12.5}, {"%8.3f", "-1e3", true, true, -1000},
        {"%8.3f", "+7", true, true, 7},        {"%8.3f", "12,5", false, false, 0},
        {"%8.3f", "nan", false, false, 0},     {"%8.3f", "inf", false, false, 0},
        {"%8.3f", "", false, false, 0},        {"%d", "-42", true, false, -42},
        {"%d", "4.5", false, false, 0},        {"%d", "99999999999999999999", false, false, 0},
        {"% 9x", "ff", true, false, 255},      {"%X", "0x10", true, false, 16},
        {"%o", "17", true, false, 15},         {"%d", "12abc", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.text);
        std::string why;
        const auto sample = ParseCellText(CellFormatOrDefault(c.format), c.text, &why);
        ASSERT_EQ(sample.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(sample->IsFloat(), c.isFloat);
            EXPECT_EQ(sample->AsDouble(), c.value);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

}  // namespace
}  // namespace korvane

/*
 * Tests the free helpers that keep a view's window, entries and scroll bar consistent: leaps, span
 * commands, entry correction, byte-address entries, window clamping, scroll codes, rectangle zoom,
 * the zoom undo stack and refresh timing. Each test feeds plain numbers and checks the result, so
 * no window or data set is involved. The helpers share one range model: the offset runs from 0 to
 * count minus span, and the span stays between 4 frames and the count.
 */
#include "viewmodel/viewstate.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Leaps, MoveTheOffsetByTheirFormulas) {
    // A leap forward never passes count - min(leap, span).
    EXPECT_EQ(LeapForwardOffset(4850, 100, 1000, 5000), 4900);
    // The cap here is 5000 - min(100, 1000) = 4900, so 1000 + 100 = 1100 passes unchanged.
    EXPECT_EQ(LeapForwardOffset(1000, 100, 1000, 5000), 1100);
    // With span 50 the cap is 5000 - 50 = 4950, and the result is pulled back to it even though
    // the start, 4990, already lies past it.
    EXPECT_EQ(LeapForwardOffset(4990, 100, 50, 5000), 4950);
    // A back leap stops at 0: 50 - 100 gives 0, not -50.
    EXPECT_EQ(LeapBackOffset(50, 100), 0);
    EXPECT_EQ(LeapBackOffset(450, 100), 350);
    EXPECT_EQ(LeapFirstOffset(), 0);
    // The last leap puts the offset at count minus leap: 5000 - 100 = 4900.
    EXPECT_EQ(LeapLastOffset(5000, 100), 4900);
}

TEST(Leaps, LastOnASetShorterThanTheLeapIsClampedWhenShown) {
    // 50 - 100 gives -50; LeapLastOffset does not clamp, ClampTimeWindow does, moving the offset
    // to 0 and cutting the span to the 50-frame set.
    const double offset = LeapLastOffset(50, 100);
    EXPECT_EQ(offset, -50);
    EXPECT_EQ(ClampTimeWindow({offset, 1000}, 50), (ViewWindow{0, 50}));
}

TEST(SpanCommands, ZoomOutBeyondTheSetIsCorrectedToTheCount) {
    // ZoomOut doubles and ZoomIn halves the span, while LeapIn and LeapOut change it by the leap;
    // SpanAfter does not limit the result to the set, which is why CheckSpanEntry follows.
    EXPECT_EQ(SpanAfter(SpanCommand::ZoomOut, 3000, 100), 6000);
    EXPECT_EQ(SpanAfter(SpanCommand::ZoomIn, 3000, 100), 1500);
    EXPECT_EQ(SpanAfter(SpanCommand::LeapIn, 3000, 100), 2900);
    EXPECT_EQ(SpanAfter(SpanCommand::LeapOut, 3000, 100), 3100);

    const CheckedEntry corrected = CheckSpanEntry(6000, 5000);
    EXPECT_EQ(corrected.value, 5000);
    EXPECT_TRUE(corrected.corrected);
}

// Offsets below 0 become 0, leaps below 1 become 1, spans below 4 become 4 and spans above the
// count become the count; corrected is set only when the value changed.
TEST(Entries, OutOfRangeValuesAreCorrected) {
    struct Case {
        CheckedEntry entry;
        std::int64_t value;
        bool corrected;
    };
    const Case cases[] = {
        {CheckOffsetEntry(-1), 0, true},
        {CheckOffsetEntry(0), 0, false},
        {CheckOffsetEntry(77), 77, false},
        {CheckLeapEntry(0), 1, true},
        {CheckLeapEntry(-5), 1, true},
        {CheckLeapEntry(64), 64, false},
        {CheckSpanEntry(3, 5000), 4, true},
        {CheckSpanEntry(4, 5000), 4, false},
        {CheckSpanEntry(5000, 5000), 5000, false},
        // Below 4 wins even on a set shorter than 4.
        {CheckSpanEntry(2, 3), 4, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry.value, c.value);
        EXPECT_EQ(c.entry.corrected, c.corrected) << c.value;
    }
}

TEST(Entries, AnAmpersandGivesTheFrameOfAHexadecimalByteAddress) {
    // 4 channels of 2 bytes: 8 bytes per frame; byte 0x100 is in frame 32.
    const auto entry = ParseByteAddressEntry("&100", 8);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->frame, 32);
    EXPECT_EQ(entry->text, "0x00000020");

    // 0xFFFF is 65535 bytes, and 65535 / 8 truncates to frame 8191, shown as 0x00001FFF: eight
    // uppercase hex digits after 0x.
    EXPECT_EQ(ParseByteAddressEntry("&FFFF", 8)->text, "0x00001FFF");
    // Text after the ampersand that isn't hex still gives an entry at frame 0; only a missing
    // ampersand or an empty entry gives nothing.
    const auto junk = ParseByteAddressEntry("&zz", 8);
    ASSERT_TRUE(junk);
    EXPECT_EQ(junk->frame, 0);
    EXPECT_EQ(junk->text, "0x00000000");
    EXPECT_FALSE(ParseByteAddressEntry("100", 8));
    EXPECT_FALSE(ParseByteAddressEntry("", 8));
}

TEST(TimeWindow, ClampsKeepTheWindowInsideTheSet) {
    struct Case {
        ViewWindow in;
        std::int64_t count;
        ViewWindow out;
    };
    // An offset past the end becomes count minus span, a negative one becomes 0, and the span is
    // held to at least 4 and at most the count; a set under 4 frames uses its count, and an empty
    // set is treated as one frame.
    const Case cases[] = {
        {{100, 1000}, 5000, {100, 1000}},
        {{4500, 1000}, 5000, {4000, 1000}},  // past the end: pulled back
        {{-20, 1000}, 5000, {0, 1000}},
        {{0, 2}, 5000, {0, 4}},        // at least 4 frames
        {{0, 9000}, 5000, {0, 5000}},  // at most the set
        {{0, 10}, 3, {0, 3}},          // a set of fewer than 4 frames
        {{5, 10}, 0, {0, 1}},          // an empty set counts as one frame
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampTimeWindow(c.in, c.count), c.out) << c.in.offset << " " << c.in.span;
    }
}

TEST(ScrollBar, CodesMoveTheOffsetWithinTheSet) {
    struct Case {
        ScrollCode code;
        int position;
        double offset;
        double expected;
    };
    // 5000 frames, span 1000: the offset runs from 0 to 4000.
    const Case cases[] = {
        {ScrollCode::LineUp, 0, 100, 99},       {ScrollCode::LineUp, 0, 0, 0},
        {ScrollCode::LineDown, 0, 100, 101},    {ScrollCode::LineDown, 0, 4000, 4000},
        {ScrollCode::PageUp, 0, 1500, 500},     {ScrollCode::PageUp, 0, 500, 0},
        {ScrollCode::PageDown, 0, 500, 1500},   {ScrollCode::PageDown, 0, 3500, 4000},
        {ScrollCode::Track, 500, 0, 2000},      {ScrollCode::Track, 1000, 0, 4000},
        {ScrollCode::Top, 0, 1234, 0},          {ScrollCode::Bottom, 0, 12, 4000},
        {ScrollCode::Position, 10, 1234, 1234}, {ScrollCode::EndScroll, 10, 1234, 1234},
    };
    for (const Case& c : cases) {
        // The last argument is the Ctrl state; here it is off so every code moves the offset.
        const auto offset = ScrolledOffset(c.code, c.position, c.offset, 1000, 5000, false);
        ASSERT_TRUE(offset);
        EXPECT_EQ(*offset, c.expected) << static_cast<int>(c.code);
    }
}

TEST(ScrollBar, TrackingWithCtrlHeldIsIgnoredButOtherCodesAreNot) {
    // With Ctrl held, Track gives no offset at all, while LineDown still moves from 0 to 1.
    EXPECT_FALSE(ScrolledOffset(ScrollCode::Track, 500, 0, 1000, 5000, true));
    EXPECT_EQ(ScrolledOffset(ScrollCode::LineDown, 0, 0, 1000, 5000, true), 1);
}

TEST(ScrollBar, ThumbPageAndVisibilityFollowTheSpan) {
    // The thumb is offset * 1000 / count, truncated and held at 0: 4999 gives 999, -10 gives 0.
    EXPECT_EQ(ThumbPosition(2500, 5000), 500);
    EXPECT_EQ(ThumbPosition(4999, 5000), 999);
    EXPECT_EQ(ThumbPosition(-10, 5000), 0);
    // The page is span * 1000 / count, 1000 * 1000 / 5000 = 200; a count of 0 gives the full 1000.
    EXPECT_EQ(ScrollPageSize(1000, 5000), 200);
    EXPECT_EQ(ScrollPageSize(10, 0), 1000);
    EXPECT_TRUE(ScrollBarShown(1000, 5000));
    EXPECT_FALSE(ScrollBarShown(5000, 5000));
}

TEST(RectangleZoom, SelectsTheFramesUnderTheRectangle) {
    // In frames (extent = count).
    EXPECT_EQ(RectangleZoomWindow(1000, 1500, 5000, 5000), (ViewWindow{1000, 500}));
    // In milliseconds: 5000 frames at 1000 kHz span 5 ms.
    EXPECT_EQ(RectangleZoomWindow(1.0, 1.5, 5.0, 5000), (ViewWindow{1000, 500}));
}

TEST(ZoomStack, UndoesInReverseOrderAndCountsLevels) {
    // Each pushed entry holds yMin, yMax, offset and span; Caption shows the depth in parentheses
    // and Pop on an empty stack gives nothing.
    ZoomStack stack;
    EXPECT_EQ(stack.Caption(), "(0)");
    EXPECT_FALSE(stack.Pop());
    stack.Push({-1, 1, 0, 5000});
    stack.Push({-0.5, 0.5, 1000, 500});
    EXPECT_EQ(stack.Levels(), 2);
    EXPECT_EQ(stack.Caption(), "(2)");
    const auto last = stack.Pop();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->yMin, -0.5);
    EXPECT_EQ(last->yMax, 0.5);
    EXPECT_EQ(last->offset, 1000);
    EXPECT_EQ(last->span, 500);
    EXPECT_EQ(stack.Pop()->span, 5000);
    EXPECT_TRUE(stack.Empty());
}

TEST(RefreshTimer, IntervalsByUpdateRate) {
    // Rates 0, 2 and 4 give 100, 500 and 2000 ms; the unlisted rates 9 and -1 both fall back to
    // 500, the same as rate 2.
    EXPECT_EQ(RefreshIntervalMs(0), 100);
    EXPECT_EQ(RefreshIntervalMs(2), 500);
    EXPECT_EQ(RefreshIntervalMs(4), 2000);
    EXPECT_EQ(RefreshIntervalMs(9), 500);
    EXPECT_EQ(RefreshIntervalMs(-1), 500);
}

}  // namespace
}  // namespace korvane

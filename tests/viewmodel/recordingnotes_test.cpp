/*
 * Checks RecordingNoteMarks, which keeps the annotations whose first sample lies inside the plot
 * window, places each one on the time axis and caps how many it returns.
 */
#include "viewmodel/recordingnotes.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(RecordingNotes, MarksTheNotesOfTheWindowAtTheirFirstSample) {
    const std::vector<SigmfAnnotation> notes = {
        {4, std::nullopt, "before", ""}, {5, 3, "burst", "strong"},  {9, std::nullopt, "", "quiet"},
        {15, std::nullopt, "after", ""}, {12, std::nullopt, "", ""}, {60, std::nullopt, "past", ""},
    };
    TimePlotRequest request;
    request.offset = 5.7;  // the window starts at frame 5
    request.span = 10;
    request.sampleCount = 50;
    // Fifty samples over 25 ms give 0.5 ms a sample, so the notes at samples 5 and 9 land at x 2.5
    // and 4.5.
    request.extent = 25;  // milliseconds, at 2 kHz
    const std::vector<TimeMark> marks = RecordingNoteMarks(notes, request, 100);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].key, 5);
    EXPECT_EQ(marks[0].text, "burst: strong");
    EXPECT_DOUBLE_EQ(marks[0].x, 2.5);
    EXPECT_EQ(marks[1].text, "quiet");
    EXPECT_DOUBLE_EQ(marks[1].x, 4.5);
    EXPECT_EQ(marks[2].text, "");
    EXPECT_EQ(marks[2].key, 12);

    // However many a window holds, no more than asked for are drawn.
    std::vector<SigmfAnnotation> many(100000, {6, std::nullopt, "n", ""});
    EXPECT_EQ(RecordingNoteMarks(many, request, 200).size(), 200u);
    // With no samples there is no window, so no note is marked.
    request.sampleCount = 0;
    EXPECT_TRUE(RecordingNoteMarks(notes, request, 100).empty());
}

}  // namespace
}  // namespace korvane

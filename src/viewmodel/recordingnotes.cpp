/*
 * Turns a recording's annotations into Time-page marks. RecordingNoteText builds each caption, and
 * RecordingNoteMarks keeps the notes whose first sample falls both in the visible window and
 * inside the recording, up to a limit, and places each one at its position in chart units.
 */
#include "viewmodel/recordingnotes.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {
// Orange, as 0x00BBGGRR: apart from the channels' first colours and the break and seam
// marks.
constexpr std::uint32_t kNoteColor = 0x0080FF;
}  // namespace

std::string RecordingNoteText(const SigmfAnnotation& note) {
    if (note.comment.empty()) {
        return note.label;
    }
    return note.label.empty() ? note.comment : note.label + ": " + note.comment;
}

std::vector<TimeMark> RecordingNoteMarks(const std::vector<SigmfAnnotation>& notes,
                                         const TimePlotRequest& request, std::size_t maxMarks) {
    std::vector<TimeMark> marks;
    // The window starts at the whole sample at or below offset, and a negative span gives an empty
    // window.
    const double first = std::floor(request.offset);
    const double end = first + std::max(request.span, 0.0);
    const double n = request.sampleCount > 0 ? static_cast<double>(request.sampleCount) : 1.0;
    for (const SigmfAnnotation& note : notes) {
        if (marks.size() >= maxMarks) {
            break;
        }
        const auto start = static_cast<double>(note.sampleStart);
        // A note past the recording's last sample is dropped even when the window reaches that
        // far.
        if (start < first || start >= end ||
            note.sampleStart >=
                static_cast<std::uint64_t>(std::max<std::int64_t>(request.sampleCount, 0))) {
            continue;
        }
        // X scales the sample index to the extent: sample 500 of 1000 with an extent of 20 lands
        // at 10.
        marks.push_back({static_cast<std::int64_t>(note.sampleStart), RecordingNoteText(note),
                         start / n * request.extent, kNoteColor});
    }
    return marks;
}

}  // namespace korvane

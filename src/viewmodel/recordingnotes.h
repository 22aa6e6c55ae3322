#pragma once
// The notes a recording carries (a SigMF recording's annotations) as marks on the Time
// page: a dotted vertical line at the first sample each marks, captioned with its label
// and comment.

#include <cstddef>
#include <string>
#include <vector>

#include "sigmf/sigmfmetadata.h"
#include "viewmodel/timetrace.h"

namespace korvane {

// The caption of a note: "label: comment", or whichever of the two it has.
std::string RecordingNoteText(const SigmfAnnotation& note);

// The notes whose first sample lies in the request's window, at most maxMarks of them in
// the order given; X in the chart units of the request.
std::vector<TimeMark> RecordingNoteMarks(const std::vector<SigmfAnnotation>& notes,
                                         const TimePlotRequest& request, std::size_t maxMarks);

}  // namespace korvane

#pragma once
// The widget-free rules of choosing a data source: fitting the view to a newly opened
// data set, the recent-file list, the description of a copied data file, and the
// "See Also" path kept relative to the description that names it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The view's span and first frame brought inside a data set of sampleCount frames.
struct ViewWindow {
    double DataSpan = 0;
    double CurrentOffset = 0;
};
// The span becomes at most sampleCount but never below 4 frames; the first frame then
// lies between 0 and sampleCount - span.
ViewWindow FitViewToSamples(double dataSpan, double currentOffset, std::int64_t sampleCount);

// Puts name at the top of the recent files. An entry naming the same path without regard
// to case is replaced (the list never holds both spellings) and name keeps its own case,
// since on this system the case decides which file opens. False, with the list as it
// was, when name is empty or already the first entry.
bool PromoteRecentFile(std::vector<std::string>& files, const std::string& name);

// The description of a copied data file: the first line whose name before "=" is
// "File Name" (letter case and blanks around the name ignored) gets dataFile as its
// value; without such a line one is appended.
void NameDataFileInDescription(std::vector<std::string>& lines, const std::string& dataFile);
// Text lines split at LF (a CR before it is dropped) and joined back with LF.
std::vector<std::string> SplitLines(std::string_view text);
std::string JoinLines(const std::vector<std::string>& lines);

// A chosen "See Also" file as the description file's folder sees it ("notes.txt",
// "../docs/run1.txt"). Paths that share no root stay as they are.
std::string SeeAlsoRelativePath(const std::string& descriptionFile, const std::string& chosen);
// The reverse: a "See Also" text made into a full path from the description's folder.
std::string SeeAlsoFullPath(const std::string& descriptionFile, const std::string& seeAlso);

}  // namespace korvane

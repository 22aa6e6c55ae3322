#pragma once
// Creates the data set of a source kind, as the description's "System" / "Source" numbers
// them: 0 disk file, 1 mapped file, 2 packet file, 3 Tess file, 4 Vita file.

#include <cstdint>
#include <memory>

namespace korvane {

class DataSet;

// A new, closed data set of the kind with its default format; mappedSize is the window
// size a mapped file is given. nullptr for a kind whose reader this build lacks and for
// any number outside 0 to 4.
std::unique_ptr<DataSet> CreateDataSetOfKind(int kind, std::int32_t mappedSize);

}  // namespace korvane

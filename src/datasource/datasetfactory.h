#pragma once
// Creates the data set of a source kind, as the description's "System" / "Source" numbers
// them: 0 disk file, 1 mapped file, 2 packet file, 3 Tess file, 4 Vita file.

#include <cstdint>
#include <memory>

namespace korvane {

class DataSet;

enum class SourceKind : int {
    DiskFile = 0,
    MappedFile = 1,
    PacketFile = 2,
    TessFile = 3,
    VitaFile = 4
};
constexpr int kSourceKindCount = 5;

// The caption of the kind in the source list: "Disk File", "Mapped File", "Packet File",
// "Tess File", "Vita File"; nullptr for any other number.
const char* SourceKindCaption(int kind);

// A new, closed data set of the kind with its default format; mappedSize is the window
// size a mapped file is given (the "Size" setting). nullptr for any number outside 0 to 4.
std::unique_ptr<DataSet> CreateDataSetOfKind(int kind, std::int32_t mappedSize);

}  // namespace korvane

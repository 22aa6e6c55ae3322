#pragma once
// A SigMF archive (".sigmf"): a tar file holding a recording's metadata and data files
// in a folder. Tar keeps every member's bytes whole and in place, so the data member can
// be read straight from the archive as a disk file with a header and a trailer.

#include <cstdint>
#include <optional>
#include <string>

namespace korvane {

struct SigmfArchiveRecording {
    std::string name;          // the data member's name inside the archive
    std::string metadataText;  // the whole metadata member
    std::int64_t dataOffset = 0;
    std::int64_t dataBytes = 0;
    std::int64_t archiveBytes = 0;
};

// The first recording of the archive at path: the first ".sigmf-meta" member that has a
// ".sigmf-data" member of the same name. nullopt, with the reason, when the file is no
// tar archive, holds no such pair, or a member claims more than the file holds.
std::optional<SigmfArchiveRecording> FindSigmfArchiveRecording(const std::string& path,
                                                               std::string& error);

}  // namespace korvane

#pragma once
// A SigMF recording as Korvane opens it: "NAME.sigmf-data" beside "NAME.sigmf-meta", or
// both inside a "NAME.sigmf" archive, described from the metadata as a plain disk file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/recordinglayout.h"
#include "sigmf/sigmfmetadata.h"

namespace korvane {

// Whether the path names a SigMF metadata file, data file or archive (by its extension,
// compared without regard to case).
bool IsSigmfName(std::string_view path);
bool IsSigmfArchiveName(std::string_view path);
// The data file of a recording named by any of its files: "NAME.sigmf-meta" gives
// "NAME.sigmf-data"; a data file or an archive is its own.
std::string SigmfDataFileFor(std::string_view path);
// The file whose metadata describes dataFile: "NAME.sigmf-meta" beside a data file, the
// archive itself for an archive.
std::string SigmfMetadataFileFor(std::string_view dataFile);

struct SigmfRecording {
    RecordingLayout layout;
    std::vector<SigmfAnnotation> annotations;
    std::string description;  // "core:description"
};

// Describes the recording whose data file (or archive) is dataFile. nullopt, with a
// reason that names the file at fault, when the metadata or the data is missing, the
// metadata is refused, or what it states does not fit the data: header and trailing
// bytes beyond the data, a channel count one event of which the data cannot hold, or a
// layout a description cannot state (64-bit floats, several captures with header bytes).
std::optional<SigmfRecording> DescribeSigmfRecording(const std::string& dataFile,
                                                     std::string& error);

// The metadata text dataFile was described from, read as DescribeSigmfRecording reads it.
bool ReadSigmfRecordingMetadata(const std::string& dataFile, std::string& text, std::string& error);

}  // namespace korvane

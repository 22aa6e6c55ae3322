#pragma once
// Recordings that carry their own layout: a WAV file in its header, a SigMF recording in
// its metadata. Opened without a description beside them, they are described from it,
// as if the person had written that description.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/recordinglayout.h"
#include "sigmf/sigmfmetadata.h"

namespace korvane {

enum class OwnLayoutKind { None, Wave, Sigmf };

// The kind of own layout a data file carries, by its name: ".wav" for WAV, ".sigmf-data",
// ".sigmf-meta" or ".sigmf" for SigMF (extensions compared without regard to case).
OwnLayoutKind OwnLayoutKindOf(std::string_view dataFile);

struct OwnDescription {
    RecordingLayout layout;
    std::vector<SigmfAnnotation> notes;
    // The recording's own words about itself, one line each.
    std::vector<std::string> comments;
};

// Whether dataFile is read as its own header or metadata says: it carries its own layout,
// and no description beside it (descriptionFile) says otherwise. A WAV file's description
// always does; a SigMF recording's only while it is newer than the metadata.
bool TakesOwnLayout(const std::string& dataFile, const std::string& descriptionFile);

// The description a data file states by itself. nullopt, with the reason, when it carries
// none (OwnLayoutKind::None) or one the program cannot honour.
std::optional<OwnDescription> DescribeOwnLayout(const std::string& dataFile, std::string& error);

// The annotations of a SigMF recording, when its metadata can be read; none otherwise.
std::vector<SigmfAnnotation> ReadOwnNotes(const std::string& dataFile);

// Whether a description was written before the metadata it would follow last changed:
// false when either file is missing.
bool IsOlderThan(const std::string& description, const std::string& metadata);

}  // namespace korvane

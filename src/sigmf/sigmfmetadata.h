#pragma once
// The parts of a SigMF metadata file (".sigmf-meta", JSON in UTF-8) that say how the
// recording's samples lie and what its annotations mark. Reading keeps only these parts,
// so what it holds in memory never grows with what else the file carries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sigmf/sigmfdatatype.h"

namespace korvane {

// One annotation: a stretch of samples with a label and a comment.
struct SigmfAnnotation {
    std::uint64_t sampleStart = 0;
    std::optional<std::uint64_t> sampleCount;
    std::string label;
    std::string comment;

    friend bool operator==(const SigmfAnnotation&, const SigmfAnnotation&) = default;
};

struct SigmfMetadata {
    SigmfFormat format;
    std::uint64_t channels = 1;
    std::optional<double> sampleRateHz;
    // Bytes before the samples of the first capture, and after the last sample.
    std::uint64_t headerBytes = 0;
    std::uint64_t trailingBytes = 0;
    // A capture after the first names header bytes: samples are interrupted inside the
    // data, which a description cannot state.
    bool laterCaptureHeaders = false;
    bool metadataOnly = false;
    std::string description;
    // In file order; entries without a usable "core:sample_start" are left out.
    std::vector<SigmfAnnotation> annotations;
};

// Metadata beyond this size is no description of a recording; it is refused unread.
constexpr std::int64_t kMaxSigmfMetadataBytes = std::int64_t{64} << 20;
// Deeper nesting than this is refused, so that nothing walking the document recurses
// without bound.
constexpr std::size_t kMaxSigmfNesting = 512;

// Parses metadata text. nullopt, with the reason, when it is no JSON object, lacks
// "global" or "core:datatype", or holds a value of the wrong kind for a key used here.
std::optional<SigmfMetadata> ParseSigmfMetadata(std::string_view text, std::string& error);

// Reads a whole metadata file: false, with the reason, when it cannot be read, is no
// regular file or is larger than kMaxSigmfMetadataBytes.
bool ReadSigmfMetadataText(const std::string& path, std::string& text, std::string& error);

}  // namespace korvane

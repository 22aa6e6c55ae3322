#pragma once
// Hands a described recording to SigMF tools: "BASE.sigmf-meta" stating its layout and
// annotations, beside "BASE.sigmf-data", a byte-for-byte copy of the data file or a link
// to it. The samples are never decoded on the way.

#include <optional>
#include <string>
#include <vector>

#include "sigmf/sigmfdatatype.h"

namespace korvane {

class DataSet;

struct SigmfExportRequest {
    std::string base;    // BASE of BASE.sigmf-meta and BASE.sigmf-data
    bool force = false;  // replace files already there
    bool link = false;   // link the data file (hard, else symbolic) instead of copying it
    // The description's comments: "core:description" when the metadata states none.
    std::vector<std::string> comments;
    // The metadata the recording was described from, when it was: its extension keys,
    // unknown members, captures and annotations are kept.
    std::string sourceMetadata;
};

// The SigMF format of the data set's samples. nullopt, with the reason, when SigMF cannot
// state the layout: a source other than a plain disk file, event headers or trailers,
// values that do not fill whole 8, 16 or 32-bit words, TI floats, A-law or mu-law.
std::optional<SigmfFormat> SigmfFormatOf(const DataSet& data, int source, std::string& reason);

// The metadata text for the data set, built on the source metadata when there is one.
// nullopt, with the reason, when that metadata is no JSON object or is nested too deep.
std::optional<std::string> BuildSigmfMetadata(const DataSet& data, const SigmfFormat& format,
                                              const SigmfExportRequest& request,
                                              std::string& error);

// Writes the two files. False, with the reason, when the layout cannot be stated (the
// reason then suggests the interleave conversion), a file is already there without
// request.force, or a file cannot be written; a data file made here is removed again when
// its metadata cannot be written.
bool ExportSigmf(const DataSet& data, int source, const SigmfExportRequest& request,
                 std::string& error);

}  // namespace korvane

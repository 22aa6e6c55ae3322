/*
 * Exports a disk-file recording as a SigMF pair: a ".sigmf-data" file beside a ".sigmf-meta" JSON
 * file. ExportSigmf first has SigmfFormatOf check that the layout can be stated, refuses existing
 * targets unless forced, and builds the metadata by merging the description into any source
 * metadata. Only then does it place the data by copy or link, and it writes the metadata last,
 * removing a data file it created when that write fails. Data goes in under a temporary name
 * beside the target and is renamed into place.
 */
#include "sigmf/sigmfexport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "datasource/dataset.h"
#include "datasource/datasetfactory.h"
#include "datasource/recordinglayout.h"
#include "platform/atomicfile.h"
#include "sigmf/sigmfmetadata.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Kept in the order the source metadata has its members, so a rewritten file differs
// from the one it came from only where the description does.
using Json = nlohmann::ordered_json;

// The description keeps kilohertz as a 32-bit float: its shortest decimal text is what
// the person wrote ("44.1"), and 1000 times that is the rate in hertz without the
// float's widening error.
double SampleRateHz(float rateKHz) {
    // E.g. 44.1f is stored as about 44.0999985, so widening it directly gives about 44099.9985;
    // its shortest text "44.1", parsed as a double and times 1000, lies within the tolerance of
    // 44100, so 44100 is returned.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, rateKHz).ptr;
    double kHz = 0;
    std::from_chars(text, end, kHz);
    const double hz = kHz * 1000;
    const double whole = std::round(hz);
    // The tolerance is relative to the rate, and never below 1e-9 Hz; a rate farther than that
    // from a whole hertz keeps its fraction.
    return std::fabs(hz - whole) <= 1e-9 * std::max(1.0, std::fabs(hz)) ? whole : hz;
}

// The deepest nesting of arrays and objects in JSON text, strings skipped.
std::size_t NestingDepth(std::string_view text) {
    // A backslash skips the next character, so an escaped quote does not end a string; a closer at
    // depth 0 is ignored.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A hidden name ".<name>.<number>.tmp" in the target's own folder, so the later rename stays on
// one file system.
std::string TemporaryBeside(const fs::path& target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    return (target.parent_path() / ("." + target.filename().string() + "." +
                                    std::to_string(random() % 1000000000ULL) + ".tmp"))
        .string();
}

// symlink_status counts a dangling link as present, and any error reports the path as absent.
bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Puts the data at target: a copy, or a link, made under a temporary name and renamed
// into place so that a failure leaves no partial file under the target's name.
bool PlaceData(const fs::path& source, const fs::path& target, bool link, std::string& error) {
    const fs::path temporary = TemporaryBeside(target);
    std::error_code failure;
    if (link) {
        // A hard link comes first; the fallback link points to an absolute path so it resolves
        // from the target's folder.
        fs::create_hard_link(source, temporary, failure);
        if (failure) {
            // Another file system, or a file this user may not link: a symbolic link does.
            failure.clear();
            fs::create_symlink(fs::absolute(source), temporary, failure);
        }
    } else {
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, failure);
    }
    if (!failure) {
        // The rename replaces any file already at target.
        fs::rename(temporary, target, failure);
    }
    if (failure) {
        // The temporary is removed on any failure, and an error from that removal is not reported.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        error = target.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

std::optional<SigmfFormat> SigmfFormatOf(const DataSet& data, int source, std::string& reason) {
    // Only plain disk files are accepted; other source kinds are named by their caption, or by
    // their number when they have none.
    if (source != static_cast<int>(SourceKind::DiskFile)) {
        const char* caption = SourceKindCaption(source);
        reason = std::string("SigMF states plain disk files, not a ") +
                 (caption != nullptr ? caption : "source of kind " + std::to_string(source));
        return std::nullopt;
    }
    // Per-event framing has no SigMF field, so any event header or trailer refuses the export.
    if (data.GetEventHeader() != 0 || data.GetEventTrailer() != 0) {
        reason = "every event has " + std::to_string(data.GetEventHeader()) + " header and " +
                 std::to_string(data.GetEventTrailer()) +
                 " trailer bytes, which SigMF cannot state";
        return std::nullopt;
    }
    SigmfFormat format;
    format.complex = data.GetComplex();
    format.polarity = data.GetPolarity();
    format.bigEndian = data.GetBigEndian();
    switch (data.GetType()) {
        case DataType::Float:
            format.type = DataType::Float;
            format.bits = 32;
            // SigMF floats carry no polarity, so Signed is set whatever the description holds.
            format.polarity = PolarityType::Signed;
            break;
        case DataType::Int: {
            // The bits must fill their bytes exactly; e.g. 12 bits stored in 2 bytes is refused,
            // since 12 ≠ 16.
            const int bytes = ElementBytesOf(DataType::Int, data.GetBits());
            if (data.GetBits() != 8 * bytes) {
                reason = std::to_string(data.GetBits()) + " significant bits in " +
                         std::to_string(bytes) +
                         "-byte values; SigMF states whole 8, 16 or 32-bit values only";
                return std::nullopt;
            }
            format.type = DataType::Int;
            format.bits = data.GetBits();
            break;
        }
        default:
            reason = "SigMF states integers and IEEE floats, not TI floats, A-law or mu-law";
            return std::nullopt;
    }
    // One byte has no order, so little-endian is forced and the datatype name then carries no
    // suffix.
    if (format.bits == 8) {
        format.bigEndian = false;
    }
    return format;
}

std::optional<std::string> BuildSigmfMetadata(const DataSet& data, const SigmfFormat& format,
                                              const SigmfExportRequest& request,
                                              std::string& error) {
    Json document = Json::object();
    // With no source metadata the document starts as an empty object and gains its members below.
    if (!request.sourceMetadata.empty()) {
        // Writing the document back walks it recursively: depth is bounded first.
        if (NestingDepth(request.sourceMetadata) > kMaxSigmfNesting) {
            error = "the source metadata is nested more than " + std::to_string(kMaxSigmfNesting) +
                    " levels deep";
            return std::nullopt;
        }
        // Parsing without exceptions gives a discarded value on bad text, which is no object and
        // is refused below.
        document = Json::parse(request.sourceMetadata, nullptr, false);
        if (!document.is_object()) {
            error = "the source metadata is no JSON object";
            return std::nullopt;
        }
    }

    Json& global = document["global"];
    if (!global.is_object()) {
        global = Json::object();
    }
    global["core:datatype"] = SigmfDatatypeName(format);
    // A version string already in the source is kept; a missing or non-string one is set.
    if (!global.contains("core:version") || !global["core:version"].is_string()) {
        global["core:version"] = "1.0.0";
    }
    // Members the description does not support are erased, so stale source values never survive.
    if (data.GetSampleRate() > 0) {
        global["core:sample_rate"] = SampleRateHz(data.GetSampleRate());
    } else {
        global.erase("core:sample_rate");
    }
    global["core:num_channels"] = data.GetChannels();
    if (data.GetTrailer() > 0) {
        global["core:trailing_bytes"] = data.GetTrailer();
    } else {
        global.erase("core:trailing_bytes");
    }
    // The export always writes a data file, so a metadata-only flag from the source is dropped.
    global.erase("core:metadata_only");
    const bool described = global.contains("core:description") &&
                           global["core:description"].is_string() &&
                           !global["core:description"].get_ref<const std::string&>().empty();
    // Comments, joined by newlines, fill the description only when the source has no non-empty
    // one.
    if (!described && !request.comments.empty()) {
        std::string text;
        for (const std::string& line : request.comments) {
            text += (text.empty() ? "" : "\n") + line;
        }
        global["core:description"] = text;
    }

    // One stretch of samples after the header: the first capture names the header, and no
    // later one may (their samples follow on without a gap).
    Json& captures = document["captures"];
    if (!captures.is_array()) {
        captures = Json::array();
    }
    // A first capture that is not an object gets a new one at sample 0 in front of it, so header
    // bytes always have a place.
    if (captures.empty() || !captures[0].is_object()) {
        captures.insert(captures.begin(), Json{{"core:sample_start", 0}});
    }
    for (std::size_t i = 0; i < captures.size(); ++i) {
        if (!captures[i].is_object()) {
            continue;
        }
        if (i == 0 && data.GetHeader() > 0) {
            captures[i]["core:header_bytes"] = data.GetHeader();
        } else {
            captures[i].erase("core:header_bytes");
        }
    }
    Json& annotations = document["annotations"];
    if (!annotations.is_array()) {
        annotations = Json::array();
    }
    // Two-space indent; invalid UTF-8 in strings is replaced rather than thrown, and a final
    // newline is added.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool ExportSigmf(const DataSet& data, int source, const SigmfExportRequest& request,
                 std::string& error) {
    std::string reason;
    const auto format = SigmfFormatOf(data, source, reason);
    if (!format) {
        error = reason +
                "; convert the recording with the interleave conversion into a plain file of "
                "whole values and export that";
        return false;
    }
    const fs::path metadataPath = request.base + ".sigmf-meta";
    const fs::path dataPath = request.base + ".sigmf-data";
    const fs::path sourceData = data.GetFileName();
    std::error_code failure;
    // When the source already is the target data file, nothing is copied; an error here, such as a
    // missing target, gives false.
    const bool inPlace = fs::equivalent(sourceData, dataPath, failure);
    if (!request.force) {
        for (const fs::path& target : {metadataPath, dataPath}) {
            // In place, the data file is its own source, so only the metadata counts as a clash.
            if (Exists(target) && !(inPlace && target == dataPath)) {
                error = target.string() + " is already there; --force replaces it";
                return false;
            }
        }
    }
    // The metadata is built before any file is touched, so a bad source leaves the disk unchanged.
    const auto text = BuildSigmfMetadata(data, *format, request, error);
    if (!text) {
        return false;
    }
    // Noted before placing, so a failed metadata write removes only a data file this call created.
    const bool dataWasThere = Exists(dataPath);
    if (!inPlace && !PlaceData(sourceData, dataPath, request.link, error)) {
        return false;
    }
    // The metadata is written last, and atomically, so a ".sigmf-meta" appears only beside data
    // already in place.
    if (!WriteFileAtomically(metadataPath.string(), *text)) {
        error = metadataPath.string() + ": cannot be written";
        if (!inPlace && !dataWasThere) {
            fs::remove(dataPath, failure);
        }
        return false;
    }
    return true;
}

}  // namespace korvane

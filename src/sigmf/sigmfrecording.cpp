/*
 * Describes a SigMF recording as a plain disk file for the rest of the program. LocateData finds
 * the metadata text and where the samples lie: for an archive, the member's offset and size;
 * otherwise the sibling ".sigmf-meta" and a stat of the data file. DescribeSigmfRecording parses
 * that metadata and checks it against the data. It then folds archive framing together with SigMF
 * header and trailing bytes into one header and one trailer count of a RecordingLayout. The name
 * helpers compare lowercased extensions.
 */
#include "sigmf/sigmfrecording.h"

#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <limits>

#include "settings/pathtext.h"
#include "sigmf/sigmfarchive.h"

namespace korvane {

namespace {

constexpr std::string_view kMetadataExtension = ".sigmf-meta";
constexpr std::string_view kDataExtension = ".sigmf-data";
constexpr std::string_view kArchiveExtension = ".sigmf";
// The layout stores header, trailer and channel counts as 32-bit signed values, so larger counts
// are refused rather than truncated.
constexpr std::int64_t kMaxDescribedBytes = std::numeric_limits<std::int32_t>::max();

std::string ExtensionOf(std::string_view path) {
    // Lowercased, so "A.SIGMF-META" matches kMetadataExtension; the constants include the dot, as
    // the extracted extension must.
    return LowerAscii(ExtractFileExt(path));
}

// Where the samples lie in the file that is read.
struct DataExtent {
    std::int64_t offset = 0;     // first byte of the data (of the member, in an archive)
    std::int64_t bytes = 0;      // bytes of the data
    std::int64_t fileBytes = 0;  // bytes of the file read
};

// On failure the error names the file at fault. For an archive, only the data member is located,
// and the metadata text comes from inside it.
bool LocateData(const std::string& dataFile, std::string& metadataText, DataExtent& extent,
                std::string& error) {
    if (IsSigmfArchiveName(dataFile)) {
        const auto recording = FindSigmfArchiveRecording(dataFile, error);
        if (!recording) {
            error = dataFile + ": " + error;
            return false;
        }
        metadataText = recording->metadataText;
        extent = {recording->dataOffset, recording->dataBytes, recording->archiveBytes};
        return true;
    }
    const std::string metadata = SigmfMetadataFileFor(dataFile);
    if (!ReadSigmfMetadataText(metadata, metadataText, error)) {
        error = metadata + ": " + error;
        return false;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted; directories and
    // devices are refused below.
    if (stat(dataFile.c_str(), &info) != 0) {
        error = dataFile + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = dataFile + ": not a regular file";
        return false;
    }
    // A plain data file is all data: the offset is 0 and the data and file sizes are equal.
    extent = {0, info.st_size, info.st_size};
    return true;
}

}  // namespace

bool IsSigmfName(std::string_view path) {
    const std::string extension = ExtensionOf(path);
    return extension == kMetadataExtension || extension == kDataExtension ||
           extension == kArchiveExtension;
}

bool IsSigmfArchiveName(std::string_view path) {
    return ExtensionOf(path) == kArchiveExtension;
}

std::string SigmfDataFileFor(std::string_view path) {
    if (ExtensionOf(path) == kMetadataExtension) {
        return ChangeFileExt(path, kDataExtension);
    }
    // A data file, an archive or any other name is returned unchanged.
    return std::string(path);
}

std::string SigmfMetadataFileFor(std::string_view dataFile) {
    if (IsSigmfArchiveName(dataFile)) {
        return std::string(dataFile);
    }
    return ChangeFileExt(dataFile, kMetadataExtension);
}

bool ReadSigmfRecordingMetadata(const std::string& dataFile, std::string& text,
                                std::string& error) {
    DataExtent extent;
    // Runs the same checks as DescribeSigmfRecording, down to the data file's existence, but
    // discards where the data lies.
    return LocateData(dataFile, text, extent, error);
}

std::optional<SigmfRecording> DescribeSigmfRecording(const std::string& dataFile,
                                                     std::string& error) {
    std::string text;
    DataExtent extent;
    if (!LocateData(dataFile, text, extent, error)) {
        return std::nullopt;
    }
    const std::string source =
        IsSigmfArchiveName(dataFile) ? dataFile : SigmfMetadataFileFor(dataFile);
    const auto refuse = [&error, &source](const std::string& reason) {
        error = source + ": " + reason;
        return std::nullopt;
    };
    std::string reason;
    auto metadata = ParseSigmfMetadata(text, reason);
    if (!metadata) {
        return refuse(reason);
    }
    if (metadata->metadataOnly) {
        return refuse("the recording holds metadata only (core:metadata_only), no samples");
    }
    if (metadata->laterCaptureHeaders) {
        return refuse(
            "several captures with header bytes: the samples are interrupted inside the data, "
            "which a description cannot state");
    }
    const auto data = static_cast<std::uint64_t>(extent.bytes);
    // The trailing bytes are compared with what the header leaves, rather than summing the two, so
    // values near 2^64 cannot wrap. For example, data 100 with header 60 and trailing 50 is
    // refused, because 50 > 40.
    if (metadata->headerBytes > data || metadata->trailingBytes > data - metadata->headerBytes) {
        return refuse("core:header_bytes (" + std::to_string(metadata->headerBytes) +
                      ") and core:trailing_bytes (" + std::to_string(metadata->trailingBytes) +
                      ") are more than the " + std::to_string(data) + " bytes of the data");
    }
    // The counts run from the start and end of the file read. For an archive of 10,000 bytes with
    // a member at 512 holding 8,192 bytes and header_bytes 16, the header is 528 and the trailer
    // is 10000 - 512 - 8192 = 1296.
    const auto header = static_cast<std::int64_t>(metadata->headerBytes) + extent.offset;
    const auto trailer = static_cast<std::int64_t>(metadata->trailingBytes) +
                         (extent.fileBytes - extent.offset - extent.bytes);
    if (header > kMaxDescribedBytes || trailer > kMaxDescribedBytes) {
        return refuse("header or trailing bytes beyond the 2 GiB a description can state");
    }
    const SigmfFormat& format = metadata->format;
    // For example, complex 16-bit samples give 2 * 2 = 4 bytes.
    const std::uint64_t sampleBytes = (format.complex ? 2u : 1u) * (format.bits / 8u);
    const std::uint64_t payload = data - metadata->headerBytes - metadata->trailingBytes;
    // One event holds a sample of every channel: a count whose single event is more than
    // the data would only ask the views for arrays of channels that hold nothing.
    if (metadata->channels > 1 &&
        (metadata->channels > payload / sampleBytes || metadata->channels > kMaxDescribedBytes)) {
        return refuse(std::to_string(metadata->channels) + " channels of " +
                      std::to_string(sampleBytes) + " bytes each are more than the " +
                      std::to_string(payload) + " bytes of samples");
    }
    // Stays 0 when the metadata states no rate; 48000 Hz becomes 48 kHz.
    float rateKHz = 0;
    if (metadata->sampleRateHz) {
        const double kHz = *metadata->sampleRateHz * 0.001;
        if (kHz > FLT_MAX) {
            return refuse("core:sample_rate is beyond what a description can state");
        }
        rateKHz = static_cast<float>(kHz);
    }

    SigmfRecording recording;
    RecordingLayout& layout = recording.layout;
    layout.channels = static_cast<std::int32_t>(metadata->channels);
    layout.sampleRateKHz = rateKHz;
    layout.bits = format.bits;
    layout.type = format.type;
    layout.polarity = format.polarity;
    layout.bigEndian = format.bigEndian;
    layout.complex = format.complex;
    // These casts fit because both counts were checked against kMaxDescribedBytes above.
    layout.headerBytes = static_cast<std::int32_t>(header);
    layout.trailerBytes = static_cast<std::int32_t>(trailer);
    recording.annotations = std::move(metadata->annotations);
    recording.description = std::move(metadata->description);
    return recording;
}

}  // namespace korvane

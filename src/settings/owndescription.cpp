/*
 * Works out from a data file's name whether it carries its own layout (a WAV header or SigMF
 * metadata), whether that layout should be used in place of a description beside it, and builds an
 * OwnDescription from it. TakesOwnLayout and DescribeOwnLayout both dispatch on OwnLayoutKindOf,
 * so the name alone decides which reader runs. TakesOwnLayout leans on IsOlderThan, a
 * modification-time comparison. DescribeOwnLayout and ReadOwnNotes report failure through an error
 * string or an empty result rather than by throwing.
 */
#include "settings/owndescription.h"

#include <sys/stat.h>

#include "settings/pathtext.h"
#include "settings/sourceselection.h"
#include "sigmf/sigmfrecording.h"
#include "wav/wavdescription.h"

namespace korvane {

OwnLayoutKind OwnLayoutKindOf(std::string_view dataFile) {
    if (IsSigmfName(dataFile)) {
        return OwnLayoutKind::Sigmf;
    }
    // The extension is lower-cased before comparing, so "run.WAV" is Wave. A name with no
    // extension gives an empty text and so None.
    return LowerAscii(ExtractFileExt(dataFile)) == ".wav" ? OwnLayoutKind::Wave
                                                          : OwnLayoutKind::None;
}

bool TakesOwnLayout(const std::string& dataFile, const std::string& descriptionFile) {
    switch (OwnLayoutKindOf(dataFile)) {
        case OwnLayoutKind::Wave:
            // For WAV, any existing description wins, whatever the files' times.
            return !FileExists(descriptionFile);
        case OwnLayoutKind::Sigmf:
            // IsOlderThan is false when either file is missing, so a missing metadata file leaves
            // an existing description in charge.
            return !FileExists(descriptionFile) ||
                   IsOlderThan(descriptionFile, SigmfMetadataFileFor(dataFile));
        case OwnLayoutKind::None:
            break;
    }
    // None is never read by its own layout.
    return false;
}

std::optional<OwnDescription> DescribeOwnLayout(const std::string& dataFile, std::string& error) {
    OwnDescription own;
    switch (OwnLayoutKindOf(dataFile)) {
        case OwnLayoutKind::Wave: {
            std::string reason;
            // WaveLayout fills reason when the header cannot be mapped to a layout; the data
            // file's name is put in front of it.
            const auto layout = WaveLayout(DescribeWaveFile(dataFile), reason);
            if (!layout) {
                error = dataFile + ": " + reason;
                return std::nullopt;
            }
            own.layout = *layout;
            return own;
        }
        case OwnLayoutKind::Sigmf: {
            // Here error is filled by DescribeSigmfRecording itself, and no file name is added to
            // it.
            auto recording = DescribeSigmfRecording(dataFile, error);
            if (!recording) {
                return std::nullopt;
            }
            own.layout = recording->layout;
            own.notes = std::move(recording->annotations);
            // An empty SigMF description leaves comments empty rather than holding one empty line.
            if (!recording->description.empty()) {
                own.comments = SplitLines(recording->description);
            }
            return own;
        }
        case OwnLayoutKind::None:
            break;
    }
    // Reached only for OwnLayoutKind::None.
    error = dataFile + ": the file does not describe its own layout";
    return std::nullopt;
}

std::vector<SigmfAnnotation> ReadOwnNotes(const std::string& dataFile) {
    std::string text;
    std::string error;
    // The metadata is read only for SigMF names. A read or parse failure gives no notes, and the
    // error text is dropped.
    if (OwnLayoutKindOf(dataFile) != OwnLayoutKind::Sigmf ||
        !ReadSigmfRecordingMetadata(dataFile, text, error)) {
        return {};
    }
    auto metadata = ParseSigmfMetadata(text, error);
    return metadata ? std::move(metadata->annotations) : std::vector<SigmfAnnotation>{};
}

bool IsOlderThan(const std::string& description, const std::string& metadata) {
    struct stat ours {};
    struct stat theirs {};
    if (stat(description.c_str(), &ours) != 0 || stat(metadata.c_str(), &theirs) != 0) {
        return false;
    }
    // Seconds are compared first, then nanoseconds: 100 s + 0.5 against 100 s + 0.7 is older.
    // Equal times give false.
    if (ours.st_mtim.tv_sec != theirs.st_mtim.tv_sec) {
        return ours.st_mtim.tv_sec < theirs.st_mtim.tv_sec;
    }
    return ours.st_mtim.tv_nsec < theirs.st_mtim.tv_nsec;
}

}  // namespace korvane

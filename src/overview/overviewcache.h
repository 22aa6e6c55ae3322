#pragma once
// Where a recording's overview lives and how it is made: a cache file under the user's
// cache folder, named after the recording's path and decoding settings, checked against the
// file's size and modification time, built in one pass over the data as a job, extended
// when the recording grew, and evicted oldest first past a size limit.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "datasource/job.h"
#include "overview/overviewpyramid.h"

namespace korvane {

class FrameReader;
struct FrameLayout;

// Recordings smaller than this are read fast enough whole; the viewer builds no overview.
constexpr std::int64_t kOverviewMinimumFileBytes = 256LL << 20;
// The total size the cache folder's overviews may take by default.
constexpr std::int64_t kOverviewDefaultCacheLimitBytes = 4LL << 30;

struct OverviewRequest {
    std::string dataPath;     // the data file the reader reads
    int sourceKind = 0;       // the data set kind, which decides how frames are found
    std::string cacheFolder;  // empty: KorvaneCacheFolder
    std::int64_t cacheLimitBytes = kOverviewDefaultCacheLimitBytes;
    // Frames per lowest-level block; 0: OverviewBlockFrames of the layout. Tests choose
    // small blocks to reach every level with small files.
    std::int64_t blockFrames = 0;
};

struct OverviewResult {
    std::shared_ptr<const OverviewPyramid> pyramid;  // null unless Complete
    std::int64_t framesRead = 0;                     // frames of the data the job read
    bool reused = false;                             // the cache was current: nothing was read
    bool extended = false;  // the recording grew: only its new frames were read
    std::string error;      // why there is none, for Failed
    JobStatus status = JobStatus::Complete;
};

// What a cache file records of the recording it was made from; the file serves the
// recording while all of it still holds.
struct RecordingIdentity {
    std::string path;       // absolute, links resolved
    std::string layoutKey;  // OverviewLayoutKey
    std::int64_t bytes = 0;
    std::int64_t modifiedNs = 0;

    // Every field in one text, for a cache file to store and compare.
    std::string Text() const;
};
// The identity of the recording reader reads as the file is now; false when the file
// cannot be found.
bool CurrentRecordingIdentity(const FrameReader& reader, const std::string& dataPath,
                              int sourceKind, RecordingIdentity& identity);

// Whether an overview can serve a recording of this layout: real data only, since the
// traces of I/Q data are derived from both parts.
bool OverviewSupported(const FrameLayout& layout);
// The decoding settings that change the values read: any change makes a new overview.
std::string OverviewLayoutKey(const FrameLayout& layout, int sourceKind);
// The cache file of the recording; empty when there is no cache folder.
std::string OverviewCachePath(const FrameReader& reader, const OverviewRequest& request);

// The recording's overview when its cache file is current for reader and the file as it is
// now; null otherwise. Never reads the data.
std::shared_ptr<const OverviewPyramid> OpenOverview(const FrameReader& reader,
                                                    const OverviewRequest& request);

// Whether pyramid is the overview of reader's data as the file is now (its path, size,
// modification time, decoding settings and frame counts). Never reads the data.
bool OverviewIsCurrent(const OverviewPyramid& pyramid, const FrameReader& reader,
                       const OverviewRequest& request);

// Whether pyramid, made before the recording grew (an acquisition in progress), still
// holds the recording's first frames: the same file and layout, no stream shorter than
// it was, and its last whole block reading as it did. Its blocks may then stand in for
// those frames until it is extended. Reads one block of the data.
bool OverviewHoldsFirstFrames(const OverviewPyramid& pyramid, FrameReader& reader,
                              const OverviewRequest& request);

// The job: returns the current overview, extends one whose recording grew, or builds it in
// one pass over every channel; then trims the cache folder to its limit. Progress is in
// frames.
OverviewResult BuildOverview(FrameReader& reader, const OverviewRequest& request,
                             std::stop_token stop = {}, const ProgressCallback& progress = {});

// Removes the recording's cache file; false when there was none.
bool DropOverview(const FrameReader& reader, const OverviewRequest& request);

// Removes the oldest overviews of folder until they take at most limitBytes together; the
// file at keep stays whatever its age.
void TrimOverviewCache(const std::string& folder, std::int64_t limitBytes,
                       const std::string& keep = {});

}  // namespace korvane

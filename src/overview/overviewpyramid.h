#pragma once
// A recording's overview: per channel the minimum, maximum, sum and sum of squares of
// every block of BlockFrames() frames, and of every run of kOverviewFanOut blocks of the
// level below, up to the whole recording. Answers "the extremes of this span" from whole
// blocks, leaving only the partial blocks at its edges to be read from the data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cachefiles.h"

namespace korvane {

// Blocks of one level make one block of the next.
constexpr std::int64_t kOverviewFanOut = 16;

// What one block holds. The extremes skip NaN, as the traces' decimation does; an empty
// block holds +inf and -inf, which leave any running extreme as it is.
struct OverviewEntry {
    double minimum;
    double maximum;
    double sum;
    double sumOfSquares;
};

// The entry of no frames.
OverviewEntry EmptyOverviewEntry();
// Folds value into entry the way the traces fold values: NaN leaves the extremes alone.
inline void AddToEntry(OverviewEntry& entry, double value) {
    entry.minimum = value < entry.minimum ? value : entry.minimum;
    entry.maximum = value > entry.maximum ? value : entry.maximum;
    entry.sum += value;
    entry.sumOfSquares += value * value;
}
void MergeEntry(OverviewEntry& into, const OverviewEntry& from);
// AddToEntry for each of n values: the same extremes; the sums in another order, with four
// running sums apart, so that the fold keeps up with the read.
void AddRangeToEntry(OverviewEntry& entry, const double* values, std::int64_t n);

// Frames per block of the lowest level for samples of sampleBytes bytes: a block covers at
// least 512 bytes of each channel, so the overview stays below 1/15 of the data.
std::int64_t OverviewBlockFrames(int sampleBytes);

// One piece of a span: frames [first, first + count) to read from the data, or (level >=
// 0) whole blocks summed up in the entry.
struct OverviewPiece {
    std::int64_t first = 0;
    std::int64_t count = 0;
    int level = -1;
    const OverviewEntry* entry = nullptr;
};

// The header of a cache file: what the overview was built from and how it is laid out.
struct OverviewHeader {
    std::string dataPath;   // absolute
    std::string layoutKey;  // the decoding settings it was built with
    std::int64_t fileBytes = 0;
    std::int64_t fileModifiedNs = 0;
    std::int32_t channels = 0;
    std::int64_t blockFrames = 256;
    std::int64_t frames = 0;                  // frames of the reader it was built from
    std::vector<std::int64_t> channelFrames;  // samples of each channel
    std::vector<std::int64_t> levelBlocks;    // blocks of each level (each channel)
    std::uint64_t payloadChecksum = 0;

    // Levels and their block counts for frames.
    void Plan();
    std::int64_t LevelFrames(int level) const;
    std::int64_t PayloadEntries() const;
    std::string Serialise() const;
    // False for anything but a well-formed header of this version, with every number
    // bounded by what the file holds.
    static bool Parse(const unsigned char* data, std::size_t size, OverviewHeader& header,
                      std::size_t& payloadOffset);
    // Where the payload starts in a file with this header.
    std::size_t PayloadOffset() const;
};

// A checksum that a torn or altered cache file fails, taken over bytes fed in any pieces.
class OverviewChecksum {
public:
    explicit OverviewChecksum(std::uint64_t seed = 0);
    void Update(const unsigned char* data, std::size_t bytes);
    std::uint64_t Value() const;

private:
    void Chunk(const unsigned char* chunk);
    std::uint64_t m_lanes[4];
    unsigned char m_pending[32] = {};
    std::size_t m_pendingBytes = 0;
    std::uint64_t m_bytes = 0;
};
std::uint64_t ChecksumOf(const unsigned char* data, std::size_t bytes);

// A loaded overview, read-only and shareable between threads.
class OverviewPyramid {
public:
    // Maps and checks the cache file at path; null when it is missing, corrupt or torn.
    static std::shared_ptr<const OverviewPyramid> Load(const std::string& path);

    const OverviewHeader& Header() const { return m_header; }
    std::int64_t BlockFrames() const { return m_header.blockFrames; }
    int Levels() const { return static_cast<int>(m_header.levelBlocks.size()); }
    // Frames of channel whose blocks the overview holds.
    std::int64_t CoveredFrames(std::int32_t channel) const;
    const OverviewEntry& Entry(int level, std::int64_t block, std::int32_t channel) const;

    // Splits frames [first, first + count) of channel into pieces in frame order: the
    // largest whole blocks the overview holds, and between them the frames to read.
    void Pieces(std::int32_t channel, std::int64_t first, std::int64_t count,
                std::vector<OverviewPiece>& pieces) const;

    // The bytes of the cache file.
    std::int64_t FileBytes() const { return static_cast<std::int64_t>(m_file.Size()); }

private:
    OverviewHeader m_header;
    MappedFile m_file;
    const OverviewEntry* m_entries = nullptr;
    std::vector<std::int64_t> m_levelStart;  // entry index where each level starts
};

}  // namespace korvane

#pragma once
// A spectrogram of any length drawn from tiles: at time level L a pixel column holds 2^L
// frames, at frequency level M a pixel row holds 2^M bins, each reduced to its peak (a
// one-frame burst stays visible at every zoom) or its mean power. Tiles of 256 x 256 are
// computed by jobs, first from one frame a column (the spread picture) and then exactly
// from every frame, and kept in a memory cache bounded in bytes.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <stop_token>
#include <vector>

#include "analysis/spectrogram.h"
#include "datasource/framereader.h"

namespace korvane {

enum class SpectrogramReduction : std::uint8_t {
    Peak = 0,
    Mean = 1,
};

constexpr std::int64_t kSpectrogramTileSide = 256;
// Levels beyond this hold more frames a column than any recording has.
constexpr int kSpectrogramMaxLevel = 48;
constexpr std::int64_t kSpectrogramDefaultCacheBytes = std::int64_t{256} << 20;

// What the tiles of one picture are made of: the channel, its frames and how they are
// turned into rows. Frame j starts at sample j * step of the channel.
struct SpectrogramSource {
    std::int32_t channel = 0;
    SpectrogramSettings settings;
    SpectrogramReduction reduction = SpectrogramReduction::Peak;
    std::int64_t frames = 0;  // SpectrogramRows of the channel's samples

    std::int64_t Bins() const { return SpectrogramBins(settings); }
    // Pixel columns (rows) at a level: frames (bins) over 2^level, rounded up.
    std::int64_t Columns(int timeLevel) const;
    std::int64_t Rows(int frequencyLevel) const;
    friend bool operator==(const SpectrogramSource&, const SpectrogramSource&) = default;
};

// A rectangle of pixel columns and rows at one level pair, each value the reduction of
// its frames and bins in dBFS, column by column; NaN where no frame or bin lies.
struct SpectrogramBlockRequest {
    SpectrogramSource source;
    bool exact = true;  // false: one frame a column, the middle one
    int timeLevel = 0;
    std::int64_t firstColumn = 0;
    std::int64_t columns = 0;
    int frequencyLevel = 0;
    std::int64_t firstRow = 0;
    std::int64_t rows = 0;
};

struct SpectrogramBlock {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::vector<float> db;        // db[c * rows + r]
    std::int64_t framesRead = 0;  // frames transformed
    JobStatus status = JobStatus::Complete;

    float At(std::int64_t column, std::int64_t row) const {
        return db[static_cast<std::size_t>(column * rows + row)];
    }
};

// The job behind every tile; progress in frames.
SpectrogramBlock ComputeSpectrogramBlock(FrameReader& reader,
                                         const SpectrogramBlockRequest& request,
                                         std::stop_token stop = {},
                                         const ProgressCallback& progress = {});

struct SpectrogramTileKey {
    int timeLevel = 0;
    int frequencyLevel = 0;
    std::int64_t column = 0;  // tile index across: pixel columns 256 column ...
    std::int64_t row = 0;     // tile index up: pixel rows 256 row ...
    friend auto operator<=>(const SpectrogramTileKey&, const SpectrogramTileKey&) = default;
};

struct SpectrogramTile {
    SpectrogramTileKey key;
    bool exact = false;
    // 256 x 256 values in dBFS, column by column; NaN past the data's end.
    std::vector<float> db;

    float At(std::int64_t column, std::int64_t row) const {
        return db[static_cast<std::size_t>(column * kSpectrogramTileSide + row)];
    }
    static constexpr std::int64_t kBytes = kSpectrogramTileSide * kSpectrogramTileSide * 4;
};

// Tiles of one tile column and one range of tile rows, computed in one pass over the
// frames of that column.
struct SpectrogramTileRequest {
    SpectrogramSource source;
    bool exact = true;
    int timeLevel = 0;
    std::int64_t tileColumn = 0;
    int frequencyLevel = 0;
    std::int64_t firstTileRow = 0;
    std::int64_t tileRows = 1;
};

struct SpectrogramTileResult {
    std::vector<std::shared_ptr<const SpectrogramTile>> tiles;  // none unless Complete
    std::int64_t framesRead = 0;
    JobStatus status = JobStatus::Complete;
};

// The tile job. A stopped job returns no tile at all: a part of a tile is never shown as
// the whole.
SpectrogramTileResult ComputeSpectrogramTiles(FrameReader& reader,
                                              const SpectrogramTileRequest& request,
                                              std::stop_token stop = {},
                                              const ProgressCallback& progress = {});

// Tiles of one source, the least recently used dropped once they take more than the
// limit. An exact tile replaces the spread one of its key, never the other way round.
// Used by one thread.
class SpectrogramTileCache {
public:
    explicit SpectrogramTileCache(std::int64_t limitBytes = kSpectrogramDefaultCacheBytes)
        : m_limit(limitBytes) {}

    // The tile of key, or null; a hit makes it the most recently used.
    std::shared_ptr<const SpectrogramTile> Find(const SpectrogramTileKey& key);
    void Insert(std::shared_ptr<const SpectrogramTile> tile);
    // The tiles of a complete job; nothing of a cancelled or failed one.
    void Take(const SpectrogramTileResult& result);
    void Clear();
    void SetLimit(std::int64_t bytes);
    std::int64_t Bytes() const {
        return static_cast<std::int64_t>(m_tiles.size()) * SpectrogramTile::kBytes;
    }
    std::size_t Size() const { return m_tiles.size(); }

private:
    void Trim();

    struct Entry {
        std::shared_ptr<const SpectrogramTile> tile;
        std::list<SpectrogramTileKey>::iterator use;
    };
    std::int64_t m_limit;
    std::map<SpectrogramTileKey, Entry> m_tiles;
    std::list<SpectrogramTileKey> m_uses;  // most recent first
};

}  // namespace korvane

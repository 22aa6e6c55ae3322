#pragma once
// The spectrogram tiles of whole-recording views kept beside the overview under the user's
// cache folder, so that a recording opened again shows its whole spectrogram at once: one
// file per recording, channel, settings and level pair, checked against the recording as
// it is now, mapped and read a tile at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/spectrogramtiles.h"
#include "overview/overviewcache.h"
#include "platform/cachefiles.h"

namespace korvane {

// A grid of more tiles than this is no whole-recording view and is not kept.
constexpr std::int64_t kSpectrogramStoredTiles = 64;
// The total size the kept spectrograms may take.
constexpr std::int64_t kSpectrogramStoreLimitBytes = std::int64_t{512} << 20;

struct SpectrogramGrid {
    RecordingIdentity recording;
    SpectrogramSource source;
    int timeLevel = 0;
    int frequencyLevel = 0;
    std::string cacheFolder;  // empty: KorvaneCacheFolder

    // Tiles the grid holds across and up.
    std::int64_t TileColumns() const;
    std::int64_t TileRows() const;
    // Whether a grid of this size is kept.
    bool Storable() const;
    // What a file of the grid says of it, compared whole when it is opened.
    std::string Description() const;
};

// The file of the grid; empty when there is no cache folder.
std::string SpectrogramGridPath(const SpectrogramGrid& grid);

// Writes every tile of the grid (tiles holds each key once, all exact) and trims the kept
// spectrograms to their limit. False when the grid is not storable, a tile is missing or
// the file cannot be written.
bool SaveSpectrogramGrid(const SpectrogramGrid& grid,
                         const std::vector<std::shared_ptr<const SpectrogramTile>>& tiles);

// A kept grid, read-only.
class SpectrogramGridFile {
public:
    // Null when there is no current file of the grid, or it is torn or altered.
    static std::unique_ptr<SpectrogramGridFile> Open(const SpectrogramGrid& grid);

    // A copy of the tile of key, or null when the grid holds none.
    std::shared_ptr<const SpectrogramTile> Tile(const SpectrogramTileKey& key) const;
    const SpectrogramGrid& Grid() const { return m_grid; }

private:
    SpectrogramGrid m_grid;
    MappedFile m_file;
    std::size_t m_payload = 0;
};

// Removes the oldest kept spectrograms of folder until they take at most limitBytes, and
// the temporary files of writes killed more than a day ago.
void TrimSpectrogramStore(const std::string& folder, std::int64_t limitBytes);

}  // namespace korvane

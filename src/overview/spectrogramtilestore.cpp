/*
 * Keeps each whole-recording spectrogram grid in one file, named by a checksum of the grid's
 * description. The file is a header of kHeaderBytes (magic, description, payload checksum, NUL
 * padding) followed by every tile's bytes in IndexOf order. SaveSpectrogramGrid reserves the
 * header, appends the tiles while checksumming them, and only then writes the real header at
 * offset 0 and commits. Open maps the file, checks its exact size and compares its header byte for
 * byte with one rebuilt from the grid and the payload. Tile copies single tiles out of that
 * mapping, and TrimSpectrogramStore bounds the folder's total size after each save.
 */
#include "overview/spectrogramtilestore.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "overview/overviewpyramid.h"

namespace korvane {

namespace {

constexpr const char* kSuffix = ".kvs";
constexpr const char* kMagic = "korvane spectrogram tiles 1\n";
// The header (magic, description, checksum) is padded to this many bytes.
constexpr std::size_t kHeaderBytes = 4096;
// One day in nanoseconds; temporary files older than this are taken to be left by writes that were
// killed.
constexpr std::int64_t kStaleTemporaryNs = 24LL * 3600 * 1000000000;
constexpr std::size_t kTileValues = kSpectrogramTileSide * kSpectrogramTileSide;

// A grid's own cacheFolder wins over the default; create is true only on the saving path.
std::string Folder(const SpectrogramGrid& grid, bool create) {
    return grid.cacheFolder.empty() ? KorvaneCacheFolder(create) : grid.cacheFolder;
}

// Always 16 digits, so the header's length does not depend on the checksum's value.
std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Padding to kHeaderBytes lets Open compare whole headers with one memcmp. Fixed text is 28
// (magic) + 10 + 16 + 1 = 55 bytes, which is why Save keeps the description 64 bytes under the
// limit: resize would otherwise cut the checksum off.
std::string HeaderOf(const SpectrogramGrid& grid, std::uint64_t checksum) {
    std::string header = kMagic + grid.Description() + "\nchecksum " + Hex(checksum) + "\n";
    header.resize(kHeaderBytes, '\0');
    return header;
}

// Tiles are stored column by column of the grid, each tile's rows of tiles in turn.
std::int64_t IndexOf(const SpectrogramGrid& grid, const SpectrogramTileKey& key) {
    // A key of another level pair or outside the grid gives -1, which Save rejects and Tile
    // answers with null.
    if (key.timeLevel != grid.timeLevel || key.frequencyLevel != grid.frequencyLevel ||
        key.column < 0 || key.column >= grid.TileColumns() || key.row < 0 ||
        key.row >= grid.TileRows()) {
        return -1;
    }
    // With 3 rows of tiles, column 2 row 1 is entry 2 * 3 + 1 = 7.
    return key.column * grid.TileRows() + key.row;
}

}  // namespace

std::int64_t SpectrogramGrid::TileColumns() const {
    const std::int64_t columns = source.Columns(timeLevel);
    // Rounds up: as many columns as a tile side give 1 tile, one more gives 2. Zero or negative
    // counts give 0.
    return columns <= 0 ? 0 : (columns - 1) / kSpectrogramTileSide + 1;
}

std::int64_t SpectrogramGrid::TileRows() const {
    const std::int64_t rows = source.Rows(frequencyLevel);
    return rows <= 0 ? 0 : (rows - 1) / kSpectrogramTileSide + 1;
}

bool SpectrogramGrid::Storable() const {
    const std::int64_t across = TileColumns();
    const std::int64_t up = TileRows();
    // Both counts must be positive and their product at most 64: 8 by 8 is kept, 9 by 8 is not.
    return across > 0 && up > 0 && across <= kSpectrogramStoredTiles &&
           across * up <= kSpectrogramStoredTiles;
}

std::string SpectrogramGrid::Description() const {
    std::ostringstream text;
    // 17 significant digits round-trip a double, so settings that differ only in their last bits
    // describe different grids.
    text.precision(17);
    const SpectrogramSettings& s = source.settings;
    text << recording.Text() << "\nchannel " << source.channel << "\nframes " << source.frames
         << "\npoints " << s.points << "\nstep " << s.step << "\nwindow "
         << static_cast<int>(s.window) << "\nbeta " << s.kaiserBeta << "\ncomplex " << s.complex
         << "\nfullscale " << s.fullScale << "\nreduction " << static_cast<int>(source.reduction)
         << "\nlevels " << timeLevel << " " << frequencyLevel;
    return text.str();
}

std::string SpectrogramGridPath(const SpectrogramGrid& grid) {
    const std::string folder = Folder(grid, false);
    if (folder.empty()) {
        return {};
    }
    const std::string description = grid.Description();
    // Two grids whose descriptions hash to the same name still differ in their headers, so Open
    // refuses the other's file.
    return folder + "/" +
           Hex(ChecksumOf(reinterpret_cast<const unsigned char*>(description.data()),
                          description.size())) +
           kSuffix;
}

bool SaveSpectrogramGrid(const SpectrogramGrid& grid,
                         const std::vector<std::shared_ptr<const SpectrogramTile>>& tiles) {
    if (!grid.Storable() || grid.Description().size() + 64 > kHeaderBytes) {
        return false;
    }
    const std::int64_t count = grid.TileColumns() * grid.TileRows();
    std::vector<const SpectrogramTile*> ordered(static_cast<std::size_t>(count), nullptr);
    for (const auto& tile : tiles) {
        const std::int64_t index = tile == nullptr ? -1 : IndexOf(grid, tile->key);
        // A null tile, a foreign key, an inexact tile or one of the wrong size fails the whole
        // save. A key given twice keeps the later tile.
        if (index < 0 || !tile->exact || tile->db.size() != kTileValues) {
            return false;
        }
        ordered[static_cast<std::size_t>(index)] = tile.get();
    }
    // Any slot left unfilled means a tile is missing.
    if (std::find(ordered.begin(), ordered.end(), nullptr) != ordered.end()) {
        return false;
    }
    const std::string folder = Folder(grid, true);
    if (folder.empty()) {
        return false;
    }
    const std::string path = SpectrogramGridPath(grid);
    StagedFile file;
    if (!file.Create(path)) {
        return false;
    }
    OverviewChecksum checksum;
    // The checksum is known only after every tile is appended, so zeros hold the header's place
    // until WriteAt.
    const std::string placeholder(kHeaderBytes, '\0');
    bool ok = file.Append(placeholder.data(), placeholder.size());
    for (const SpectrogramTile* tile : ordered) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(tile->db.data());
        checksum.Update(bytes, SpectrogramTile::kBytes);
        ok = ok && file.Append(bytes, SpectrogramTile::kBytes);
    }
    const std::string header = HeaderOf(grid, checksum.Value());
    ok = ok && file.WriteAt(0, header.data(), header.size()) && file.Commit();
    if (ok) {
        TrimSpectrogramStore(folder, kSpectrogramStoreLimitBytes);
    }
    return ok;
}

std::unique_ptr<SpectrogramGridFile> SpectrogramGridFile::Open(const SpectrogramGrid& grid) {
    const std::string path = SpectrogramGridPath(grid);
    if (path.empty() || !grid.Storable()) {
        return nullptr;
    }
    auto opened = std::unique_ptr<SpectrogramGridFile>(new SpectrogramGridFile);
    if (!opened->m_file.Open(path)) {
        return nullptr;
    }
    const std::size_t tiles = static_cast<std::size_t>(grid.TileColumns() * grid.TileRows());
    const std::size_t size = opened->m_file.Size();
    // The exact size guarantees that Tile's copy stays inside the mapping for every index IndexOf
    // accepts.
    if (size != kHeaderBytes + tiles * SpectrogramTile::kBytes) {
        return nullptr;
    }
    const auto* data = opened->m_file.Data();
    const std::string expected =
        HeaderOf(grid, ChecksumOf(data + kHeaderBytes, size - kHeaderBytes));
    // A single comparison checks the magic, the recording's identity, every setting, both levels
    // and the payload checksum.
    if (std::memcmp(data, expected.data(), kHeaderBytes) != 0) {
        return nullptr;
    }
    TouchFile(path);
    opened->m_grid = grid;
    opened->m_payload = kHeaderBytes;
    return opened;
}

std::shared_ptr<const SpectrogramTile> SpectrogramGridFile::Tile(
    const SpectrogramTileKey& key) const {
    const std::int64_t index = IndexOf(m_grid, key);
    if (index < 0) {
        return nullptr;
    }
    auto tile = std::make_shared<SpectrogramTile>();
    tile->key = key;
    tile->exact = true;
    tile->db.resize(kTileValues);
    std::memcpy(
        tile->db.data(),
        m_file.Data() + m_payload + static_cast<std::size_t>(index) * SpectrogramTile::kBytes,
        SpectrogramTile::kBytes);
    return tile;
}

void TrimSpectrogramStore(const std::string& folder, std::int64_t limitBytes) {
    const std::int64_t stale = CurrentTimeNs() - kStaleTemporaryNs;
    for (const CacheEntry& entry : ListCacheEntries(folder, ".tmp")) {
        if (entry.modifiedNs < stale &&
            entry.path.find(std::string(kSuffix) + ".") != std::string::npos) {
            RemoveFile(entry.path);
        }
    }
    std::vector<CacheEntry> entries = ListCacheEntries(folder, kSuffix);
    // Oldest modification first, so those are removed first.
    std::sort(entries.begin(), entries.end(),
              [](const CacheEntry& a, const CacheEntry& b) { return a.modifiedNs < b.modifiedNs; });
    std::int64_t total = 0;
    for (const CacheEntry& entry : entries) {
        total += entry.bytes;
    }
    for (const CacheEntry& entry : entries) {
        if (total <= limitBytes) {
            break;
        }
        // A file that cannot be removed still counts toward the total, and the loop moves on to
        // the next one.
        if (RemoveFile(entry.path)) {
            total -= entry.bytes;
        }
    }
}

}  // namespace korvane

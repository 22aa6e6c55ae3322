/*
 * Builds dBFS spectrogram tiles at power-of-two zoom levels: a pixel column covers 2^timeLevel
 * frames and a pixel row covers 2^frequencyLevel bins. ComputeSpectrogramBlock reads either every
 * frame (exact) or one middle frame per column through ReadSpectrogramPower. Its sink feeds a
 * ColumnFolder, which accumulates one column and flushes it to dBFS when the frame's column
 * changes. ComputeSpectrogramTiles asks for a block one tile wide and tileRows tiles tall, then
 * slices it into square tiles. SpectrogramTileCache keeps tiles by key with a use list, most
 * recent first, and evicts from the back while over its byte limit.
 */
#include "analysis/spectrogramtiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/spectrogramreader.h"

namespace korvane {

namespace {

// A block of more values than this is refused: what one job holds stays within 64 MiB.
constexpr std::int64_t kMaxBlockValues = std::int64_t{1} << 24;
// Tile rows one job computes at most.
constexpr std::int64_t kMaxTileRows = 64;

// Cells that no frame reaches keep this NaN.
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

std::int64_t Span(int level) {
    return std::int64_t{1} << level;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    // Zero for a ≤ 0; for example 10 frames at span 4 give 3 columns.
    return a <= 0 ? 0 : (a - 1) / b + 1;
}

// Folds the power rows of the frames of one pixel column and reduces them to its pixel
// rows.
class ColumnFolder {
public:
    ColumnFolder(const SpectrogramBlockRequest& request, std::int64_t binBegin, std::int64_t binEnd)
        : m_request(request),
          m_binBegin(binBegin),
          m_sums(static_cast<std::size_t>(binEnd - binBegin)),
          m_rowPower(static_cast<std::size_t>(request.rows)) {}

    // The first frame of a column overwrites instead of combining, so nothing needs clearing
    // between columns. Peak keeps the maximum; otherwise powers are summed in double.
    void Add(const float* power) {
        const float* p = power + m_binBegin;
        const std::size_t n = m_sums.size();
        if (m_request.source.reduction == SpectrogramReduction::Peak) {
            for (std::size_t k = 0; k < n; ++k) {
                m_sums[k] = m_frames == 0 || p[k] > m_sums[k] ? p[k] : m_sums[k];
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                m_sums[k] = (m_frames == 0 ? 0.0 : m_sums[k]) + p[k];
            }
        }
        ++m_frames;
    }

    // Writes the column's rows in dBFS to out and starts the next column.
    void Flush(float* out) {
        // Rows are groups of perRow bins, and the last group may be shorter. A mean divides by
        // frames × bins; for example 4 frames of 2-bin rows divide by 8. Rows past the last bin
        // are left untouched, so they stay NaN. The frame count is reset for the next column.
        if (m_frames == 0) {
            return;
        }
        const std::int64_t perRow = Span(m_request.frequencyLevel);
        const auto bins = static_cast<std::int64_t>(m_sums.size());
        const bool peak = m_request.source.reduction == SpectrogramReduction::Peak;
        std::int64_t filled = 0;
        for (std::int64_t r = 0; r < m_request.rows; ++r) {
            const std::int64_t from = r * perRow;
            const std::int64_t to = std::min(bins, from + perRow);
            if (from >= to) {
                break;
            }
            double value = m_sums[static_cast<std::size_t>(from)];
            for (std::int64_t k = from + 1; k < to; ++k) {
                const double v = m_sums[static_cast<std::size_t>(k)];
                value = peak ? (v > value ? v : value) : value + v;
            }
            if (!peak) {
                value /= static_cast<double>(m_frames) * static_cast<double>(to - from);
            }
            m_rowPower[static_cast<std::size_t>(r)] = static_cast<float>(value);
            filled = r + 1;
        }
        PowerToDbfs(m_rowPower.data(), out, static_cast<std::size_t>(filled));
        m_frames = 0;
    }

private:
    // Held by reference: the request must outlive the folder, as it does inside
    // ComputeSpectrogramBlock.
    const SpectrogramBlockRequest& m_request;
    std::int64_t m_binBegin;
    std::vector<double> m_sums;
    std::vector<float> m_rowPower;
    std::int64_t m_frames = 0;
};

// Each of columns and rows is checked against 2^24 before their product, so the product cannot
// overflow.
bool Usable(const SpectrogramBlockRequest& r) {
    return SpectrogramSettingsError(r.source.settings).empty() && r.timeLevel >= 0 &&
           r.timeLevel <= kSpectrogramMaxLevel && r.frequencyLevel >= 0 &&
           r.frequencyLevel <= kSpectrogramMaxLevel && r.firstColumn >= 0 && r.firstRow >= 0 &&
           r.columns >= 0 && r.rows >= 0 && r.columns <= kMaxBlockValues &&
           r.rows <= kMaxBlockValues && r.columns * r.rows <= kMaxBlockValues &&
           r.source.frames >= 0;
}

}  // namespace

std::int64_t SpectrogramSource::Columns(int timeLevel) const {
    return CeilDiv(frames, Span(timeLevel));
}

std::int64_t SpectrogramSource::Rows(int frequencyLevel) const {
    return CeilDiv(Bins(), Span(frequencyLevel));
}

SpectrogramBlock ComputeSpectrogramBlock(FrameReader& reader,
                                         const SpectrogramBlockRequest& request,
                                         std::stop_token stop, const ProgressCallback& progress) {
    SpectrogramBlock block;
    if (!Usable(request)) {
        block.status = JobStatus::Failed;
        return block;
    }
    block.columns = request.columns;
    block.rows = request.rows;
    block.db.assign(static_cast<std::size_t>(request.columns * request.rows), kNoValue);
    const SpectrogramSource& source = request.source;
    const std::int64_t perColumn = Span(request.timeLevel);
    const std::int64_t columnEnd =
        std::min(request.firstColumn + request.columns, source.Columns(request.timeLevel));
    // firstRow is clamped to the row count, which keeps binBegin in range. For example, with 513
    // bins at frequencyLevel 2 (129 rows), firstRow 128 and rows 256 give bins 512 to 513.
    const std::int64_t binBegin = std::min(request.firstRow, source.Rows(request.frequencyLevel)) *
                                  Span(request.frequencyLevel);
    const std::int64_t binEnd =
        std::min(source.Bins(),
                 std::min(request.firstRow + request.rows, source.Rows(request.frequencyLevel)) *
                     Span(request.frequencyLevel));
    if (request.firstColumn >= columnEnd || binBegin >= binEnd) {
        return block;
    }

    ColumnFolder folder(request, binBegin, binEnd);
    std::int64_t current = -1;
    // Frames arrive in order, so a change of column means the previous one is complete; it is
    // flushed to its slot at (column − firstColumn) · rows. The last column is flushed after
    // reading.
    const auto sink = [&](std::int64_t frame, const float* power) {
        const std::int64_t column = frame / perColumn;
        if (column != current) {
            if (current >= 0) {
                folder.Flush(&block.db[static_cast<std::size_t>((current - request.firstColumn) *
                                                                request.rows)]);
            }
            current = column;
        }
        folder.Add(power);
    };

    SpectrogramFrames frames;
    frames.channel = source.channel;
    ReadResult read;
    if (request.exact) {
        frames.first = request.firstColumn * perColumn;
        // At timeLevel 3 with firstColumn 2, columnEnd 5 and 37 frames: first = 16 and count =
        // min(37, 40) − 16 = 21.
        frames.count = std::min(source.frames, columnEnd * perColumn) - frames.first;
        read = ReadSpectrogramPower(reader, source.settings, frames, sink, stop, progress);
    } else {
        // The middle frame of each column; a last column cut short by the data's end has
        // its middle nearer.
        const std::int64_t half = perColumn / 2;
        // Counts the columns whose middle frame j · perColumn + half exists. With 34 frames,
        // perColumn 8 and half 4, (34 − 5) / 8 + 1 = 4, so columns 0 to 3 qualify.
        const std::int64_t withMiddle =
            source.frames > half ? (source.frames - half - 1) / perColumn + 1 : 0;
        const std::int64_t whole = std::min(columnEnd, withMiddle) - request.firstColumn;
        frames.first = request.firstColumn * perColumn + half;
        frames.count = std::max<std::int64_t>(whole, 0);
        frames.stride = perColumn;
        read = ReadSpectrogramPower(reader, source.settings, frames, sink, stop, progress);
        // In that example column 4 holds only frames 32 and 33, so one extra frame is read for it
        // without progress reports.
        if (read.status == JobStatus::Complete && frames.count < columnEnd - request.firstColumn) {
            const std::int64_t last = columnEnd - 1;
            SpectrogramFrames tail;
            tail.channel = source.channel;
            // Midway between the column's first frame and the last frame of the data, rounded
            // down: (32 + 33) / 2 = 32.
            tail.first = (last * perColumn + source.frames - 1) / 2;
            tail.count = 1;
            const ReadResult more = ReadSpectrogramPower(reader, source.settings, tail, sink, stop);
            read.frames += more.frames;
            read.status = more.status;
        }
    }
    block.framesRead = read.frames;
    block.status = read.status;
    // A cancelled or failed read leaves the pending column unwritten, so its cells stay NaN.
    if (read.status == JobStatus::Complete && current >= 0) {
        folder.Flush(
            &block.db[static_cast<std::size_t>((current - request.firstColumn) * request.rows)]);
    }
    return block;
}

SpectrogramTileResult ComputeSpectrogramTiles(FrameReader& reader,
                                              const SpectrogramTileRequest& request,
                                              std::stop_token stop,
                                              const ProgressCallback& progress) {
    SpectrogramTileResult result;
    // The tileColumn bound keeps tileColumn · kSpectrogramTileSide from overflowing, and tileRows
    // is limited to kMaxTileRows per job.
    if (request.tileColumn < 0 || request.firstTileRow < 0 || request.tileRows < 1 ||
        request.tileRows > kMaxTileRows ||
        request.tileColumn > std::numeric_limits<std::int64_t>::max() / kSpectrogramTileSide ||
        request.firstTileRow > kMaxBlockValues) {
        result.status = JobStatus::Failed;
        return result;
    }
    SpectrogramBlockRequest block;
    block.source = request.source;
    block.exact = request.exact;
    block.timeLevel = request.timeLevel;
    block.firstColumn = request.tileColumn * kSpectrogramTileSide;
    block.columns = kSpectrogramTileSide;
    block.frequencyLevel = request.frequencyLevel;
    block.firstRow = request.firstTileRow * kSpectrogramTileSide;
    block.rows = request.tileRows * kSpectrogramTileSide;
    const SpectrogramBlock values = ComputeSpectrogramBlock(reader, block, stop, progress);
    result.framesRead = values.framesRead;
    result.status = values.status;
    if (values.status != JobStatus::Complete) {
        return result;
    }
    // The block stores each column's rows contiguously, and so does a tile. Tile t therefore
    // takes, from every column, the rows starting at t · kSpectrogramTileSide.
    for (std::int64_t t = 0; t < request.tileRows; ++t) {
        auto tile = std::make_shared<SpectrogramTile>();
        tile->key = {request.timeLevel, request.frequencyLevel, request.tileColumn,
                     request.firstTileRow + t};
        tile->exact = request.exact;
        tile->db.resize(static_cast<std::size_t>(kSpectrogramTileSide * kSpectrogramTileSide));
        for (std::int64_t c = 0; c < kSpectrogramTileSide; ++c) {
            const float* from =
                &values.db[static_cast<std::size_t>(c * values.rows + t * kSpectrogramTileSide)];
            std::copy(from, from + kSpectrogramTileSide,
                      tile->db.begin() + static_cast<std::ptrdiff_t>(c * kSpectrogramTileSide));
        }
        result.tiles.push_back(std::move(tile));
    }
    return result;
}

// A hit moves the key to the front of the use list; a miss returns null without changing anything.
std::shared_ptr<const SpectrogramTile> SpectrogramTileCache::Find(const SpectrogramTileKey& key) {
    const auto it = m_tiles.find(key);
    if (it == m_tiles.end()) {
        return nullptr;
    }
    m_uses.splice(m_uses.begin(), m_uses, it->second.use);
    return it->second.tile;
}

// Null tiles are ignored. An existing key is replaced and refreshed unless it would swap an exact
// tile for an inexact one. A new key goes to the front, and Trim may then evict older tiles.
void SpectrogramTileCache::Insert(std::shared_ptr<const SpectrogramTile> tile) {
    if (tile == nullptr) {
        return;
    }
    const auto it = m_tiles.find(tile->key);
    if (it != m_tiles.end()) {
        if (it->second.tile->exact && !tile->exact) {
            return;
        }
        it->second.tile = std::move(tile);
        m_uses.splice(m_uses.begin(), m_uses, it->second.use);
        return;
    }
    const SpectrogramTileKey key = tile->key;
    m_uses.push_front(key);
    m_tiles.emplace(key, Entry{std::move(tile), m_uses.begin()});
    Trim();
}

// Results that are not Complete add nothing.
void SpectrogramTileCache::Take(const SpectrogramTileResult& result) {
    if (result.status != JobStatus::Complete) {
        return;
    }
    for (const auto& tile : result.tiles) {
        Insert(tile);
    }
}

void SpectrogramTileCache::Clear() {
    m_tiles.clear();
    m_uses.clear();
}

// The new limit takes effect at once, evicting tiles as needed.
void SpectrogramTileCache::SetLimit(std::int64_t bytes) {
    m_limit = bytes;
    Trim();
}

// Evicts from the least recently used end until Bytes() no longer exceeds the limit or the cache
// is empty.
void SpectrogramTileCache::Trim() {
    while (!m_uses.empty() && Bytes() > m_limit) {
        m_tiles.erase(m_uses.back());
        m_uses.pop_back();
    }
}

}  // namespace korvane

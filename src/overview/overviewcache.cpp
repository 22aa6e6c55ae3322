/*
 * Finds, checks, builds and evicts the cached overview of a recording. A cache path is a checksum
 * of the recording's path and layout key. A loaded pyramid serves only while its header still
 * matches the file's size, modification time, layout and frame counts. BuildOverview first plans a
 * header and either reuses an older file or keeps the part of it that still holds. It then
 * reserves the header's space, streams level-0 rows through PyramidWriter, which folds the upper
 * levels in memory, and writes the real header over the reserved space before committing.
 * ReadRowsShared splits long reads among forked readers but hands rows on in frame order.
 */
#include "overview/overviewcache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "datasource/framereader.h"
#include "platform/cachefiles.h"

namespace korvane {

namespace {

// Cache files end in this, and TrimOverviewCache also uses it to tell its own leftover temporaries
// from other .tmp files in the folder.
constexpr const char* kCacheSuffix = ".kvo";
// A temporary file untouched this long belongs to no running build.
constexpr std::int64_t kStaleTemporaryNs = 24LL * 3600 * 1000000000;
// Level-0 rows written at a time.
constexpr std::size_t kRowsPerWrite = 4096;
// Readers that share one build at most; with fewer processors, as many as there are.
constexpr unsigned kMaxBuildReaders = 4;
// Below this many frames a build reads alone: threads would cost more than they save.
constexpr std::int64_t kParallelBuildFrames = 1 << 22;
// Entries each reader of a shared build holds between two hand-overs (2 MiB).
constexpr std::int64_t kEntriesPerPart = 1 << 16;

// An empty cacheFolder falls back to KorvaneCacheFolder(true); BuildOverview goes through here,
// while the lookups further down pass false instead.
std::string Folder(const OverviewRequest& request) {
    return request.cacheFolder.empty() ? KorvaneCacheFolder(true) : request.cacheFolder;
}

// Gives exactly 16 lowercase digits, most significant first and zero-padded: 0xAB gives fourteen
// zeros followed by "ab".
std::string Hex(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// What the cache file of the recording must say of it now.
using Identity = RecordingIdentity;

bool CurrentIdentity(const FrameReader& reader, const OverviewRequest& request, Identity& id) {
    return CurrentRecordingIdentity(reader, request.dataPath, request.sourceKind, id);
}

// The NUL between path and layout key keeps different pairs such as ("a", "bc") and ("ab", "c")
// from hashing the same text. An empty folder gives an empty path, which callers read as "no cache
// folder".
std::string CachePathOf(const std::string& folder, const Identity& id) {
    if (folder.empty()) {
        return {};
    }
    std::string key = id.path;
    key.push_back('\0');
    key += id.layoutKey;
    return folder + "/" +
           Hex(ChecksumOf(reinterpret_cast<const unsigned char*>(key.data()), key.size())) +
           kCacheSuffix;
}

// An explicit request.blockFrames wins; otherwise OverviewBlockFrames gives 256 frames for samples
// of two or more bytes and 512 for smaller ones.
std::int64_t BlockFramesFor(const FrameReader& reader, const OverviewRequest& request) {
    return request.blockFrames > 0 ? request.blockFrames
                                   : OverviewBlockFrames(reader.Layout().sampleBytes);
}

// Compares the format only: path, layout key, channel count and block size. KeptRows relies on
// this alone, because a grown recording differs in bytes, time and frames.
bool SameFormat(const OverviewHeader& header, const Identity& id, const FrameReader& reader,
                const OverviewRequest& request) {
    return header.dataPath == id.path && header.layoutKey == id.layoutKey &&
           header.channels == reader.Layout().channels &&
           header.blockFrames == BlockFramesFor(reader, request);
}

// Also demands the exact size, modification time, total frame count and every channel's frame
// count, so any change, growth included, makes the file stale.
bool Current(const OverviewHeader& header, const Identity& id, const FrameReader& reader,
             const OverviewRequest& request) {
    if (!SameFormat(header, id, reader, request) || header.fileBytes != id.bytes ||
        header.fileModifiedNs != id.modifiedNs || header.frames != reader.Frames()) {
        return false;
    }
    // channelFrames has one slot per channel in both a parsed and a planned header, so this
    // indexing stays in range.
    for (std::int32_t c = 0; c < header.channels; ++c) {
        if (header.channelFrames[static_cast<std::size_t>(c)] != reader.ChannelFrames(c)) {
            return false;
        }
    }
    return true;
}

// Writes the payload as it is produced: level-0 rows straight to the file, the levels above
// folded in memory (1/15 of level 0) and written after it.
class PyramidWriter {
public:
    // Slot 0 of m_upper and m_pending stays unused, because level-0 rows go through m_rows to the
    // file. Each upper level reserves its full block count from levelBlocks, so appending to it
    // never reallocates.
    PyramidWriter(StagedFile& file, const OverviewHeader& header)
        : m_file(file),
          m_channels(static_cast<std::size_t>(header.channels)),
          m_upper(header.levelBlocks.size()),
          m_pending(header.levelBlocks.size()),
          m_pendingRows(header.levelBlocks.size(), 0) {
        for (std::size_t level = 1; level < m_pending.size(); ++level) {
            m_pending[level].assign(m_channels, EmptyOverviewEntry());
            m_upper[level].reserve(static_cast<std::size_t>(header.levelBlocks[level]) *
                                   m_channels);
        }
        m_rows.reserve(kRowsPerWrite * m_channels);
    }

    // Rows must arrive in block order from block 0. Each row is buffered for writing and also
    // folded into level 1 at once, so the upper levels are complete when the last row arrives.
    void AddRow(const OverviewEntry* row) {
        m_rows.insert(m_rows.end(), row, row + m_channels);
        if (m_rows.size() >= kRowsPerWrite * m_channels) {
            Flush();
        }
        Fold(1, row);
    }

    // Writes the remaining level-0 rows and then each upper level in turn, which gives the payload
    // order Load indexes. Fan-out groups still partial in m_pending are dropped, which matches the
    // floor division in Plan. The call returns false if any Append failed.
    bool Finish() {
        Flush();
        for (std::size_t level = 1; level < m_upper.size(); ++level) {
            Write(m_upper[level].data(), m_upper[level].size());
        }
        return m_ok;
    }
    std::uint64_t Checksum() const { return m_checksum.Value(); }

private:
    // Merges one row into the level's pending row. Every kOverviewFanOut merges complete a block,
    // which is appended to the level and folded into the level above. With a fan-out of F, row
    // number F·F completes the first level-2 block. Recursion ends past the last planned level.
    void Fold(std::size_t level, const OverviewEntry* row) {
        if (level >= m_pending.size()) {
            return;
        }
        std::vector<OverviewEntry>& pending = m_pending[level];
        for (std::size_t c = 0; c < m_channels; ++c) {
            MergeEntry(pending[c], row[c]);
        }
        if (++m_pendingRows[level] == kOverviewFanOut) {
            std::vector<OverviewEntry>& upper = m_upper[level];
            upper.insert(upper.end(), pending.begin(), pending.end());
            m_pendingRows[level] = 0;
            std::fill(pending.begin(), pending.end(), EmptyOverviewEntry());
            Fold(level + 1, upper.data() + upper.size() - m_channels);
        }
    }

    void Flush() {
        Write(m_rows.data(), m_rows.size());
        m_rows.clear();
    }

    // The checksum runs over every byte in append order, so it equals the ChecksumOf that Load
    // computes over the whole payload. After one failed Append, m_ok stays false while later
    // writes still go ahead.
    void Write(const OverviewEntry* entries, std::size_t count) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entries);
        m_checksum.Update(bytes, count * sizeof(OverviewEntry));
        m_ok = m_file.Append(bytes, count * sizeof(OverviewEntry)) && m_ok;
    }

    StagedFile& m_file;
    std::size_t m_channels;
    // Level-0 rows not yet written to the file.
    std::vector<OverviewEntry> m_rows;
    // Finished blocks of each level above 0, kept until Finish writes them.
    std::vector<std::vector<OverviewEntry>> m_upper;
    // Per level, the merge of the block being filled.
    std::vector<std::vector<OverviewEntry>> m_pending;
    // Per level, the rows merged into the pending block so far.
    std::vector<std::int64_t> m_pendingRows;
    OverviewChecksum m_checksum;
    bool m_ok = true;
};

// Reads frames [first, first + rows * blockFrames) of every channel and hands each block's
// row of entries to onRow.
template <class OnRow>
ReadResult ReadRows(FrameReader& reader, std::int64_t blockFrames, std::int64_t first,
                    std::int64_t rows, OnRow&& onRow, std::stop_token stop,
                    const ProgressCallback& progress) {
    // Every channel is read, and row[c] collects channel c.
    const std::vector<ReadColumn> columns = AllChannels(reader.Layout());
    const std::size_t channels = columns.size();
    std::vector<OverviewEntry> row(channels, EmptyOverviewEntry());
    // Frames already in the current row. The count carries over between reader callbacks, because
    // the reader's blocks need not line up with overview blocks.
    std::int64_t filled = 0;
    return reader.ReadFrames(
        first, rows * blockFrames, columns,
        [&](const FrameBlock& block) {
            std::int64_t at = 0;
            while (at < block.Count()) {
                // Takes frames only up to the end of the current overview block. With blockFrames
                // 256 and filled 200, a reader block of 100 frames gives take 56, which emits a
                // row, and the remaining 44 frames start the next row.
                const std::int64_t take = std::min(block.Count() - at, blockFrames - filled);
                for (std::size_t c = 0; c < channels; ++c) {
                    AddRangeToEntry(row[c], block.I(c).data() + at, take);
                }
                at += take;
                filled += take;
                if (filled == blockFrames) {
                    onRow(row.data());
                    std::fill(row.begin(), row.end(), EmptyOverviewEntry());
                    filled = 0;
                }
            }
            // Always asks for more; stopping is left to the stop token.
            return true;
        },
        stop, progress);
}

// ReadRows for a long stretch, with forks of the reader on threads of their own: the rows
// are read in rounds, each round's rows split among the readers and read at once, and
// then handed to onRow in order on the calling thread. Each row is folded from the same
// values as one reader would fold them; only the wall time changes. Reads alone when the
// stretch is short, there is one processor, or the reader cannot be forked.
template <class OnRow>
ReadResult ReadRowsShared(FrameReader& reader, std::int64_t blockFrames, std::int64_t first,
                          std::int64_t rows, OnRow&& onRow, std::stop_token stop,
                          const ProgressCallback& progress) {
    // hardware_concurrency may report 0, and the max turns that into 1.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::unique_ptr<FrameReader>> forks;
    if (rows * blockFrames >= kParallelBuildFrames) {
        // The calling reader counts as one reader, so this makes at most min(processors,
        // kMaxBuildReaders) − 1 forks. It stops at the first fork that fails.
        for (unsigned i = 1; i < std::min(processors, kMaxBuildReaders); ++i) {
            std::unique_ptr<FrameReader> fork = reader.Fork();
            if (fork == nullptr) {
                break;
            }
            forks.push_back(std::move(fork));
        }
    }
    if (forks.empty()) {
        return ReadRows(reader, blockFrames, first, rows, std::forward<OnRow>(onRow), stop,
                        progress);
    }
    const auto channels = static_cast<std::size_t>(reader.Layout().channels);
    // Rows per part, chosen so a part holds about kEntriesPerPart entries: 8 channels give 8192
    // rows. Past 65536 channels it is still one row.
    const std::int64_t partRows =
        std::max<std::int64_t>(1, kEntriesPerPart / static_cast<std::int64_t>(channels));
    const std::size_t parts = forks.size() + 1;
    struct Part {
        std::vector<OverviewEntry> entries;
        ReadResult read;
    };
    std::vector<Part> part(parts);
    ReadResult total;
    std::int64_t done = 0;  // rows handed to onRow
    // Each round covers parts·partRows rows from done, and part p reads rows [done + p·partRows,
    // done + (p+1)·partRows), clipped to rows.
    while (done < rows) {
        const auto readPart = [&](std::size_t p, FrameReader& partReader) {
            Part& mine = part[p];
            mine.entries.clear();
            mine.read = {};
            const std::int64_t from = done + static_cast<std::int64_t>(p) * partRows;
            const std::int64_t count = std::min(partRows, rows - from);
            // In the last round, parts that start past the end read nothing and leave their
            // entries empty.
            if (count <= 0) {
                return;
            }
            // An exception escaping a std::thread function would call std::terminate, so here it
            // becomes a Failed part instead.
            try {
                mine.read =
                    ReadRows(partReader, blockFrames, first + from * blockFrames, count,
                             [&](const OverviewEntry* row) {
                                 mine.entries.insert(mine.entries.end(), row, row + channels);
                             },
                             stop, {});
            } catch (...) {
                mine.read.status = JobStatus::Failed;
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t p = 1; p < parts; ++p) {
            try {
                threads.emplace_back(readPart, p, std::ref(*forks[p - 1]));
            } catch (const std::system_error&) {
                // Thread creation throws std::system_error when no thread can be had, and the part
                // is then read on this thread before the others start.
                readPart(p, *forks[p - 1]);  // no thread to be had: read it here
            }
        }
        readPart(0, reader);
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Any failed part makes the total Failed; Cancelled counts only while nothing has failed.
        for (const Part& read : part) {
            total.frames += read.read.frames;
            if (read.read.status == JobStatus::Failed) {
                total.status = JobStatus::Failed;
            } else if (read.read.status == JobStatus::Cancelled &&
                       total.status == JobStatus::Complete) {
                total.status = JobStatus::Cancelled;
            }
        }
        // A round that failed or was cancelled hands on none of its rows, so onRow only ever sees
        // an unbroken run of rows from first.
        if (total.status != JobStatus::Complete) {
            return total;
        }
        // Parts are taken in index order and rows in order within each, so onRow receives rows in
        // frame order.
        for (const Part& read : part) {
            for (std::size_t e = 0; e < read.entries.size(); e += channels) {
                onRow(read.entries.data() + e);
            }
        }
        done = std::min(rows, done + static_cast<std::int64_t>(parts) * partRows);
        if (progress) {
            progress(done * blockFrames, rows * blockFrames);
        }
    }
    return total;
}

// The same block read again: the same extremes, and sums equal up to the rounding of a fold
// split elsewhere (blocks of a packet file need not start where they did).
bool SameEntry(const OverviewEntry& a, const OverviewEntry& b) {
    // Relative tolerance of 1e-9: sums of 1000 and 1000.0000005 differ by 5e-7, which is at most
    // 1e-6, so they match.
    const auto near = [](double x, double y) {
        return x == y || std::fabs(x - y) <= 1e-9 * std::max(std::fabs(x), std::fabs(y));
    };
    // memcmp compares the bits, so an empty entry's infinities match only infinities, -0.0 differs
    // from 0.0, and equal NaN bits still match.
    return std::memcmp(&a.minimum, &b.minimum, sizeof a.minimum) == 0 &&
           std::memcmp(&a.maximum, &b.maximum, sizeof a.maximum) == 0 && near(a.sum, b.sum) &&
           near(a.sumOfSquares, b.sumOfSquares);
}

}  // namespace

// One "name value" line per field, in a fixed order.
std::string RecordingIdentity::Text() const {
    return "path " + path + "\nlayout " + layoutKey + "\nbytes " + std::to_string(bytes) +
           "\nmodified " + std::to_string(modifiedNs);
}

// The path is canonicalised before both the stored identity and the file lookup use it. The result
// is whatever FileIdentity returns.
bool CurrentRecordingIdentity(const FrameReader& reader, const std::string& dataPath,
                              int sourceKind, RecordingIdentity& identity) {
    identity.path = CanonicalPath(dataPath);
    identity.layoutKey = OverviewLayoutKey(reader.Layout(), sourceKind);
    return FileIdentity(identity.path, identity.bytes, identity.modifiedNs);
}

// Zero channels are refused as well; Parse would reject such a header anyway, since it requires at
// least one channel.
bool OverviewSupported(const FrameLayout& layout) {
    return !layout.complex && layout.channels > 0;
}

std::string OverviewLayoutKey(const FrameLayout& layout, int sourceKind) {
    std::ostringstream key;
    // Nine significant digits are enough to tell any two distinct float values apart, so offset
    // and factor never collide in the key.
    key.precision(9);
    // The current channel is left out: it changes what is analysed, not what is read.
    key << "source " << sourceKind << " header " << layout.header << " event " << layout.eventSize
        << " eventheader " << layout.eventHeader << " channels " << layout.channels << " devices "
        << layout.devices << " complex " << layout.complex << " element " << layout.elementBytes
        << " sample " << layout.sampleBytes << " type " << static_cast<int>(layout.type) << " bits "
        << layout.bits << " mask " << layout.mask << " shift " << layout.shift << " polarity "
        << static_cast<int>(layout.polarity) << " bigendian " << layout.bigEndian << " scaling "
        << layout.Scales() << " offset " << (layout.Scales() ? layout.offset : 0.0f) << " factor "
        << (layout.Scales() ? layout.scaleFactor : 1.0f);
    return key.str();
}

std::string OverviewCachePath(const FrameReader& reader, const OverviewRequest& request) {
    Identity id;
    CurrentIdentity(reader, request, id);
    return CachePathOf(
        request.cacheFolder.empty() ? KorvaneCacheFolder(false) : request.cacheFolder, id);
}

// Checks run cheapest first: layout, file identity, cache path, then Load's own checksums, then
// Current against the reader. Only on a hit is the file touched, and TrimOverviewCache evicts by
// modification time, oldest first.
std::shared_ptr<const OverviewPyramid> OpenOverview(const FrameReader& reader,
                                                    const OverviewRequest& request) {
    Identity id;
    if (!OverviewSupported(reader.Layout()) || !CurrentIdentity(reader, request, id)) {
        return nullptr;
    }
    const std::string path = CachePathOf(
        request.cacheFolder.empty() ? KorvaneCacheFolder(false) : request.cacheFolder, id);
    if (path.empty()) {
        return nullptr;
    }
    std::shared_ptr<const OverviewPyramid> pyramid = OverviewPyramid::Load(path);
    if (pyramid == nullptr || !Current(pyramid->Header(), id, reader, request)) {
        return nullptr;
    }
    TouchFile(path);
    return pyramid;
}

namespace {

// The header of an overview of reader's data as the file is now.
OverviewHeader PlannedHeader(const Identity& id, const FrameReader& reader,
                             const OverviewRequest& request) {
    OverviewHeader header;
    header.dataPath = id.path;
    header.layoutKey = id.layoutKey;
    header.fileBytes = id.bytes;
    header.fileModifiedNs = id.modifiedNs;
    header.channels = reader.Layout().channels;
    header.blockFrames = BlockFramesFor(reader, request);
    header.frames = reader.Frames();
    for (std::int32_t c = 0; c < header.channels; ++c) {
        header.channelFrames.push_back(reader.ChannelFrames(c));
    }
    // Plan derives levelBlocks from frames and blockFrames, which fixes the payload size before
    // any data is read.
    header.Plan();
    return header;
}

// The level-0 rows of old that still hold for the recording header plans: when the
// recording only grew since old was made, the rows its recording already held whole. The
// last of them is read again (check says how that went): a file rewritten rather than
// appended to fails the comparison and keeps none.
std::int64_t KeptRows(const OverviewPyramid& old, const OverviewHeader& header, const Identity& id,
                      FrameReader& reader, const OverviewRequest& request, std::stop_token stop,
                      ReadResult& check) {
    // Only growth qualifies: the same format, strictly more bytes and no fewer frames. A file of
    // the same size with a new time, or a shrunk file, keeps nothing.
    const OverviewHeader& before = old.Header();
    if (!SameFormat(before, id, reader, request) || before.fileBytes >= id.bytes ||
        before.frames > header.frames) {
        return 0;
    }
    const std::int64_t rows = header.levelBlocks.empty() ? 0 : header.levelBlocks.front();
    std::int64_t kept =
        std::min(rows, before.levelBlocks.empty() ? std::int64_t{0} : before.levelBlocks.front());
    // No channel may have lost frames, and only blocks a channel held whole back then count. With
    // blocks of 256, a channel that had 1000 frames keeps at most 3 rows.
    for (std::int32_t c = 0; c < header.channels; ++c) {
        const std::int64_t had = before.channelFrames[static_cast<std::size_t>(c)];
        if (had > header.channelFrames[static_cast<std::size_t>(c)]) {
            return 0;
        }
        kept = std::min(kept, had / header.blockFrames);
    }
    if (kept <= 0) {
        return 0;
    }
    bool same = true;
    // Rereads the last kept block, which starts at (kept − 1)·blockFrames. If it still folds to
    // the old entries, the earlier blocks are taken as unchanged too.
    check = ReadRows(reader, header.blockFrames, (kept - 1) * header.blockFrames, 1,
                     [&](const OverviewEntry* row) {
                         for (std::int32_t c = 0; c < header.channels; ++c) {
                             same = same && SameEntry(row[c], old.Entry(0, kept - 1, c));
                         }
                     },
                     stop, {});
    // A check that failed or was cancelled keeps nothing, and check tells the caller which of the
    // two happened.
    return check.status == JobStatus::Complete && same ? kept : 0;
}

}  // namespace

bool OverviewHoldsFirstFrames(const OverviewPyramid& pyramid, FrameReader& reader,
                              const OverviewRequest& request) {
    Identity id;
    if (!CurrentIdentity(reader, request, id)) {
        return false;
    }
    ReadResult check;
    // Passes no stop token, so the one-block check runs to its end.
    return KeptRows(pyramid, PlannedHeader(id, reader, request), id, reader, request, {}, check) >
           0;
}

bool OverviewIsCurrent(const OverviewPyramid& pyramid, const FrameReader& reader,
                       const OverviewRequest& request) {
    Identity id;
    return CurrentIdentity(reader, request, id) && Current(pyramid.Header(), id, reader, request);
}

OverviewResult BuildOverview(FrameReader& reader, const OverviewRequest& request,
                             std::stop_token stop, const ProgressCallback& progress) {
    OverviewResult result;
    const auto fail = [&](std::string why) {
        result.status = JobStatus::Failed;
        result.error = std::move(why);
        return result;
    };
    if (!OverviewSupported(reader.Layout())) {
        return fail("an overview serves real data only, not I/Q");
    }
    Identity id;
    if (!CurrentIdentity(reader, request, id)) {
        return fail("cannot find " + request.dataPath);
    }
    const std::string folder = Folder(request);
    const std::string path = CachePathOf(folder, id);
    if (path.empty()) {
        return fail("no cache folder: neither XDG_CACHE_HOME nor HOME leads to one");
    }

    OverviewHeader header = PlannedHeader(id, reader, request);
    const std::int64_t rows = header.levelBlocks.empty() ? 0 : header.levelBlocks.front();

    // An existing overview is used as it is, or, when the recording only grew, for the
    // rows its recording already held whole.
    std::shared_ptr<const OverviewPyramid> old = OverviewPyramid::Load(path);
    // A current file is returned as it is, without reading the data or rewriting the file.
    if (old != nullptr && Current(old->Header(), id, reader, request)) {
        TouchFile(path);
        result.pyramid = std::move(old);
        result.reused = true;
        return result;
    }
    std::int64_t keptRows = 0;
    if (old != nullptr) {
        ReadResult check;
        // Frames read by the check count in framesRead even when nothing is kept. A cancelled
        // check ends the job, while a failed one just leads to a full rebuild.
        keptRows = KeptRows(*old, header, id, reader, request, stop, check);
        result.framesRead += check.frames;
        if (check.status == JobStatus::Cancelled) {
            result.status = JobStatus::Cancelled;
            return result;
        }
    }

    StagedFile file;
    if (!file.Create(path)) {
        return fail("cannot write in " + folder);
    }
    // Serialised now only for its length. Every field except payloadChecksum is already final, and
    // that one is fixed-width, so the final header must come out exactly this long, which is
    // checked below.
    const std::string placeholder = header.Serialise();
    const std::size_t offset = header.PayloadOffset();
    // Zero bytes up to PayloadOffset reserve the header's space and start the payload on its
    // alignment.
    const std::string padding(offset, '\0');
    file.Append(padding.data(), padding.size());
    PyramidWriter writer(file, header);
    // Kept rows go back through the writer so the upper levels and the checksum cover the whole
    // payload. Entry(0, r, 0) is the row's first channel, and the others follow it.
    for (std::int64_t r = 0; r < keptRows; ++r) {
        writer.AddRow(&old->Entry(0, r, 0));
    }
    result.extended = keptRows > 0;
    // The old file's rows have all been copied by now, so its pyramid is released.
    old.reset();

    // Rebases the reader's progress to include the kept frames. With 10 kept rows of 256 frames,
    // done 512 reports 3072 of the total.
    const ProgressCallback rowsProgress =
        progress ? ProgressCallback([&](std::int64_t done, std::int64_t) {
            progress(keptRows * header.blockFrames + done, rows * header.blockFrames);
        })
                 : ProgressCallback();
    // Reading resumes at the first block not kept, and rows arrive in order, which AddRow
    // requires.
    const ReadResult read = ReadRowsShared(
        reader, header.blockFrames, keptRows * header.blockFrames, rows - keptRows,
        [&](const OverviewEntry* row) { writer.AddRow(row); }, stop, rowsProgress);
    result.framesRead += read.frames;
    if (read.status != JobStatus::Complete) {
        result.status = read.status;
        if (read.status == JobStatus::Failed) {
            result.error = "cannot read " + request.dataPath;
        }
        return result;  // the staged file goes away unfinished
    }
    if (!writer.Finish()) {
        return fail("cannot write in " + folder);
    }
    header.payloadChecksum = writer.Checksum();
    const std::string text = header.Serialise();
    // The final header differs from the placeholder only in payloadChecksum. A different length
    // would overrun the reserved space, so it counts as a write failure.
    if (text.size() != placeholder.size() || !file.WriteAt(0, text.data(), text.size()) ||
        !file.Commit()) {
        return fail("cannot write in " + folder);
    }
    // Trims after the commit and passes path as keep, so the new overview is never evicted by its
    // own build.
    TrimOverviewCache(folder, request.cacheLimitBytes, path);
    // Reloading gives the result Load's full header and payload checks.
    result.pyramid = OverviewPyramid::Load(path);
    if (result.pyramid == nullptr) {
        return fail("cannot read back " + path);
    }
    return result;
}

bool DropOverview(const FrameReader& reader, const OverviewRequest& request) {
    const std::string path = OverviewCachePath(reader, request);
    return !path.empty() && RemoveFile(path);
}

void TrimOverviewCache(const std::string& folder, std::int64_t limitBytes,
                       const std::string& keep) {
    // What a build that was killed left behind; one still running writes more often.
    const std::int64_t stale = CurrentTimeNs() - kStaleTemporaryNs;
    // Removes only .tmp files whose names contain the cache suffix and that are older than
    // kStaleTemporaryNs, so other temporaries in the folder stay.
    for (const CacheEntry& entry : ListCacheEntries(folder, ".tmp")) {
        if (entry.modifiedNs < stale && entry.path.find(kCacheSuffix) != std::string::npos) {
            RemoveFile(entry.path);
        }
    }
    std::vector<CacheEntry> entries = ListCacheEntries(folder, kCacheSuffix);
    std::sort(entries.begin(), entries.end(),
              [](const CacheEntry& a, const CacheEntry& b) { return a.modifiedNs < b.modifiedNs; });
    std::int64_t total = 0;
    for (const CacheEntry& entry : entries) {
        total += entry.bytes;
    }
    // Removes oldest first until the total fits. keep is skipped, and a file that could not be
    // removed still counts, so the loop may end with the folder over the limit.
    for (const CacheEntry& entry : entries) {
        if (total <= limitBytes) {
            break;
        }
        if (entry.path != keep && RemoveFile(entry.path)) {
            total -= entry.bytes;
        }
    }
}

}  // namespace korvane

/*
 * Holds the numeric core of overviews: the per-block minimum, maximum, sum and sum-of-squares
 * entry and its merging, a streaming 64-bit checksum, the binary header and the read-only pyramid
 * loaded from a cache file. The header is little-endian 64-bit fields and length-prefixed strings,
 * closed by a checksum of itself. The payload then starts at a 64-byte boundary: all of level 0,
 * then level 1 and so on, with channels innermost. Load accepts a file only when header, block
 * plan, payload size and payload checksum all agree. Pieces then covers a span of frames with the
 * coarsest blocks that fit.
 */
#include "overview/overviewpyramid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace korvane {

namespace {

// Parse rejects any file whose first eight bytes differ from these.
constexpr char kMagic[8] = {'K', 'V', 'O', 'V', 'R', 'V', '0', '1'};
// Payload entries start at a multiple of this, so a mapped file can be read as doubles.
constexpr std::size_t kPayloadAlignment = 64;
// More levels than a 64-bit frame count can use.
constexpr std::size_t kMaxLevels = 16;
// Strings of the header: a path and a line of numbers.
constexpr std::uint64_t kMaxText = 1u << 16;
// A recording may have many channels; this bounds what a damaged header can ask for.
constexpr std::int64_t kMaxChannels = 1 << 20;

// Writes least significant byte first on every host, which is the order HeaderReader::Get reads
// back.
void Put(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// An 8-byte length, then the raw bytes with no terminator.
void PutText(std::string& out, const std::string& text) {
    Put(out, text.size());
    out += text;
}

class HeaderReader {
public:
    HeaderReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Get(std::uint64_t& value) {
        // m_at never passes m_size, so the subtraction cannot wrap, and unlike m_at + 8 it cannot
        // overflow.
        if (m_size - m_at < 8) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= static_cast<std::uint64_t>(m_data[m_at + i]) << (8 * i);
        }
        m_at += 8;
        return true;
    }
    bool Get(std::int64_t& value) {
        std::uint64_t raw = 0;
        // Refuses raw values above INT64_MAX, so a damaged header cannot yield negative counts.
        if (!Get(raw) ||
            raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        value = static_cast<std::int64_t>(raw);
        return true;
    }
    bool GetText(std::string& text) {
        std::uint64_t length = 0;
        // The length is checked against both kMaxText and the bytes left, before anything is
        // copied.
        if (!Get(length) || length > kMaxText || m_size - m_at < length) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length;
        return true;
    }
    std::size_t At() const { return m_at; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
    h ^= word;
    h *= 0x9E3779B97F4A7C15ULL;
    return std::rotl(h, 29);
}

}  // namespace

// Infinity and minus infinity are neutral here: any real value replaces them, and merging an empty
// entry into another changes nothing.
OverviewEntry EmptyOverviewEntry() {
    return {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0,
            0.0};
}

// A NaN minimum or maximum fails both comparisons and is never taken, though NaN sums still add
// in.
void MergeEntry(OverviewEntry& into, const OverviewEntry& from) {
    into.minimum = from.minimum < into.minimum ? from.minimum : into.minimum;
    into.maximum = from.maximum > into.maximum ? from.maximum : into.maximum;
    into.sum += from.sum;
    into.sumOfSquares += from.sumOfSquares;
}

// Folds four values per step in two 2-lane vectors. Minimum and maximum are seeded from the entry
// and the sums from zero. The lanes are reduced at the end, and the last n % 4 values go through
// AddToEntry. The grouping of the sums differs from a value-by-value fold, so the last bits can
// differ, which SameEntry allows for.
void AddRangeToEntry(OverviewEntry& entry, const double* values, std::int64_t n) {
    using Lanes = double __attribute__((vector_size(16)));
    Lanes low0 = {entry.minimum, entry.minimum};
    Lanes low1 = low0;
    Lanes high0 = {entry.maximum, entry.maximum};
    Lanes high1 = high0;
    Lanes sum0 = {0, 0};
    Lanes sum1 = sum0;
    Lanes squares0 = sum0;
    Lanes squares1 = sum0;
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes a;
        Lanes b;
        // memcpy loads from any alignment of values.
        std::memcpy(&a, values + i, sizeof a);
        std::memcpy(&b, values + i + 2, sizeof b);
        // The comparisons leave NaN out, as the scalar fold does.
        low0 = a < low0 ? a : low0;
        high0 = a > high0 ? a : high0;
        low1 = b < low1 ? b : low1;
        high1 = b > high1 ? b : high1;
        sum0 += a;
        sum1 += b;
        squares0 += a * a;
        squares1 += b * b;
    }
    OverviewEntry result = entry;
    for (const double v : {low0[0], low0[1], low1[0], low1[1]}) {
        result.minimum = v < result.minimum ? v : result.minimum;
    }
    for (const double v : {high0[0], high0[1], high1[0], high1[1]}) {
        result.maximum = v > result.maximum ? v : result.maximum;
    }
    result.sum += (sum0[0] + sum0[1]) + (sum1[0] + sum1[1]);
    result.sumOfSquares += (squares0[0] + squares0[1]) + (squares1[0] + squares1[1]);
    for (; i < n; ++i) {
        AddToEntry(result, values[i]);
    }
    entry = result;
}

std::int64_t OverviewBlockFrames(int sampleBytes) {
    return sampleBytes >= 2 ? 256 : 512;
}

// Each lane starts from the seed xored with its own constant, so lanes fed the same word still end
// up different.
OverviewChecksum::OverviewChecksum(std::uint64_t seed)
    : m_lanes{seed ^ 0x243F6A8885A308D3ULL, seed ^ 0x13198A2E03707344ULL,
              seed ^ 0xA4093822299F31D0ULL, seed ^ 0x082EFA98EC4E6C89ULL} {}

// Bytes gather in m_pending until a chunk is whole. When nothing is pending and a whole chunk is
// at hand, whole chunks are hashed straight from data, and only the tail is copied. Both paths
// hash the same chunk sequence, so splitting the input across calls does not change Value.
void OverviewChecksum::Update(const unsigned char* data, std::size_t bytes) {
    m_bytes += bytes;
    while (bytes > 0) {
        const std::size_t take = std::min(bytes, sizeof m_pending - m_pendingBytes);
        if (m_pendingBytes == 0 && take == sizeof m_pending) {
            // Whole chunks straight from the caller's bytes.
            std::size_t at = 0;
            for (; at + sizeof m_pending <= bytes; at += sizeof m_pending) {
                Chunk(data + at);
            }
            data += at;
            bytes -= at;
            continue;
        }
        std::memcpy(m_pending + m_pendingBytes, data, take);
        m_pendingBytes += take;
        data += take;
        bytes -= take;
        if (m_pendingBytes == sizeof m_pending) {
            Chunk(m_pending);
            m_pendingBytes = 0;
        }
    }
}

// A chunk gives one 8-byte word to each of the four lanes, read with memcpy in host byte order.
void OverviewChecksum::Chunk(const unsigned char* chunk) {
    // Four independent lanes keep the multiplies from waiting on each other.
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, chunk + 8 * lane, 8);
        m_lanes[lane] = Mix(m_lanes[lane], word);
    }
}

// Const, so Update may be called again afterwards. Mixing in the byte count keeps apart inputs
// that differ only by trailing zero bytes, and pending bytes left over are mixed in one at a time.
std::uint64_t OverviewChecksum::Value() const {
    std::uint64_t h = Mix(Mix(Mix(Mix(m_bytes, m_lanes[0]), m_lanes[1]), m_lanes[2]), m_lanes[3]);
    for (std::size_t at = 0; at < m_pendingBytes; ++at) {
        h = Mix(h, m_pending[at]);
    }
    return Mix(h, m_bytes);
}

std::uint64_t ChecksumOf(const unsigned char* data, std::size_t bytes) {
    OverviewChecksum checksum;
    checksum.Update(data, bytes);
    return checksum.Value();
}

// Level k holds frames / (blockFrames·kOverviewFanOut^k) whole blocks. Levels stop once a block
// would exceed frames, at kMaxLevels, or before the block size would overflow. Frames 1000 with
// blockFrames 256 give 3 level-0 blocks.
void OverviewHeader::Plan() {
    levelBlocks.clear();
    std::int64_t size = blockFrames;
    while (size > 0 && frames / size >= 1 && levelBlocks.size() < kMaxLevels) {
        levelBlocks.push_back(frames / size);
        if (size > std::numeric_limits<std::int64_t>::max() / kOverviewFanOut) {
            break;
        }
        size *= kOverviewFanOut;
    }
}

// For any level Plan produced, this product stayed in range when Plan computed it.
std::int64_t OverviewHeader::LevelFrames(int level) const {
    std::int64_t size = blockFrames;
    for (int i = 0; i < level; ++i) {
        size *= kOverviewFanOut;
    }
    return size;
}

// Sums blocks·channels over the levels, which is the payload's entry count that Load checks the
// file size against.
std::int64_t OverviewHeader::PayloadEntries() const {
    std::int64_t entries = 0;
    for (const std::int64_t blocks : levelBlocks) {
        entries += blocks * channels;
    }
    return entries;
}

// The field order must match Parse. The closing checksum covers every byte before it, the magic
// included.
std::string OverviewHeader::Serialise() const {
    std::string out(kMagic, sizeof kMagic);
    PutText(out, dataPath);
    PutText(out, layoutKey);
    Put(out, static_cast<std::uint64_t>(fileBytes));
    Put(out, static_cast<std::uint64_t>(fileModifiedNs));
    Put(out, static_cast<std::uint64_t>(channels));
    Put(out, static_cast<std::uint64_t>(blockFrames));
    Put(out, static_cast<std::uint64_t>(frames));
    for (const std::int64_t n : channelFrames) {
        Put(out, static_cast<std::uint64_t>(n));
    }
    Put(out, levelBlocks.size());
    for (const std::int64_t n : levelBlocks) {
        Put(out, static_cast<std::uint64_t>(n));
    }
    Put(out, payloadChecksum);
    Put(out, ChecksumOf(reinterpret_cast<const unsigned char*>(out.data()), out.size()));
    return out;
}

// Rounds the header length up to kPayloadAlignment: 300 bytes give an offset of 320.
std::size_t OverviewHeader::PayloadOffset() const {
    const std::size_t bytes = Serialise().size();
    return (bytes + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment;
}

bool OverviewHeader::Parse(const unsigned char* data, std::size_t size, OverviewHeader& header,
                           std::size_t& payloadOffset) {
    if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        return false;
    }
    HeaderReader in(data + sizeof kMagic, size - sizeof kMagic);
    std::int64_t channels = 0;
    std::uint64_t levels = 0;
    if (!in.GetText(header.dataPath) || !in.GetText(header.layoutKey) ||
        !in.Get(header.fileBytes) || !in.Get(header.fileModifiedNs) || !in.Get(channels) ||
        !in.Get(header.blockFrames) || !in.Get(header.frames)) {
        return false;
    }
    // Bounds channels and blockFrames before they size any allocation or index.
    if (channels < 1 || channels > kMaxChannels || header.blockFrames < 1 ||
        header.blockFrames > (1 << 20)) {
        return false;
    }
    header.channels = static_cast<std::int32_t>(channels);
    header.channelFrames.assign(static_cast<std::size_t>(channels), 0);
    for (std::int64_t& n : header.channelFrames) {
        // No channel may hold more frames than the recording's total.
        if (!in.Get(n) || n > header.frames) {
            return false;
        }
    }
    if (!in.Get(levels) || levels > kMaxLevels) {
        return false;
    }
    header.levelBlocks.assign(levels, 0);
    for (std::int64_t& n : header.levelBlocks) {
        if (!in.Get(n)) {
            return false;
        }
    }
    // The block counts are those the frame count gives, which bounds the payload's size.
    OverviewHeader planned = header;
    planned.Plan();
    if (planned.levelBlocks != header.levelBlocks) {
        return false;
    }
    std::uint64_t checksum = 0;
    if (!in.Get(header.payloadChecksum)) {
        return false;
    }
    // The self-checksum covers the magic and every field up to and including payloadChecksum, the
    // same bytes Serialise hashed.
    const std::size_t checked = sizeof kMagic + in.At();
    if (!in.Get(checksum) || checksum != ChecksumOf(data, checked)) {
        return false;
    }
    const std::size_t bytes = sizeof kMagic + in.At();
    payloadOffset = (bytes + kPayloadAlignment - 1) / kPayloadAlignment * kPayloadAlignment;
    return true;
}

std::shared_ptr<const OverviewPyramid> OverviewPyramid::Load(const std::string& path) {
    auto pyramid = std::make_shared<OverviewPyramid>();
    if (!pyramid->m_file.Open(path)) {
        return nullptr;
    }
    const unsigned char* data = pyramid->m_file.Data();
    const std::size_t size = pyramid->m_file.Size();
    std::size_t offset = 0;
    OverviewHeader& header = pyramid->m_header;
    // An offset past the end is refused, which keeps size − offset below from wrapping.
    if (!OverviewHeader::Parse(data, size, header, offset) || offset > size) {
        return nullptr;
    }
    const std::uint64_t entries = static_cast<std::uint64_t>(header.PayloadEntries());
    // The payload must hold exactly PayloadEntries entries, with no partial entry left over.
    if ((size - offset) / sizeof(OverviewEntry) != entries ||
        (size - offset) % sizeof(OverviewEntry) != 0) {
        return nullptr;
    }
    if (ChecksumOf(data + offset, size - offset) != header.payloadChecksum) {
        return nullptr;
    }
    // m_entries points into m_file's bytes, which the pyramid itself owns.
    pyramid->m_entries = reinterpret_cast<const OverviewEntry*>(data + offset);
    std::int64_t start = 0;
    // m_levelStart[k] is the index of level k's first entry; each level takes blocks·channels
    // entries.
    for (const std::int64_t blocks : header.levelBlocks) {
        pyramid->m_levelStart.push_back(start);
        start += blocks * header.channels;
    }
    return pyramid;
}

// Counts only whole blocks the channel really has. Take blockFrames 256, 10 level-0 blocks and a
// channel of 2000 frames: min(2560, 2000) = 2000, which rounds down to 1792.
std::int64_t OverviewPyramid::CoveredFrames(std::int32_t channel) const {
    if (channel < 0 || channel >= m_header.channels || m_header.levelBlocks.empty()) {
        return 0;
    }
    const std::int64_t whole = m_header.levelBlocks.front() * m_header.blockFrames;
    return std::min(whole, m_header.channelFrames[static_cast<std::size_t>(channel)]) /
           m_header.blockFrames * m_header.blockFrames;
}

// Index = level start + block·channels + channel.
const OverviewEntry& OverviewPyramid::Entry(int level, std::int64_t block,
                                            std::int32_t channel) const {
    return m_entries[m_levelStart[static_cast<std::size_t>(level)] + block * m_header.channels +
                     channel];
}

// Splits [first, first + count) into pieces. Raw pieces (level −1, null entry) cover frames no
// block fits, and adjacent raw pieces merge. Block pieces use the coarsest level whose block is
// aligned to its own size and ends within both the span and CoveredFrames.
void OverviewPyramid::Pieces(std::int32_t channel, std::int64_t first, std::int64_t count,
                             std::vector<OverviewPiece>& pieces) const {
    pieces.clear();
    const std::int64_t end = first + count;
    const std::int64_t covered = CoveredFrames(channel);
    const std::int64_t block = m_header.blockFrames;
    std::int64_t at = first;
    const auto read = [&](std::int64_t until) {
        if (until <= at) {
            return;
        }
        if (!pieces.empty() && pieces.back().level < 0) {
            pieces.back().count += until - at;
        } else {
            pieces.push_back({at, until - at, -1, nullptr});
        }
        at = until;
    };
    // The stretch before the first block boundary is raw: with blocks of 256 and first 300, frames
    // 300 to 512 are read directly.
    read(std::min(end, (first + block - 1) / block * block));
    while (at < end) {
        // A remainder shorter than a block, or one past the covered frames, is read raw up to the
        // end.
        if (at + block > std::min(end, covered)) {
            read(end);
            break;
        }
        // The largest block that starts here and ends within the span and the overview.
        int level = 0;
        std::int64_t size = block;
        // A level is taken only while the position is a multiple of its block size, the block ends
        // inside both the span and the overview, and the level exists.
        while (level + 1 < Levels() && at % (size * kOverviewFanOut) == 0 &&
               at + size * kOverviewFanOut <= std::min(end, covered)) {
            ++level;
            size *= kOverviewFanOut;
        }
        // at is a multiple of size here, so at / size is the block's index within its level.
        pieces.push_back({at, size, level, &Entry(level, at / size, channel)});
        at += size;
    }
}

}  // namespace korvane

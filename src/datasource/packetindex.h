#pragma once
// The index of a packetised recording, made from the packet headers alone: for every
// stream, the packets that hold its samples in the order they lie in the data, and the
// alert packets. An entry takes 24 bytes, and entries live in chunks that never move: the
// index only grows by appending, so a copy of it (which shares the chunks) stays valid
// for a reader on another thread while the original follows a growing file.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace korvane {

// A 32-bit word with its bytes in the other order.
inline std::uint32_t SwapWordBytes(std::uint32_t word) {
    return __builtin_bswap32(word);
}

// One packet: where it lies and which samples of its stream it holds. Plain data, so that
// a chunk of them is not written twice (zeros, then entries) as the index grows.
struct PacketEntry {
    // Position of the packet's header: a byte offset in a file, or a word offset in a
    // word stream.
    std::int64_t offset;
    // Its first sample within its stream; for an alert packet, its number among them.
    std::int64_t firstSample;
    // The payload bytes there are: what the header claims, cut at the end of the data.
    std::uint32_t payloadBytes;
    // The whole frames among them.
    std::uint32_t sampleCount;

    std::int64_t EndSample() const { return firstSample + sampleCount; }
    bool Holds(std::int64_t sample) const { return sample >= firstSample && sample < EndSample(); }
};
static_assert(sizeof(PacketEntry) == 24, "an index entry is kept to 24 bytes");
static_assert(std::is_trivial_v<PacketEntry>);

// An append-only list in chunks that never move. Copies share the chunks: a copy reads
// only the entries it was made with, and the original writes only past them (or into a
// fresh chunk, see PopBack), so the two never touch the same entry.
template <class T>
class ChunkedList {
public:
    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    const T& operator[](std::size_t i) const {
        const Place place = PlaceOf(i);
        return m_chunks[place.chunk][place.slot];
    }
    const T& Back() const { return (*this)[m_size - 1]; }

    void Append(const T& value) {
        const Place place = PlaceOf(m_size);
        if (place.chunk == m_chunks.size()) {
            m_chunks.push_back(std::make_shared_for_overwrite<T[]>(ChunkCapacity(place.chunk)));
        }
        m_chunks[place.chunk][place.slot] = value;
        ++m_size;
    }
    // Takes the last entry off. Its chunk is copied first: a copy of the list made
    // before still reads that entry while this list writes another in its place.
    void PopBack() {
        const Place place = PlaceOf(m_size - 1);
        if (place.slot == 0) {
            m_chunks.pop_back();
        } else {
            auto fresh = std::make_shared_for_overwrite<T[]>(ChunkCapacity(place.chunk));
            const T* old = m_chunks[place.chunk].get();
            for (std::size_t i = 0; i < place.slot; ++i) {
                fresh[i] = old[i];
            }
            m_chunks[place.chunk] = std::move(fresh);
        }
        --m_size;
    }
    // The first index whose entry is not `before` a value, for entries ordered so that
    // `before` holds for a leading run of them.
    template <class Before>
    std::size_t PartitionPoint(Before before) const {
        std::size_t low = 0;
        std::size_t count = m_size;
        while (count > 0) {
            const std::size_t step = count / 2;
            if (before((*this)[low + step])) {
                low += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        return low;
    }
    // Bytes held by the chunks, used or not.
    std::size_t CapacityBytes() const {
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < m_chunks.size(); ++k) {
            bytes += ChunkCapacity(k) * sizeof(T);
        }
        return bytes;
    }

private:
    // Chunks double from 16 entries up to 64 Ki, then keep that size: a short stream
    // costs little, and a long one leaves at most one chunk partly unused.
    static constexpr std::size_t kFirstBits = 4;
    static constexpr std::size_t kDoublings = 12;
    static constexpr std::size_t kLargeBits = kFirstBits + kDoublings;
    static constexpr std::size_t kDoublingEnd =
        (std::size_t{1} << kLargeBits) - (std::size_t{1} << kFirstBits);

    struct Place {
        std::size_t chunk;
        std::size_t slot;
    };
    static std::size_t ChunkCapacity(std::size_t chunk) {
        return std::size_t{1} << (kFirstBits + (chunk < kDoublings ? chunk : kDoublings));
    }
    static Place PlaceOf(std::size_t i) {
        if (i < kDoublingEnd) {
            // Chunk k starts at 16 (2^k - 1).
            const std::size_t k =
                static_cast<std::size_t>(std::bit_width((i >> kFirstBits) + 1)) - 1;
            return {k, i - ((std::size_t{1} << (kFirstBits + k)) - (std::size_t{1} << kFirstBits))};
        }
        const std::size_t rest = i - kDoublingEnd;
        return {kDoublings + (rest >> kLargeBits), rest & ((std::size_t{1} << kLargeBits) - 1)};
    }

    std::vector<std::shared_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

// The packets of one stream that hold samples, back to back in sample order.
struct PacketStream {
    ChunkedList<PacketEntry> packets;
    std::int64_t total = 0;

    // Index of the packet that holds sample, or -1.
    std::int64_t Find(std::int64_t sample) const;
};

// Everything the headers of a packetised recording tell, up to where it was indexed.
struct PacketIndex {
    // The frame layout the sample counts were made for: V values of this many bytes.
    std::int32_t valuesPerFrame = 1;
    std::int32_t bytesPerValue = 2;
    // By stream key, ascending. Only streams with samples are here.
    std::map<std::uint32_t, PacketStream> streams;
    ChunkedList<PacketEntry> alerts;
    // Data packets read, those without samples included.
    std::int64_t dataPackets = 0;
    // Where the next header is read: the data is indexed up to here.
    std::int64_t resumeAt = 0;
    // The size of the data when it was indexed.
    std::int64_t dataSize = 0;
    // The last packet read runs past the end of the data: the whole frames it has so far
    // are indexed (as the last entry of its stream, when there are any), and it is read
    // again once the data has grown.
    struct OpenTail {
        bool present = false;
        bool alert = false;
        bool appended = false;
        std::uint32_t key = 0;
    } tail;

    // The stream keys with samples, ascending: device d reads the d-th.
    std::vector<std::uint32_t> DeviceKeys() const;
    // Samples of the stream of key (0 when there is no such stream).
    std::int64_t Samples(std::uint32_t key) const;
    // The packet of the stream of key that holds sample; null when none does.
    const PacketEntry* Locate(std::uint32_t key, std::int64_t sample) const;
    // The first alert at or after position.
    std::size_t FirstAlertFrom(std::int64_t position) const;
    // Adds a packet read at position, given what its header says; its samples are
    // counted in the frames of the layout above.
    void Add(std::int64_t position, std::uint32_t key, bool alert, std::int64_t payloadBytes,
             bool complete);
    // Takes the open tail off again before the packet is read anew.
    void ReopenTail();
    // Bytes the entries take, with the unused ends of their chunks.
    std::size_t EntryBytes() const;
    // Packets the entries describe.
    std::size_t Entries() const;
};

}  // namespace korvane

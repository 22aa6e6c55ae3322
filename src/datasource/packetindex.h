#pragma once
// The index of a packetised recording: one entry per packet (where it lies, which
// samples of its stream it holds, its payload once loaded) and, per stream, the ordered
// list of entries with a small cache of loaded payloads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "datasource/sample.h"

namespace korvane {

struct PacketProxy;

// A 32-bit word with its bytes in the other order.
inline std::uint32_t SwapWordBytes(std::uint32_t word) {
    return __builtin_bswap32(word);
}

// Where a packet's payload comes from: the data set that indexed it.
class PacketPayloadSource {
public:
    virtual ~PacketPayloadSource() = default;
    // Reads the payload of proxy into words; words the source does not hold are left
    // out, so the buffer never grows beyond what is really there.
    virtual void LoadPayload(const PacketProxy& proxy, std::vector<std::uint32_t>& words) = 0;
};

// A packet's payload, read on demand.
struct PacketBlock {
    bool loaded = false;
    // Payload words the header claims.
    std::int64_t length = 0;
    // The words read, in file byte order (at most length of them).
    std::vector<std::uint32_t> words;

    void Unload() {
        loaded = false;
        words.clear();
        words.shrink_to_fit();
    }
};

struct PacketProxy {
    // Position of the packet's header: a byte offset in a file, or a word offset in a
    // word stream.
    std::int64_t offset = 0;
    // Packet length as the header gives it, header included (words).
    std::uint32_t length = 0;
    std::int64_t payloadWords = 0;
    // Index of the packet's first sample within its stream, and how many it holds.
    std::int64_t firstSample = 0;
    std::int64_t sampleCount = 0;
    // The frame layout when the packet was indexed.
    std::int32_t valuesPerFrame = 1;
    std::int32_t bytesPerValue = 2;
    // Copy of the header words (as many as the layout has; the rest 0).
    std::array<std::uint32_t, 8> header{};
    PacketBlock block;
    PacketPayloadSource* source = nullptr;

    std::int64_t LastSample() const { return firstSample + sampleCount - 1; }
    bool Holds(std::int64_t sample) const {
        return sample >= firstSample && sample < firstSample + sampleCount;
    }
};

// The packets of one stream in file order, keeping at most cacheCapacity payloads
// loaded (the oldest loaded is dropped first).
class PidPacketArray {
public:
    static constexpr std::size_t kCacheCapacity = 2;

    explicit PidPacketArray(std::size_t cacheCapacity = kCacheCapacity)
        : m_cacheCapacity(cacheCapacity) {}

    void Add(PacketProxy proxy);
    // The entry that holds sample, made current; null when none does.
    PacketProxy* Locate(std::int64_t sample) {
        if (m_current >= 0 && m_proxies[static_cast<std::size_t>(m_current)].Holds(sample)) {
            return &m_proxies[static_cast<std::size_t>(m_current)];
        }
        return Search(sample);
    }
    // Value offset (in values of the packet's width) of the frame of sample, as an Int
    // sample holding the value's bytes; Int 0 when no packet holds it or the value lies
    // beyond what was read.
    Sample Value(std::int64_t offset, std::int64_t sample) {
        // Sequential reads stay in the current, loaded packet: no search, no load.
        if (m_current >= 0) {
            const PacketProxy& proxy = m_proxies[static_cast<std::size_t>(m_current)];
            if (proxy.Holds(sample) && proxy.block.loaded) {
                return ValueIn(proxy, offset, sample);
            }
        }
        return LoadAndValue(offset, sample);
    }
    // Loads proxy index's payload through the cache.
    const PacketBlock& Load(std::size_t index);
    void Clear();

    std::int64_t Total() const { return m_total; }
    std::size_t Count() const { return m_proxies.size(); }
    const std::vector<PacketProxy>& Proxies() const { return m_proxies; }
    std::vector<PacketProxy>& Proxies() { return m_proxies; }
    std::size_t CacheCapacity() const { return m_cacheCapacity; }
    std::size_t LoadedCount() const { return m_loaded.size(); }
    // Index of the entry last located, or -1.
    std::ptrdiff_t Current() const { return m_current; }

private:
    PacketProxy* Search(std::int64_t sample);
    Sample LoadAndValue(std::int64_t offset, std::int64_t sample);
    static Sample ValueIn(const PacketProxy& proxy, std::int64_t offset, std::int64_t sample);

    std::int64_t m_total = 0;
    std::size_t m_cacheCapacity;
    std::ptrdiff_t m_current = -1;
    std::vector<PacketProxy> m_proxies;
    std::deque<std::size_t> m_loaded;
};

// The packets of one VITA stream: consecutive packets of a stream are short, so more of
// them stay loaded.
class SidPacketArray : public PidPacketArray {
public:
    static constexpr std::size_t kCacheCapacity = 25;
    SidPacketArray() : PidPacketArray(kCacheCapacity) {}
};

}  // namespace korvane

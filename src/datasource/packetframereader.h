#pragma once
// The frame reader of packet, Tess and VITA files: each value's samples are found through
// a copy of the packet index taken when the reader was made (it shares the index's
// entries, which never change), packet by packet; within a packet a value's samples lie
// one frame of the device apart and are decoded as a run. Payloads are read through a
// descriptor of the reader's own on the file its data set has open.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "datasource/framereader.h"
#include "datasource/packetindex.h"

namespace korvane {

// Reads the payloads of a packet source on the reader's thread.
class PacketPayloads {
public:
    virtual ~PacketPayloads() = default;
    // count bytes of entry's payload from its start; bytes the data no longer has read as
    // zero, as the data set reads them.
    virtual void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) = 0;
};

class PacketFrameReader : public FrameReader {
public:
    // Channel c holds channelFrames[c]. index or payloads is null when nothing is open or
    // the system refused a descriptor: then only an empty read succeeds.
    PacketFrameReader(const FrameLayout& layout, std::vector<std::int64_t> channelFrames,
                      std::shared_ptr<const PacketIndex> index,
                      std::unique_ptr<PacketPayloads> payloads);
    ~PacketFrameReader() override;

protected:
    void DecodeBlock(std::int64_t first, std::int64_t n, std::span<const ArrayPlan> arrays,
                     double* out, std::size_t stride) override;

private:
    // The packet of a stream read last, with its payload's whole frames.
    struct Loaded {
        std::int64_t entry = -1;
        PacketEntry packet{};
        std::vector<std::uint8_t> bytes;
    };

    // The packet of the stream of key that holds sample, loaded; null when none does.
    const Loaded* Load(std::uint32_t key, std::int64_t sample);

    std::shared_ptr<const PacketIndex> m_index;
    std::unique_ptr<PacketPayloads> m_payloads;
    std::vector<std::uint32_t> m_deviceKeys;
    std::map<std::uint32_t, Loaded> m_loaded;
};

}  // namespace korvane

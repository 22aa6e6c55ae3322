/*
 * Reads decoded sample runs from a packetised file. The constructor keeps the index's device keys
 * once, so device d always maps to the d-th stream with samples. Load keeps one packet per stream
 * in m_loaded, and reuses it while requested samples stay inside it. DecodeBlock maps each array's
 * channel to a device and a value slot within that device's frame. It then decodes strided runs
 * packet by packet and pads whatever no packet holds with the decoder's zero value.
 */
#include "datasource/packetframereader.h"

#include <algorithm>

namespace korvane {

PacketFrameReader::PacketFrameReader(const FrameLayout& layout,
                                     std::vector<std::int64_t> channelFrames,
                                     std::shared_ptr<const PacketIndex> index,
                                     std::unique_ptr<PacketPayloads> payloads)
    : FrameReader(layout, std::move(channelFrames), index != nullptr && payloads != nullptr),
      m_index(std::move(index)),
      m_payloads(std::move(payloads)) {
    if (m_index) {
        m_deviceKeys = m_index->DeviceKeys();
    }
}

PacketFrameReader::~PacketFrameReader() = default;

const PacketFrameReader::Loaded* PacketFrameReader::Load(std::uint32_t key, std::int64_t sample) {
    const auto found = m_index->streams.find(key);
    if (found == m_index->streams.end()) {
        return nullptr;
    }
    // On first use, operator[] makes a fresh entry with entry -1, so the Holds test below cannot
    // pass until a packet has been read into it.
    Loaded& loaded = m_loaded[key];
    if (loaded.entry >= 0 && loaded.packet.Holds(sample)) {
        return &loaded;
    }
    const std::int64_t entry = found->second.Find(sample);
    // A miss leaves the previously loaded packet in place for later calls.
    if (entry < 0) {
        return nullptr;
    }
    loaded.entry = entry;
    loaded.packet = found->second.packets[static_cast<std::size_t>(entry)];
    // Only whole frames are read, as the data set reads them.
    const std::size_t count = static_cast<std::size_t>(loaded.packet.sampleCount) *
                              static_cast<std::size_t>(m_index->valuesPerFrame) *
                              static_cast<std::size_t>(m_index->bytesPerValue);
    // For example, 100 samples of 4 values of 2 bytes gives 800 bytes; payload bytes past the last
    // whole frame are not read.
    loaded.bytes.resize(count);
    m_payloads->ReadPayload(loaded.packet, count, loaded.bytes.data());
    return &loaded;
}

void PacketFrameReader::DecodeBlock(std::int64_t first, std::int64_t n,
                                    std::span<const ArrayPlan> arrays, double* out,
                                    std::size_t stride) {
    const bool complex = Layout().complex;
    // The floor of 1 keeps the division and modulo below defined.
    const std::int64_t values = std::max(m_index->valuesPerFrame, 1);
    const std::int64_t width = m_index->bytesPerValue;
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        const ArrayPlan& array = arrays[a];
        // In complex layouts each channel takes two adjacent values, real then imaginary, so
        // channel 3, element 1 is value 7.
        const std::int64_t valueIndex =
            complex ? 2 * static_cast<std::int64_t>(array.channel) + array.element : array.channel;
        // With 4 values per frame, value 7 is slot 3 of device 1.
        const std::int64_t device = valueIndex / values;
        const std::int64_t offset = valueIndex % values;
        double* column = out + a * stride;
        std::int64_t filled = 0;
        if (device < static_cast<std::int64_t>(m_deviceKeys.size())) {
            const std::uint32_t key = m_deviceKeys[static_cast<std::size_t>(device)];
            while (filled < n) {
                const std::int64_t sample = first + filled;
                const Loaded* loaded = Load(key, sample);
                // No packet holds the sample once it is past the stream's total, which ends this
                // column's decoding.
                if (loaded == nullptr) {
                    break;
                }
                // A run stops at the packet's end. For a packet holding samples 100 to 149, a
                // request at 120 for 100 more takes 30.
                const std::int64_t take = std::min(n - filled, loaded->packet.EndSample() - sample);
                // Frame 20 of the packet, slot 3, 4 values of 2 bytes: (80 + 3) * 2 = byte 166,
                // with successive samples 8 bytes apart.
                const std::int64_t byte =
                    (values * (sample - loaded->packet.firstSample) + offset) * width;
                array.decoder->Decode(loaded->bytes.data() + byte, values * width,
                                      static_cast<std::size_t>(take), column + filled);
                filled += take;
            }
        }
        // Past the end of its stream (or with no stream at all) a value reads as a payload
        // of 0, as GetSample reads it.
        std::fill(column + filled, column + n, array.decoder->ZeroValue());
    }
}

}  // namespace korvane

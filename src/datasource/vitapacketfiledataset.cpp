#include "datasource/vitapacketfiledataset.h"

#include <algorithm>
#include <cstring>

namespace korvane {

VitaPacketFileDataSet::VitaPacketFileDataSet() : PacketStreamDataSet(kPayloadsPerStream) {}

VitaPacketFileDataSet::~VitaPacketFileDataSet() {
    VitaPacketFileDataSet::ImageClose();
}

bool VitaPacketFileDataSet::CarrierWords(std::int64_t first, std::size_t count,
                                         std::uint32_t* words) {
    return m_carrierKey && m_carrier.ReadStreamWords(*m_carrierKey, first, count, words);
}

bool VitaPacketFileDataSet::ImageOpen() {
    PacketStreamDataSet::ImageClose();
    m_carrier.SetEnabled(false);
    m_carrierKey.reset();
    // The carrier reads the payload words of its one device as 32-bit integers.
    m_carrier.SetFileName(m_fileName);
    m_carrier.SetReadOnly(true);
    m_carrier.SetDevices(1);
    m_carrier.SetChannels(1);
    m_carrier.SetComplex(false);
    m_carrier.SetBits(32);
    m_carrier.SetType(DataType::Int);
    m_carrier.SetBigEndian(m_bigEndian);
    m_carrier.SetEnabled(true);
    if (!m_carrier.GetEnabled()) {
        return false;
    }
    Init();
    return true;
}

void VitaPacketFileDataSet::ImageClose() {
    PacketStreamDataSet::ImageClose();
    m_carrier.SetEnabled(false);
    m_carrierKey.reset();
}

ImageChange VitaPacketFileDataSet::ImageRefresh() {
    const ImageChange change = m_carrier.ImageRefresh();
    if (change == ImageChange::Resized) {
        DataChanged();
    }
    return change;
}

std::int64_t VitaPacketFileDataSet::ImageSize() {
    IndexData();
    const std::int64_t size = m_carrier.ImageSize() - 4 * kOverheadWords * IndexedDataPackets();
    return std::max<std::int64_t>(size, 0);
}

std::int64_t VitaPacketFileDataSet::DataSize() {
    const std::vector<std::uint32_t> keys = m_carrier.Index().DeviceKeys();
    const std::optional<std::uint32_t> key =
        keys.empty() ? std::nullopt : std::optional<std::uint32_t>(keys.front());
    // A lower stream id that appeared as the file grew is another word stream.
    if (key != m_carrierKey) {
        ForgetIndex();
        m_carrierKey = key;
    }
    return key ? m_carrier.Index().Samples(*key) : 0;
}

bool VitaPacketFileDataSet::ReadPacketHeader(std::int64_t position, std::int64_t dataSize,
                                             PacketHeader& header) {
    std::uint32_t words[kHeaderWords];
    if (position + kHeaderWords > dataSize || !CarrierWords(position, kHeaderWords, words)) {
        return false;
    }
    if (m_bigEndian) {
        for (std::uint32_t& word : words) {
            word = SwapWordBytes(word);
        }
    }
    const std::int64_t size = words[0] & 0xFFFF;
    // A packet without payload (a size of 8 or less, 0 included) ends the parse.
    if (size <= kOverheadWords) {
        return false;
    }
    header.key = words[1] & 0xFFFF;
    header.alert = false;
    header.next = position + size;
    const std::int64_t payloadStart = position + kHeaderWords;
    std::uint32_t trailer = 0;
    if (header.next <= dataSize && CarrierWords(header.next - 1, 1, &trailer)) {
        if (m_bigEndian) {
            trailer = SwapWordBytes(trailer);
        }
        const std::int64_t padBytes = (trailer >> 8) & 0xF;
        header.payloadBytes = std::max<std::int64_t>(4 * (size - kOverheadWords) - padBytes, 0);
    } else {
        // The packet runs past the data: its payload so far, without a trailer yet.
        header.payloadBytes = 4 * (dataSize - payloadStart);
    }
    return true;
}

void VitaPacketFileDataSet::ReadPayload(const PacketEntry& entry, std::size_t count,
                                        std::uint8_t* bytes) {
    // Payload values are put in order per element by this data set's own CorrectEndian
    // at fetch time, so the words are taken as stored.
    m_words.assign((count + 3) / 4, 0);
    if (!CarrierWords(entry.offset + kHeaderWords, m_words.size(), m_words.data())) {
        m_words.assign(m_words.size(), 0);
    }
    std::memcpy(bytes, m_words.data(), count);
}

namespace {

// Payloads read as VitaPacketFileDataSet::ReadPayload reads them: words of the carrier's
// stream, found through a copy of the carrier's index and read through a descriptor of
// the reader's own.
class VitaPayloads final : public PacketPayloads {
public:
    VitaPayloads(std::shared_ptr<const PacketIndex> carrierIndex, std::uint32_t carrierKey,
                 std::int64_t headerBytes, FileReadHandle file)
        : m_index(std::move(carrierIndex)),
          m_key(carrierKey),
          m_headerBytes(headerBytes),
          m_file(std::move(file)) {}

    void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) override {
        m_words.assign((count + 3) / 4, 0);
        const bool read = ReadFileStreamWords(
            *m_index, m_headerBytes, m_key, entry.offset + VitaPacketFileDataSet::kHeaderWords,
            m_words.size(), m_words.data(),
            [this](std::int64_t offset, void* buffer, std::size_t n) {
                return offset < 0 ? 0
                                  : m_file.ReadAt(static_cast<std::uint64_t>(offset), buffer, n);
            });
        if (!read) {
            m_words.assign(m_words.size(), 0);
        }
        std::memcpy(bytes, m_words.data(), count);
    }

private:
    std::shared_ptr<const PacketIndex> m_index;
    std::uint32_t m_key;
    std::int64_t m_headerBytes;
    FileReadHandle m_file;
    std::vector<std::uint32_t> m_words;
};

}  // namespace

std::unique_ptr<PacketPayloads> VitaPacketFileDataSet::SharePayloads() {
    IndexData();
    FileReadHandle file = m_carrier.ShareFile();
    if (!m_carrierKey || !file.IsValid()) {
        return nullptr;
    }
    return std::make_unique<VitaPayloads>(m_carrier.IndexSnapshot(), *m_carrierKey,
                                          4 * static_cast<std::int64_t>(m_carrier.HeaderWords()),
                                          std::move(file));
}

void VitaPacketFileDataSet::FillIncidentList(std::int64_t start, std::int64_t end) {
    m_incidents.clear();
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!SpanPositions(start, end, first, last)) {
        return;
    }
    // The carrier places its alerts on the stretch of words [first, last]; each is moved
    // onto this data set's samples the same way.
    m_carrier.FillIncidentList(first, last);
    for (const DatasetIncident& found : m_carrier.GetIncidents()) {
        DatasetIncident incident = found;
        incident.FileOffset = static_cast<std::uint32_t>(found.FirstSample);
        const std::int64_t estimate = EstimateSample(start, end, first, last, found.FirstSample);
        incident.FirstSample = static_cast<std::int32_t>(estimate);
        incident.LastSample = static_cast<std::int32_t>(estimate);
        m_incidents.push_back(std::move(incident));
    }
}

}  // namespace korvane

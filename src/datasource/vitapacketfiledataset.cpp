#include "datasource/vitapacketfiledataset.h"

#include <algorithm>

namespace korvane {

VitaPacketFileDataSet::VitaPacketFileDataSet() = default;

VitaPacketFileDataSet::~VitaPacketFileDataSet() {
    VitaPacketFileDataSet::ImageClose();
}

std::uint32_t VitaPacketFileDataSet::CarrierWord(std::int64_t index) {
    return static_cast<std::uint32_t>(m_carrier.GetElement(index).I().GetInt());
}

bool VitaPacketFileDataSet::CarrierHolds(std::int64_t index) {
    return m_carrier.HoldsSample(index);
}

bool VitaPacketFileDataSet::ImageOpen() {
    PacketStreamDataSet::ImageClose();
    m_carrier.SetEnabled(false);
    // The carrier reads the payload words of its one device as 32-bit integers.
    m_carrier.SetFileName(m_fileName);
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
    IndexFirstPackets();
    Init();
    return true;
}

void VitaPacketFileDataSet::ImageClose() {
    PacketStreamDataSet::ImageClose();
    m_carrier.SetEnabled(false);
}

std::int64_t VitaPacketFileDataSet::ImageSize() {
    const std::int64_t size = m_carrier.ImageSize() - 4 * kOverheadWords * IndexedDataPackets();
    return std::max<std::int64_t>(size, 0);
}

bool VitaPacketFileDataSet::ReadPacketHeader(std::int64_t position, PacketProxy& proxy,
                                             PacketHeader& header) {
    std::uint32_t words[kHeaderWords];
    for (int i = 0; i < kHeaderWords; ++i) {
        words[i] = CarrierWord(position + i);
    }
    if (!CarrierHolds(position + kHeaderWords - 1)) {
        return false;
    }
    const std::uint32_t size = words[0] & 0xFFFF;
    // A packet without payload (a size of 8 or less, 0 included) ends the parse.
    if (size <= static_cast<std::uint32_t>(kOverheadWords)) {
        return false;
    }
    const std::uint32_t trailer = CarrierWord(position + size - 1);
    proxy.length = size;
    proxy.payloadWords = size - kOverheadWords;
    std::copy(words, words + kHeaderWords, proxy.header.begin());
    proxy.header[kHeaderWords] = trailer;
    const std::int64_t padBytes = (trailer >> 8) & 0xF;
    header.key = words[1] & 0xFFFF;
    header.alert = false;
    header.payloadBytes = std::max<std::int64_t>(4 * proxy.payloadWords - padBytes, 0);
    header.next = position + size;
    return true;
}

void VitaPacketFileDataSet::LoadPayload(const PacketProxy& proxy,
                                        std::vector<std::uint32_t>& words) {
    // Payload values are put in order per element by this data set's own CorrectEndian
    // at fetch time, so the words are taken as stored.
    const bool bigEndian = m_carrier.GetBigEndian();
    m_carrier.SetBigEndian(false);
    const std::int64_t first = proxy.offset + kHeaderWords;
    for (std::int64_t i = 0; i < proxy.payloadWords; ++i) {
        const std::uint32_t word = CarrierWord(first + i);
        if (!CarrierHolds(first + i)) {
            break;  // beyond the carrier's data: read as zero
        }
        words.push_back(word);
    }
    m_carrier.SetBigEndian(bigEndian);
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

/*
 * Indexes a packetised recording by walking its packet headers once, then serves samples by sample
 * index from payloads read on demand. Most entry points call IndexData first. It takes the index
 * further when the data grew, rebuilds it when the data shrank or the frame layout changed, and
 * IndexChanged then drops the per-device readers that point into the old index. Each device gets a
 * StreamReader, made when first read, that remembers the packet last read and keeps a few payloads
 * loaded, evicting the least recently used. Alert packets lying between the positions of two
 * samples become incidents placed proportionally on that sample span.
 */
#include "datasource/packetstreamdataset.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace korvane {

namespace {

// An alert's payload: mask, tag and the arguments of alerts 0 to 31.
constexpr std::size_t kAlertWords = 34;

}  // namespace

// Linear interpolation of position from [first, last] onto [start, end]. For start 1000, end 1012,
// first 0, last 44 and position 11: 12 * 11 = 132, and 132 / 44 = 3, giving 1003.
std::int64_t EstimateSample(std::int64_t start, std::int64_t end, std::int64_t first,
                            std::int64_t last, std::int64_t position) {
    // A span of one position has nothing to interpolate, and dividing by last - first would divide
    // by zero.
    if (last == first) {
        return start;
    }
    // Scale, then divide: dividing first loses the last bit of a fraction such as 12/44,
    // and a place that falls exactly on a sample would then be truncated to the one
    // before it.
    const double scaled = static_cast<double>(end - start) * static_cast<double>(position - first);
    return start + static_cast<std::int64_t>(scaled / static_cast<double>(last - first));
}

void PacketStreamDataSet::ImageInit() {
    // For example, 8 values per event over 2 devices gives 4. A device count of 0 counts as 1, and
    // the result is kept at least 1 because several methods divide by m_valuesPerDevice.
    const std::int64_t values = ValuesPerEvent() / std::max<std::int32_t>(m_devices, 1);
    m_valuesPerDevice = static_cast<std::int32_t>(std::max<std::int64_t>(values, 1));
    // The device a value index maps to depends on m_valuesPerDevice, so a cached reader could now
    // belong to the wrong device.
    m_cachedReader = nullptr;
    // Only a layout change marks the index stale; IndexData then sees the layout differ and starts
    // afresh.
    if (m_index.valuesPerFrame != m_valuesPerDevice || m_index.bytesPerValue != m_elementBytes) {
        m_indexCurrent = false;
    }
}

void PacketStreamDataSet::ForgetIndex() {
    // Clearing both flags makes the next IndexData rebuild from the start rather than extend.
    m_index = PacketIndex{};
    m_indexBuilt = false;
    m_indexCurrent = false;
    IndexChanged();
}

void PacketStreamDataSet::IndexChanged() {
    // Readers hold pointers into m_index.streams, so all are dropped. The resize leaves one empty
    // slot per device, which ReaderOf fills on first use.
    m_deviceKeys = m_index.DeviceKeys();
    m_readers.clear();
    m_readers.resize(m_deviceKeys.size());
    m_cachedReader = nullptr;
}

void PacketStreamDataSet::IndexData() {
    // With the source closed, the index is left as it stands.
    if (m_indexCurrent || !IsSourceOpen()) {
        return;
    }
    const std::int64_t size = DataSize();
    const bool sameLayout =
        m_index.valuesPerFrame == m_valuesPerDevice && m_index.bytesPerValue == m_elementBytes;
    // A rebuild happens when nothing was built yet, when values per frame or bytes per value
    // changed, or when the data is now shorter than what was indexed.
    if (!m_indexBuilt || !sameLayout || size < m_index.dataSize) {
        m_index = PacketIndex{};
        m_index.valuesPerFrame = m_valuesPerDevice;
        m_index.bytesPerValue = m_elementBytes;
    } else if (size == m_index.dataSize) {
        m_indexCurrent = true;
        return;
    } else {
        // The packet the data ended in is read again, now that there is more of it.
        m_index.ReopenTail();
    }
    m_index.dataSize = size;
    // One pass over the headers; the payloads are skipped.
    for (;;) {
        PacketHeader header;
        // Parsing stops at the first position where no header can be read.
        if (!ReadPacketHeader(m_index.resumeAt, size, header)) {
            break;
        }
        const bool complete = header.next <= size;
        m_index.Add(m_index.resumeAt, header.key, header.alert, header.payloadBytes, complete);
        // An incomplete packet is still added with what it has, but resumeAt stays on it, so the
        // packet is read again once the data grows.
        if (!complete) {
            break;
        }
        m_index.resumeAt = header.next;
    }
    m_indexBuilt = true;
    m_indexCurrent = true;
    IndexChanged();
}

const PacketIndex& PacketStreamDataSet::Index() {
    IndexData();
    return m_index;
}

std::shared_ptr<const PacketIndex> PacketStreamDataSet::IndexSnapshot() {
    IndexData();
    return std::make_shared<const PacketIndex>(m_index);
}

std::int64_t PacketStreamDataSet::PidFromChannel(std::int64_t valueIndex) {
    IndexData();
    const std::int64_t device = valueIndex / m_valuesPerDevice;
    if (valueIndex < 0 || device >= static_cast<std::int64_t>(m_deviceKeys.size())) {
        return -1;
    }
    return m_deviceKeys[static_cast<std::size_t>(device)];
}

std::int64_t PacketStreamDataSet::StreamSamples(std::int64_t valueIndex) const {
    const std::int64_t device = valueIndex / m_valuesPerDevice;
    if (valueIndex < 0 || device >= static_cast<std::int64_t>(m_deviceKeys.size())) {
        return 0;
    }
    return m_index.Samples(m_deviceKeys[static_cast<std::size_t>(device)]);
}

std::int64_t PacketStreamDataSet::ChannelSamples(std::int64_t channel) const {
    if (!m_complex) {
        return StreamSamples(channel);
    }
    // Complex channel c reads value indices 2c (I) and 2c + 1 (Q). The shorter stream bounds the
    // count; streams of 100 and 98 samples give 98.
    const std::int64_t i = 2 * channel;
    return std::min(StreamSamples(i), StreamSamples(i + 1));
}

std::int64_t PacketStreamDataSet::ImageSampleCount() {
    if (!IsSourceOpen()) {
        return 0;
    }
    IndexData();
    return ChannelSamples(m_channel);
}

std::unique_ptr<FrameReader> PacketStreamDataSet::MakeFrameReader() {
    const FrameLayout layout = GetFrameLayout();
    // A disabled or closed data set gets a reader with no channels, no index and no payloads.
    if (!GetEnabled() || !IsSourceOpen()) {
        return std::make_unique<PacketFrameReader>(layout, std::vector<std::int64_t>{}, nullptr,
                                                   nullptr);
    }
    std::shared_ptr<const PacketIndex> index = IndexSnapshot();
    // A negative channel count yields no channels.
    std::vector<std::int64_t> channelFrames(static_cast<std::size_t>(std::max(m_channels, 0)));
    for (std::size_t c = 0; c < channelFrames.size(); ++c) {
        // IndexData ran inside IndexSnapshot, so these counts come from the same index state as
        // the snapshot.
        channelFrames[c] = ChannelSamples(static_cast<std::int64_t>(c));
    }
    return std::make_unique<PacketFrameReader>(layout, std::move(channelFrames), std::move(index),
                                               SharePayloads());
}

void PacketStreamDataSet::ImageClose() {
    // Closing drops the index and returns to sample 0 and the first element.
    ForgetIndex();
    m_sampleIndex = 0;
    m_elementToggle = 0;
}

void PacketStreamDataSet::ImageSeek(std::int64_t position) {
    if (m_eventSize <= 0) {
        return;
    }
    // Seek put the file header in front of the sample; a packet file has none.
    const std::uint64_t fromHeader =
        static_cast<std::uint64_t>(position) - static_cast<std::uint64_t>(m_header);
    m_sampleIndex = static_cast<std::int64_t>(fromHeader / static_cast<std::uint64_t>(m_eventSize));
}

PacketStreamDataSet::StreamReader& PacketStreamDataSet::ReaderOf(std::int64_t valueIndex) {
    // Every fetch asks for a reader, and the value index often repeats, so the last lookup is
    // reused.
    if (m_cachedReader != nullptr && valueIndex == m_cachedValueIndex) {
        return *m_cachedReader;
    }
    // A value index beyond the devices gets m_noStream, whose null stream makes ImageSampleFetch
    // return zero.
    StreamReader* reader = &m_noStream;
    const std::int64_t device = valueIndex / m_valuesPerDevice;
    if (valueIndex >= 0 && device < static_cast<std::int64_t>(m_deviceKeys.size())) {
        std::unique_ptr<StreamReader>& slot = m_readers[static_cast<std::size_t>(device)];
        if (!slot) {
            slot = std::make_unique<StreamReader>();
            slot->stream = &m_index.streams.at(m_deviceKeys[static_cast<std::size_t>(device)]);
        }
        reader = slot.get();
    }
    m_cachedValueIndex = valueIndex;
    m_cachedReader = reader;
    return *reader;
}

void PacketStreamDataSet::Load(StreamReader& reader, std::int64_t entry) {
    const PacketEntry& found = reader.stream->packets[static_cast<std::size_t>(entry)];
    reader.entry = found;
    LoadedPayload* slot = nullptr;
    // A payload already kept for this entry is reused without reading the data again.
    for (LoadedPayload& p : reader.payloads) {
        if (p.entry == entry) {
            slot = &p;
            break;
        }
    }
    if (slot == nullptr) {
        // Below the limit the set grows; otherwise the payload with the smallest lastUse is
        // overwritten. reader.payload is reassigned below, so a reallocating emplace_back leaves
        // this reader no stale pointer.
        if (reader.payloads.size() < m_payloadsPerStream) {
            slot = &reader.payloads.emplace_back();
        } else {
            slot = &*std::min_element(reader.payloads.begin(), reader.payloads.end(),
                                      [](const LoadedPayload& a, const LoadedPayload& b) {
                                          return a.lastUse < b.lastUse;
                                      });
        }
        // Only whole frames are read: what follows them in the payload is no sample.
        const std::size_t count = static_cast<std::size_t>(found.sampleCount) *
                                  static_cast<std::size_t>(m_index.valuesPerFrame) *
                                  static_cast<std::size_t>(m_index.bytesPerValue);
        slot->entry = entry;
        slot->bytes.resize(count);
        ReadPayload(found, count, slot->bytes.data());
    }
    // A hit stamps the payload too, so frequently read payloads survive eviction.
    slot->lastUse = ++m_useClock;
    reader.payload = slot;
}

Sample PacketStreamDataSet::Value(StreamReader& reader, std::int64_t offset, std::int64_t sample) {
    // Sequential reads stay in the packet last read: no search, no load.
    if (reader.payload == nullptr || !reader.entry.Holds(sample)) {
        // Used when the sample lies outside the packet last read; a sample in no packet reads as
        // 0.
        const std::int64_t entry = reader.stream->Find(sample);
        if (entry < 0) {
            return Sample::FromInt(0);
        }
        Load(reader, entry);
    }
    const std::int64_t width = m_index.bytesPerValue;
    // Frames are stored one after another. With V 4, width 2, firstSample 100, sample 103 and
    // offset 1, the byte is (4 * 3 + 1) * 2 = 26.
    const std::int64_t byte =
        (std::int64_t{m_index.valuesPerFrame} * (sample - reader.entry.firstSample) + offset) *
        width;
    // Starting from zero leaves the high bytes clear when an element is narrower than 4 bytes,
    // because the copy fills the low bytes first.
    Sample value = Sample::FromInt(0);
    std::memcpy(value.Bytes(), reader.payload->bytes.data() + byte,
                static_cast<std::size_t>(width));
    return value;
}

void PacketStreamDataSet::ImageSampleFetch(Sample& element) {
    if (!IsSourceOpen()) {
        return;
    }
    IndexData();
    const std::int64_t valueIndex = CurrentValueIndex();
    StreamReader& reader = ReaderOf(valueIndex);
    element = reader.stream != nullptr
                  ? Value(reader, valueIndex % m_valuesPerDevice, m_sampleIndex)
                  : Sample::FromInt(0);
    CorrectEndian(element);
    element.SetType(m_type);
    // Flipping after each fetch makes complex data read I, then Q, of the same sample.
    m_elementToggle ^= 1;
}

bool PacketStreamDataSet::SpanPositions(std::int64_t start, std::int64_t end, std::int64_t& first,
                                        std::int64_t& last) {
    IndexData();
    bool haveFirst = false;
    bool haveLast = false;
    const std::int64_t elements = ElementsPerSample();
    const std::int64_t values = m_valuesPerDevice;
    const auto devices = static_cast<std::int64_t>(m_deviceKeys.size());
    // Channels of one device share its stream: each device is looked at once, so the
    // work follows the streams there are, not the number of channels asked for.
    for (std::int64_t c = 0; c < m_channels;) {
        // Channel c starts at value c * elements, and the device is that value divided by the
        // values per device.
        const std::int64_t device = c * elements / values;
        if (device >= devices) {
            break;
        }
        const std::uint32_t key = m_deviceKeys[static_cast<std::size_t>(device)];
        // The smallest position for start and the largest for end are kept across all devices.
        if (const PacketEntry* p = m_index.Locate(key, start)) {
            first = haveFirst ? std::min(first, p->offset) : p->offset;
            haveFirst = true;
        }
        if (const PacketEntry* p = m_index.Locate(key, end)) {
            last = haveLast ? std::max(last, p->offset) : p->offset;
            haveLast = true;
        }
        // The first channel of the next device.
        c = std::max(c + 1, ((device + 1) * values + elements - 1) / elements);
    }
    return haveFirst && haveLast;
}

void PacketStreamDataSet::AppendAlertIncidents(std::int64_t start, std::int64_t end,
                                               std::int64_t first, std::int64_t last) {
    std::uint32_t words[kAlertWords];
    // The break below relies on alerts lying in position order from FirstAlertFrom(first).
    for (std::size_t i = m_index.FirstAlertFrom(first); i < m_index.alerts.Size(); ++i) {
        const PacketEntry& alert = m_index.alerts[i];
        if (alert.offset > last) {
            break;
        }
        // Payloads are capped at kAlertWords. Words beyond a short payload stay zero after the
        // memset, and word(n) returns 0 for them.
        const std::size_t count =
            std::min<std::size_t>(alert.payloadBytes / sizeof(std::uint32_t), kAlertWords);
        std::memset(words, 0, sizeof words);
        ReadPayload(alert, count * sizeof(std::uint32_t), reinterpret_cast<std::uint8_t*>(words));
        const auto word = [&](std::size_t n) { return n < count ? AlertWord(words[n]) : 0u; };
        const std::uint32_t mask = word(0);
        // The alert's number is its mask bit; a mask that is not a single bit says
        // alert 0.
        unsigned number = 0;
        // A single-bit mask names the alert by its bit position: 0x20 gives alert 5 with argument
        // word(7). Zero or several bits give alert 0 and word(2).
        if (mask != 0 && (mask & (mask - 1)) == 0) {
            while ((mask >> number) != 1u) {
                ++number;
            }
        }
        const std::uint32_t argument = word(2 + number);
        DatasetIncident incident;
        incident.Name = "Alert #" + std::to_string(number);
        incident.Description = incident.Name + " Arg:" + std::to_string(argument);
        incident.Tag = word(1);
        incident.Value =
            ComplexSample(Sample::FromInt(static_cast<std::int32_t>(argument)), Sample::FromInt(0));
        incident.FileOffset = static_cast<std::uint32_t>(alert.offset);
        incident.Flag = false;
        // An alert is a point, so it starts and ends on the same estimated sample.
        const std::int64_t estimate = EstimateSample(start, end, first, last, alert.offset);
        incident.FirstSample = static_cast<std::int32_t>(estimate);
        incident.LastSample = static_cast<std::int32_t>(estimate);
        m_incidents.push_back(std::move(incident));
    }
}

void PacketStreamDataSet::FillIncidentList(std::int64_t start, std::int64_t end) {
    // Cleared first, so that when no packet holds start or end the list stays empty.
    m_incidents.clear();
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!SpanPositions(start, end, first, last)) {
        return;
    }
    AppendAlertIncidents(start, end, first, last);
}

}  // namespace korvane

#include "datasource/packetstreamdataset.h"

#include <algorithm>
#include <string>

namespace korvane {

std::int64_t EstimateSample(std::int64_t start, std::int64_t end, std::int64_t first,
                            std::int64_t last, std::int64_t position) {
    if (last == first) {
        return start;
    }
    // Scale, then divide: dividing first loses the last bit of a fraction such as 12/44,
    // and a place that falls exactly on a sample would then be truncated to the one
    // before it.
    const double scaled = static_cast<double>(end - start) * static_cast<double>(position - first);
    return start + static_cast<std::int64_t>(scaled / static_cast<double>(last - first));
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ImageInit() {
    const std::int64_t values = ValuesPerEvent() / std::max<std::int32_t>(m_devices, 1);
    m_valuesPerDevice = static_cast<std::int32_t>(std::max<std::int64_t>(values, 1));
    m_cachedStream = nullptr;
}

template <class StreamArray>
std::int64_t PacketStreamDataSet<StreamArray>::PidFromChannel(std::int64_t valueIndex) const {
    std::int64_t wanted = valueIndex / ValuesPerDevice();
    if (wanted < 0) {
        return -1;
    }
    for (const auto& [key, stream] : m_streams) {
        if (stream.Total() == 0) {
            continue;
        }
        if (wanted-- == 0) {
            return key;
        }
    }
    return -1;
}

template <class StreamArray>
StreamArray& PacketStreamDataSet<StreamArray>::StreamOf(std::int64_t valueIndex) {
    if (m_cachedStream && valueIndex == m_cachedValueIndex) {
        return *m_cachedStream;
    }
    const std::int64_t key = PidFromChannel(valueIndex);
    m_cachedValueIndex = valueIndex;
    m_cachedStream =
        key < 0 ? &m_noStream : &m_streams.find(static_cast<std::uint32_t>(key))->second;
    return *m_cachedStream;
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ParseDataFile(bool force) {
    ParseFor(CurrentValueIndex(), m_sampleIndex, force);
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ParseFor(std::int64_t valueIndex, std::int64_t sample,
                                                bool force) {
    if (!IsSourceOpen()) {
        return;
    }
    if (!force && StreamOf(valueIndex).Total() > sample) {
        return;
    }
    const std::int32_t valuesPerFrame = ValuesPerDevice();
    for (;;) {
        PacketProxy proxy;
        PacketHeader header;
        if (!ReadPacketHeader(m_parsePosition, proxy, header)) {
            OnHeaderRead(false);
            return;
        }
        OnHeaderRead(true);
        // Resuming after the last packet of any kind (not only the last data packet)
        // keeps alert packets at the end of the data from being indexed again on every
        // read past the end.
        proxy.offset = m_parsePosition;
        m_parsePosition = header.next;
        proxy.valuesPerFrame = valuesPerFrame;
        proxy.bytesPerValue = m_elementBytes;
        proxy.sampleCount =
            std::max<std::int64_t>(header.payloadBytes, 0) / m_elementBytes / valuesPerFrame;
        proxy.source = this;
        if (header.alert) {
            proxy.firstSample = m_alerts.Total();
            m_alerts.Add(std::move(proxy));
            ++m_alertPackets;
            continue;
        }
        StreamArray& stream = m_streams[header.key];
        // A stream that gets its first samples moves the devices after it.
        if (stream.Total() == 0) {
            m_cachedStream = nullptr;
        }
        proxy.firstSample = stream.Total();
        stream.Add(std::move(proxy));
        ++m_dataPackets;
        if (static_cast<std::int64_t>(header.key) == PidFromChannel(valueIndex) &&
            stream.Total() > sample) {
            return;
        }
    }
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::IndexFirstPackets() {
    // By value index rather than by setting Channel to d x V, which would address the
    // wrong device for complex data.
    const std::int32_t valuesPerFrame = ValuesPerDevice();
    for (std::int32_t device = 0; device < m_devices; ++device) {
        ParseFor(static_cast<std::int64_t>(device) * valuesPerFrame, 0, true);
    }
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ImageClose() {
    m_cachedStream = nullptr;
    m_streams.clear();
    m_alerts.Clear();
    m_parsePosition = 0;
    m_dataPackets = 0;
    m_alertPackets = 0;
    m_sampleIndex = 0;
    m_elementToggle = 0;
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ImageSeek(std::int64_t position) {
    if (m_eventSize <= 0) {
        return;
    }
    m_sampleIndex = static_cast<std::int64_t>(static_cast<std::uint64_t>(position) /
                                              static_cast<std::uint64_t>(m_eventSize));
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::ImageSampleFetch(Sample& element) {
    if (!IsSourceOpen()) {
        return;
    }
    const std::int64_t valueIndex = CurrentValueIndex();
    StreamArray* stream = &StreamOf(valueIndex);
    if (stream->Total() <= m_sampleIndex) {
        ParseFor(valueIndex, m_sampleIndex, false);
        stream = &StreamOf(valueIndex);
    }
    element = stream->Value(valueIndex % m_valuesPerDevice, m_sampleIndex);
    // Reading the last sample indexed indexes the stream's next packet, so that the
    // sample count keeps ahead of a reader that stops at it (a dump, a conversion) until
    // the whole file is covered.
    if (m_sampleIndex + 1 == stream->Total()) {
        ParseFor(valueIndex, m_sampleIndex + 1, false);
    }
    CorrectEndian(element);
    element.SetType(m_type);
    m_elementToggle ^= 1;
}

template <class StreamArray>
bool PacketStreamDataSet<StreamArray>::SpanPositions(std::int64_t start, std::int64_t end,
                                                     std::int64_t& first, std::int64_t& last) {
    const std::int32_t channel = m_channel;
    const std::int64_t sampleIndex = m_sampleIndex;
    const int toggle = m_elementToggle;
    bool haveFirst = false;
    bool haveLast = false;
    for (std::int32_t c = 0; c < m_channels; ++c) {
        m_channel = c;
        m_elementToggle = 0;
        const std::int64_t valueIndex = CurrentValueIndex();
        ParseFor(valueIndex, start, false);
        if (const PacketProxy* p = StreamOf(valueIndex).Locate(start)) {
            first = haveFirst ? std::min(first, p->offset) : p->offset;
            haveFirst = true;
        }
        ParseFor(valueIndex, end, false);
        if (const PacketProxy* p = StreamOf(valueIndex).Locate(end)) {
            last = haveLast ? std::max(last, p->offset) : p->offset;
            haveLast = true;
        }
    }
    m_channel = channel;
    m_sampleIndex = sampleIndex;
    m_elementToggle = toggle;
    return haveFirst && haveLast;
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::AppendAlertIncidents(std::int64_t start, std::int64_t end,
                                                            std::int64_t first, std::int64_t last) {
    std::vector<std::uint32_t> words;
    for (const PacketProxy& alert : m_alerts.Proxies()) {
        if (alert.offset < first) {
            continue;
        }
        if (alert.offset > last) {
            break;
        }
        words.clear();
        LoadPayload(alert, words);
        const auto word = [&](std::size_t i) {
            return i < words.size() ? AlertWord(words[i]) : 0u;
        };
        const std::uint32_t mask = word(0);
        // The alert's number is its mask bit; a mask that is not a single bit says
        // alert 0.
        unsigned number = 0;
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
        const std::int64_t estimate = EstimateSample(start, end, first, last, alert.offset);
        incident.FirstSample = static_cast<std::int32_t>(estimate);
        incident.LastSample = static_cast<std::int32_t>(estimate);
        m_incidents.push_back(std::move(incident));
    }
}

template <class StreamArray>
void PacketStreamDataSet<StreamArray>::FillIncidentList(std::int64_t start, std::int64_t end) {
    m_incidents.clear();
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!SpanPositions(start, end, first, last)) {
        return;
    }
    AppendAlertIncidents(start, end, first, last);
}

template class PacketStreamDataSet<PidPacketArray>;
template class PacketStreamDataSet<SidPacketArray>;

}  // namespace korvane

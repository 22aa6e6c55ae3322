#pragma once
// What the packet data sets share: lazy indexing of a packetised recording, stream by
// stream, and reading samples through a sample index instead of a byte position. The
// kinds differ only in their packet header (ReadPacketHeader), where payloads come from
// (LoadPayload), how many payloads a stream keeps loaded (StreamArray) and how they
// count the image size.

#include <cstdint>
#include <map>
#include <vector>

#include "datasource/dataset.h"
#include "datasource/packetindex.h"

namespace korvane {

template <class StreamArray>
class PacketStreamDataSet : public DataSet, protected PacketPayloadSource {
public:
    void FillIncidentList(std::int64_t start, std::int64_t end) override;
    void ImageClose() override;
    // The frame layout may have changed: the stream of each value is looked up afresh.
    void ImageInit() override;
    void ImagePreSkip() override { m_elementToggle = 0; }
    void ImagePostSkip() override { ++m_sampleIndex; }
    void ImageSampleFetch(Sample& element) override;
    // Packet files are never written; the toggle still moves to the next element.
    void ImageSampleStore(Sample& /*element*/) override { m_elementToggle ^= 1; }
    void ImageSeek(std::int64_t position) override;
    using DataSet::ImageSize;
    void ImageSize(std::int64_t /*size*/) override {}
    void ImageFlush() override {}

    // Indexes packets until the current value's stream holds the sample index (or,
    // with force, at least one more packet of it), or until the data ends.
    void ParseDataFile(bool force);
    // Where indexing resumes: just past the last packet indexed, of any kind (0 when
    // none is).
    std::int64_t LastParsePosition() const { return m_parsePosition; }
    // The stream key of value index: the (valueIndex / V)-th key, in ascending order,
    // among the streams that hold samples; -1 when there are not that many.
    std::int64_t PidFromChannel(std::int64_t valueIndex) const;
    // The stream of the current value (an empty one when it has none).
    StreamArray& WorkingPid() { return StreamOf(CurrentValueIndex()); }
    // Channel for real data, else 2 x Channel + the element being read.
    std::int64_t CurrentValueIndex() const {
        return m_complex ? 2 * static_cast<std::int64_t>(m_channel) + m_elementToggle : m_channel;
    }
    // V: values of one device's frame, the channels' values spread over the devices.
    std::int32_t ValuesPerDevice() const { return m_valuesPerDevice; }

    std::int64_t GetSampleIndex() const { return m_sampleIndex; }
    std::int64_t IndexedDataPackets() const { return m_dataPackets; }
    std::int64_t IndexedAlertPackets() const { return m_alertPackets; }
    const std::map<std::uint32_t, StreamArray>& Streams() const { return m_streams; }
    const PidPacketArray& Alerts() const { return m_alerts; }

protected:
    // What a packet header tells the index.
    struct PacketHeader {
        std::uint32_t key = 0;
        bool alert = false;
        std::int64_t payloadBytes = 0;
        // Position of the next packet; always beyond the packet's own position.
        std::int64_t next = 0;
    };

    virtual bool IsSourceOpen() const = 0;
    // Reads the header of the packet at position into proxy (length, payload words,
    // header copy) and header; false when the data ends there.
    virtual bool ReadPacketHeader(std::int64_t position, PacketProxy& proxy,
                                  PacketHeader& header) = 0;
    // Called after each header read that found a packet, and when one hit the end.
    virtual void OnHeaderRead(bool /*found*/) {}
    // An alert payload word as stored, in host order.
    virtual std::uint32_t AlertWord(std::uint32_t word) const { return word; }

    // Indexes up to the first packet of every device.
    void IndexFirstPackets();
    void ParseFor(std::int64_t valueIndex, std::int64_t sample, bool force);
    StreamArray& StreamOf(std::int64_t valueIndex);
    // The smallest position of the packets that hold sample start and the largest of
    // those that hold sample end, over all channels; false when no packet holds either.
    bool SpanPositions(std::int64_t start, std::int64_t end, std::int64_t& first,
                       std::int64_t& last);
    // Adds an incident for every alert packet whose position lies in [first, last],
    // placed proportionally on the sample span [start, end].
    void AppendAlertIncidents(std::int64_t start, std::int64_t end, std::int64_t first,
                              std::int64_t last);

    std::map<std::uint32_t, StreamArray> m_streams;
    PidPacketArray m_alerts;
    std::int64_t m_sampleIndex = 0;
    int m_elementToggle = 0;

private:
    StreamArray m_noStream;
    std::int32_t m_valuesPerDevice = 1;
    // The stream last looked up by StreamOf: every fetch needs it, and it changes only
    // when a stream gets its first samples or the layout changes.
    std::int64_t m_cachedValueIndex = -1;
    StreamArray* m_cachedStream = nullptr;
    std::int64_t m_parsePosition = 0;
    std::int64_t m_dataPackets = 0;
    std::int64_t m_alertPackets = 0;
};

// The estimated sample of something found at position within [first, last] when that
// stretch is shown as the samples [start, end].
std::int64_t EstimateSample(std::int64_t start, std::int64_t end, std::int64_t first,
                            std::int64_t last, std::int64_t position);

extern template class PacketStreamDataSet<PidPacketArray>;
extern template class PacketStreamDataSet<SidPacketArray>;

}  // namespace korvane

#pragma once
// What the packet data sets share: an index of a packetised recording made from its
// headers in one pass when it is first needed (and taken further when the data grows),
// and reading samples through a sample index instead of a byte position. The kinds differ
// only in their packet header (ReadPacketHeader), where payloads come from (ReadPayload),
// how many payloads a stream keeps loaded, and how they count the image size.

#include <cstdint>
#include <memory>
#include <vector>

#include "datasource/dataset.h"
#include "datasource/packetframereader.h"
#include "datasource/packetindex.h"

namespace korvane {

class PacketStreamDataSet : public DataSet {
public:
    void FillIncidentList(std::int64_t start, std::int64_t end) override;
    void ImageClose() override;
    // The frame layout may have changed: the index is made again when next needed.
    void ImageInit() override;
    void ImagePreSkip() override { m_elementToggle = 0; }
    void ImagePostSkip() override { ++m_sampleIndex; }
    void ImageSampleFetch(Sample& element) override;
    // Packet files are never written; the toggle still moves to the next element.
    void ImageSampleStore(Sample& /*element*/) override { m_elementToggle ^= 1; }
    // Positions are sample indices here: Seek(k) lands on sample k whatever the header.
    void ImageSeek(std::int64_t position) override;
    using DataSet::ImageSize;
    void ImageSize(std::int64_t /*size*/) override {}
    void ImageFlush() override {}
    // The samples of the current channel's stream: for complex data, of both its
    // elements' streams, the shorter.
    std::int64_t ImageSampleCount() override;
    // Reads through a copy of the index (sharing its entries) and a descriptor of its own
    // on the open file; each channel is bounded by its own stream.
    std::unique_ptr<FrameReader> MakeFrameReader() override;

    // Indexes what is not indexed yet: the whole data the first time, what was added
    // since when it grew; it starts afresh when the data shrank or the layout changed.
    void IndexData();
    // The index, brought up to date.
    const PacketIndex& Index();
    // A copy of the index for a reader of its own, on any thread: it shares the entries
    // and stays valid while this data set follows the file.
    std::shared_ptr<const PacketIndex> IndexSnapshot();
    // The key of the stream that value index reads (that of device valueIndex / V, the
    // devices taking the keys with samples in ascending order); -1 when there is none.
    std::int64_t PidFromChannel(std::int64_t valueIndex);
    // Channel for real data, else 2 x Channel + the element being read.
    std::int64_t CurrentValueIndex() const {
        return m_complex ? 2 * static_cast<std::int64_t>(m_channel) + m_elementToggle : m_channel;
    }
    // V: values of one device's frame, the channels' values spread over the devices.
    std::int32_t ValuesPerDevice() const { return m_valuesPerDevice; }

    std::int64_t GetSampleIndex() const { return m_sampleIndex; }
    std::int64_t IndexedDataPackets() const { return m_index.dataPackets; }
    std::int64_t IndexedAlertPackets() const {
        return static_cast<std::int64_t>(m_index.alerts.Size());
    }
    // Payloads of one stream kept loaded at most.
    std::size_t PayloadsPerStream() const { return m_payloadsPerStream; }

protected:
    // What a packet header tells the index.
    struct PacketHeader {
        std::uint32_t key = 0;
        bool alert = false;
        // The payload bytes there are, cut at the end of the data.
        std::int64_t payloadBytes = 0;
        // Position of the next packet; always beyond the packet's own.
        std::int64_t next = 0;
    };

    explicit PacketStreamDataSet(std::size_t payloadsPerStream)
        : m_payloadsPerStream(payloadsPerStream) {}

    virtual bool IsSourceOpen() const = 0;
    // The size of the data now, in the unit of positions.
    virtual std::int64_t DataSize() = 0;
    // Reads the header of the packet at position; false when there is no packet there
    // (the data ends, or the header ends the parse).
    virtual bool ReadPacketHeader(std::int64_t position, std::int64_t dataSize,
                                  PacketHeader& header) = 0;
    // Reads count bytes of the payload of entry from its start; bytes the data no longer
    // has read as zero.
    virtual void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) = 0;
    // An alert payload word as stored, in host order.
    virtual std::uint32_t AlertWord(std::uint32_t word) const { return word; }
    // What reads payloads as ReadPayload does, on a reader's own thread and descriptor;
    // null when the system refuses one.
    virtual std::unique_ptr<PacketPayloads> SharePayloads() = 0;

    // The data changed size: the index is taken further (or made again) when next needed.
    void DataChanged() { m_indexCurrent = false; }
    // The index no longer describes the data: it is made again when next needed.
    void ForgetIndex();
    // The smallest position of the packets that hold sample start and the largest of
    // those that hold sample end, over the channels' streams; false when no packet holds
    // either.
    bool SpanPositions(std::int64_t start, std::int64_t end, std::int64_t& first,
                       std::int64_t& last);
    // Adds an incident for every alert packet whose position lies in [first, last],
    // placed proportionally on the sample span [start, end].
    void AppendAlertIncidents(std::int64_t start, std::int64_t end, std::int64_t first,
                              std::int64_t last);

    std::int64_t m_sampleIndex = 0;
    int m_elementToggle = 0;

private:
    // A payload read into memory.
    struct LoadedPayload {
        std::int64_t entry = -1;
        std::uint64_t lastUse = 0;
        std::vector<std::uint8_t> bytes;
    };
    // Where the reading of one stream stands: the packet last read and the payloads kept.
    struct StreamReader {
        const PacketStream* stream = nullptr;
        PacketEntry entry{};
        const LoadedPayload* payload = nullptr;
        std::vector<LoadedPayload> payloads;
    };

    StreamReader& ReaderOf(std::int64_t valueIndex);
    Sample Value(StreamReader& reader, std::int64_t offset, std::int64_t sample);
    void Load(StreamReader& reader, std::int64_t entry);
    std::int64_t StreamSamples(std::int64_t valueIndex) const;
    // What ImageSampleCount gives with channel current.
    std::int64_t ChannelSamples(std::int64_t channel) const;
    // The index changed: readers and the stream of each device are looked up afresh.
    void IndexChanged();

    PacketIndex m_index;
    bool m_indexBuilt = false;
    bool m_indexCurrent = false;
    std::size_t m_payloadsPerStream;
    std::int32_t m_valuesPerDevice = 1;
    // The stream keys of the devices, and a reader for each, made when first read.
    std::vector<std::uint32_t> m_deviceKeys;
    std::vector<std::unique_ptr<StreamReader>> m_readers;
    StreamReader m_noStream;
    // The reader last looked up: every fetch needs it.
    std::int64_t m_cachedValueIndex = -1;
    StreamReader* m_cachedReader = nullptr;
    std::uint64_t m_useClock = 0;
};

// The estimated sample of something found at position within [first, last] when that
// stretch is shown as the samples [start, end].
std::int64_t EstimateSample(std::int64_t start, std::int64_t end, std::int64_t first,
                            std::int64_t last, std::int64_t position);

}  // namespace korvane

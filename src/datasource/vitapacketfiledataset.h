#pragma once
// The data set of the source kind "Vita File": a Tess packet file whose data payloads,
// read one after another as a stream of 32-bit words, carry VITA-49 signal data
// packets. The Tess data set it owns (the carrier) supplies the words; this data set
// indexes the VITA packets in them by stream identifier and reads their payloads.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "datasource/packetstreamdataset.h"
#include "datasource/tesspacketfiledataset.h"

namespace korvane {

class VitaPacketFileDataSet : public PacketStreamDataSet {
public:
    // A VITA packet's 7 header words and its trailer; the payload lies between them.
    static constexpr int kHeaderWords = 7;
    static constexpr int kOverheadWords = kHeaderWords + 1;
    // Consecutive packets of a stream are short, so more of them stay loaded.
    static constexpr std::size_t kPayloadsPerStream = 25;

    VitaPacketFileDataSet();
    ~VitaPacketFileDataSet() override;

    void FillIncidentList(std::int64_t start, std::int64_t end) override;
    bool ImageOpen() override;
    void ImageClose() override;
    // The element toggle flips back by itself after the Q element.
    void ImagePreSkip() override {}
    // The carrier's image size less the header and trailer of every VITA packet.
    using PacketStreamDataSet::ImageSize;
    std::int64_t ImageSize() override;
    // Follows the carrier's file.
    ImageChange ImageRefresh() override;

    TessPacketFileDataSet& Carrier() { return m_carrier; }

protected:
    bool IsSourceOpen() const override { return m_carrier.GetEnabled(); }
    // The words of the carrier's stream.
    std::int64_t DataSize() override;
    bool ReadPacketHeader(std::int64_t position, std::int64_t dataSize,
                          PacketHeader& header) override;
    void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) override;
    // Reads the carrier's words through a copy of its index and a descriptor of its own.
    std::unique_ptr<PacketPayloads> SharePayloads() override;

private:
    // Words of the carrier's stream as stored, from word first.
    bool CarrierWords(std::int64_t first, std::size_t count, std::uint32_t* words);

    TessPacketFileDataSet m_carrier;
    // The carrier stream the words come from: that of its first device.
    std::optional<std::uint32_t> m_carrierKey;
    std::vector<std::uint32_t> m_words;
};

}  // namespace korvane

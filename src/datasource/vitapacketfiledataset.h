#pragma once
// The data set of the source kind "Vita File": a Tess packet file whose data payloads,
// read one after another as a stream of 32-bit words, carry VITA-49 signal data
// packets. The Tess data set it owns (the carrier) supplies the words; this data set
// indexes the VITA packets in them by stream identifier and reads their payloads.

#include <cstdint>

#include "datasource/packetstreamdataset.h"
#include "datasource/tesspacketfiledataset.h"

namespace korvane {

class VitaPacketFileDataSet : public PacketStreamDataSet<SidPacketArray> {
public:
    // A VITA packet's 7 header words and its trailer; the payload lies between them.
    static constexpr int kHeaderWords = 7;
    static constexpr int kOverheadWords = kHeaderWords + 1;

    VitaPacketFileDataSet();
    ~VitaPacketFileDataSet() override;

    void FillIncidentList(std::int64_t start, std::int64_t end) override;
    bool ImageOpen() override;
    void ImageClose() override;
    // The element toggle flips back by itself after the Q element.
    void ImagePreSkip() override {}
    // The carrier's image size less the header and trailer of every VITA packet indexed.
    using PacketStreamDataSet::ImageSize;
    std::int64_t ImageSize() override;

    TessPacketFileDataSet& Carrier() { return m_carrier; }

protected:
    bool IsSourceOpen() const override { return m_carrier.GetEnabled(); }
    bool ReadPacketHeader(std::int64_t position, PacketProxy& proxy, PacketHeader& header) override;
    void LoadPayload(const PacketProxy& proxy, std::vector<std::uint32_t>& words) override;

private:
    // Word index of the carrier's stream, as the carrier reads it.
    std::uint32_t CarrierWord(std::int64_t index);
    // Whether the carrier's data really holds word index (after it was read).
    bool CarrierHolds(std::int64_t index);

    TessPacketFileDataSet m_carrier;
};

}  // namespace korvane

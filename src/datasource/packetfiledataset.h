#pragma once
// The data set of the source kind "Packet File": packets with an 8-byte little-endian
// header (stream id and length in words, then one word not interpreted), one stream
// per device, alert packets (id 255) turned into incidents.

#include <cstdint>

#include "datasource/filepacketdataset.h"

namespace korvane {

class PacketFileDataSet : public FilePacketDataSet {
public:
    static constexpr int kHeaderWords = 2;

    PacketFileDataSet() : FilePacketDataSet(kHeaderWords) {}

    // The bytes of the packets less the headers of the data packets among them. The
    // sample count does not come from it: alert packets hold no samples.
    using FilePacketDataSet::ImageSize;
    std::int64_t ImageSize() override;
};

}  // namespace korvane

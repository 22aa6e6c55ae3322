#pragma once
// The data set of the source kind "Tess File": packet files of the Tessara boards,
// whose packets carry a 16-byte header (stored big-endian when BigEndian is set).

#include <cstdint>

#include "datasource/filepacketdataset.h"

namespace korvane {

class TessPacketFileDataSet : public FilePacketDataSet {
public:
    static constexpr int kHeaderWords = 4;
    // What an alert packet takes off the image size, whatever its length.
    static constexpr std::int64_t kAlertPacketBytes = 160;

    TessPacketFileDataSet() : FilePacketDataSet(kHeaderWords) {}
    ~TessPacketFileDataSet() override;

    // The file's length less the headers of the data packets and 160 bytes for each
    // alert packet. The sample count does not come from it.
    using FilePacketDataSet::ImageSize;
    std::int64_t ImageSize() override;

protected:
    bool BigEndianHeaders() const override { return m_bigEndian; }
    // Alert payloads are words like the header, stored in the same byte order.
    std::uint32_t AlertWord(std::uint32_t word) const override;
};

}  // namespace korvane

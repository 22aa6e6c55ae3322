/*
 * Computes the Tess packet file's image size from its packet counts, and puts alert payload words
 * into host order with the same byte swap as the headers.
 */
#include "datasource/tesspacketfiledataset.h"

#include <algorithm>

namespace korvane {

TessPacketFileDataSet::~TessPacketFileDataSet() = default;

std::int64_t TessPacketFileDataSet::ImageSize() {
    IndexData();
    // Example: a 10000-byte file with 20 data packets and 2 alerts gives 10000 - 16*20 - 160*2 =
    // 9360.
    const std::int64_t size = FileSize() - 4 * kHeaderWords * IndexedDataPackets() -
                              kAlertPacketBytes * IndexedAlertPackets();
    // A file smaller than its counted overhead reports 0, never a negative size.
    return std::max<std::int64_t>(size, 0);
}

std::uint32_t TessPacketFileDataSet::AlertWord(std::uint32_t word) const {
    return m_bigEndian ? SwapWordBytes(word) : word;
}

}  // namespace korvane

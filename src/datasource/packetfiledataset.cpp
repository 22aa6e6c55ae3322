/*
 * Image size here is the file's bytes less an 8-byte header per indexed data packet, never below
 * zero.
 */
#include "datasource/packetfiledataset.h"

#include <algorithm>

namespace korvane {

std::int64_t PacketFileDataSet::ImageSize() {
    IndexData();
    return std::max<std::int64_t>(FileSize() - 4 * kHeaderWords * IndexedDataPackets(), 0);
}

}  // namespace korvane

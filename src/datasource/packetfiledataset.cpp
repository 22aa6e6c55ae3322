#include "datasource/packetfiledataset.h"

#include <algorithm>

namespace korvane {

std::int64_t PacketFileDataSet::ImageSize() {
    return std::max<std::int64_t>(IndexedBytes() - 4 * kHeaderWords * IndexedDataPackets(), 0);
}

}  // namespace korvane

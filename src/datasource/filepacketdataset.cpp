#include "datasource/filepacketdataset.h"

#include <algorithm>
#include <cstring>

namespace korvane {

FilePacketDataSet::~FilePacketDataSet() {
    FilePacketDataSet::ImageClose();
}

bool FilePacketDataSet::ImageOpen() {
    FilePacketDataSet::ImageClose();
    m_file.Open(m_fileName, m_readOnly);
    if (!m_file.IsOpen()) {
        return false;
    }
    Init();
    return true;
}

void FilePacketDataSet::ImageClose() {
    PacketStreamDataSet::ImageClose();
    m_file.Close();
}

ImageChange FilePacketDataSet::ImageRefresh() {
    const ImageChange change = m_file.Refresh();
    if (change == ImageChange::Resized) {
        DataChanged();
    }
    return change;
}

bool FilePacketDataSet::ReadPacketHeader(std::int64_t position, std::int64_t dataSize,
                                         PacketHeader& header) {
    std::uint32_t words[4] = {};
    const std::int64_t headerBytes = HeaderBytes();
    if (position + headerBytes > dataSize ||
        m_file.ReadAt(position, words, static_cast<std::size_t>(headerBytes)) !=
            static_cast<std::size_t>(headerBytes)) {
        return false;
    }
    std::uint32_t first = words[0];
    if (BigEndianHeaders()) {
        first = SwapWordBytes(first);
    }
    const std::int64_t length = first & 0xFFFFFF;
    header.key = first >> 24;
    header.alert = header.key == kAlertPid;
    // The length is outside input: a packet claiming less than its own header still
    // moves the parse past the header, and one claiming more than the file holds has
    // only the bytes that are there.
    header.next = position + std::max(4 * length, headerBytes);
    header.payloadBytes = std::min(header.next, dataSize) - (position + headerBytes);
    return true;
}

void FilePacketDataSet::ReadPayload(const PacketEntry& entry, std::size_t count,
                                    std::uint8_t* bytes) {
    const std::size_t got = m_file.ReadAt(entry.offset + HeaderBytes(), bytes, count);
    // A file cut since it was indexed: what is gone reads as zero.
    std::memset(bytes + got, 0, count - got);
}

bool FilePacketDataSet::ReadStreamWords(std::uint32_t key, std::int64_t first, std::size_t count,
                                        std::uint32_t* words) {
    const PacketIndex& index = Index();
    const auto found = index.streams.find(key);
    if (found == index.streams.end()) {
        return false;
    }
    const PacketStream& stream = found->second;
    std::int64_t word = first;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = stream.Find(word);
        if (at < 0) {
            return false;
        }
        const PacketEntry& entry = stream.packets[static_cast<std::size_t>(at)];
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(count - done), entry.EndSample() - word));
        const std::int64_t offset = entry.offset + HeaderBytes() + 4 * (word - entry.firstSample);
        if (m_file.ReadAt(offset, words + done, 4 * n) != 4 * n) {
            return false;
        }
        done += n;
        word += static_cast<std::int64_t>(n);
    }
    return true;
}

}  // namespace korvane

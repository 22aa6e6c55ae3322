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
    return ReadFileStreamWords(Index(), HeaderBytes(), key, first, count, words,
                               [this](std::int64_t offset, void* buffer, std::size_t bytes) {
                                   return m_file.ReadAt(offset, buffer, bytes);
                               });
}

namespace {

// Payloads read as FilePacketDataSet::ReadPayload reads them, through a descriptor of the
// reader's own.
class FilePayloads final : public PacketPayloads {
public:
    FilePayloads(FileReadHandle file, std::int64_t headerBytes)
        : m_file(std::move(file)), m_headerBytes(headerBytes) {}

    void ReadPayload(const PacketEntry& entry, std::size_t count, std::uint8_t* bytes) override {
        const std::size_t got =
            m_file.ReadAt(static_cast<std::uint64_t>(entry.offset + m_headerBytes), bytes, count);
        std::memset(bytes + got, 0, count - got);
    }

private:
    FileReadHandle m_file;
    std::int64_t m_headerBytes;
};

}  // namespace

std::unique_ptr<PacketPayloads> FilePacketDataSet::SharePayloads() {
    FileReadHandle file = m_file.ShareForReading();
    if (!file.IsValid()) {
        return nullptr;
    }
    return std::make_unique<FilePayloads>(std::move(file), HeaderBytes());
}

}  // namespace korvane

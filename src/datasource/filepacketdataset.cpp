#include "datasource/filepacketdataset.h"

#include <algorithm>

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
    IndexFirstPackets();
    Init();
    return true;
}

void FilePacketDataSet::ImageClose() {
    PacketStreamDataSet::ImageClose();
    m_file.Close();
}

bool FilePacketDataSet::HoldsSample(std::int64_t sample) {
    const PacketProxy* proxy = WorkingPid().Locate(sample);
    if (!proxy) {
        return false;
    }
    const std::int64_t width = proxy->bytesPerValue;
    const std::int64_t end = proxy->offset + 4 * static_cast<std::int64_t>(m_headerWords) +
                             (sample - proxy->firstSample + 1) * proxy->valuesPerFrame * width;
    return end <= FileSize();
}

bool FilePacketDataSet::ReadPacketHeader(std::int64_t position, PacketProxy& proxy,
                                         PacketHeader& header) {
    std::uint32_t words[8] = {};
    const auto count = static_cast<std::size_t>(m_headerWords);
    // Reads past the end come back here on every fetch: answer them without the system.
    if (position + 4 * m_headerWords > FileSize()) {
        return false;
    }
    if (!m_file.Seek(position) || !m_file.ReadWords(words, count)) {
        return false;
    }
    if (BigEndianHeaders()) {
        for (std::size_t i = 0; i < count; ++i) {
            words[i] = SwapWordBytes(words[i]);
        }
    }
    const std::uint32_t length = words[0] & 0xFFFFFF;
    proxy.length = length;
    proxy.payloadWords = static_cast<std::int64_t>(length) - m_headerWords;
    std::copy(words, words + count, proxy.header.begin());
    header.key = words[0] >> 24;
    header.alert = header.key == kAlertPid;
    header.payloadBytes = 4 * std::max<std::int64_t>(proxy.payloadWords, 0);
    // A packet claiming less than its own header still moves the parse past the header.
    header.next = position + 4 * std::max<std::int64_t>(length, m_headerWords);
    return true;
}

void FilePacketDataSet::LoadPayload(const PacketProxy& proxy, std::vector<std::uint32_t>& words) {
    // The length is outside input: read no more than the file holds, however long the
    // packet claims to be; the words it lacks read as zero.
    const std::int64_t start = proxy.offset + 4 * static_cast<std::int64_t>(m_headerWords);
    const std::int64_t bytes =
        std::min(4 * std::max<std::int64_t>(proxy.payloadWords, 0), FileSize() - start);
    if (bytes <= 0 || !m_file.Seek(start)) {
        return;
    }
    words.assign(static_cast<std::size_t>((bytes + 3) / 4), 0);
    const std::size_t got = m_file.ReadBytes(words.data(), static_cast<std::size_t>(bytes));
    words.resize((got + 3) / 4);
}

}  // namespace korvane

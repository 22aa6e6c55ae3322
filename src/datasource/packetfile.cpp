#include "datasource/packetfile.h"

namespace korvane {

bool PacketFile::Open(const std::string& path, bool readOnly) {
    m_io.Close();
    m_io.SetPath(path);
    const bool opened = readOnly ? m_io.OpenRead() : m_io.OpenReadWrite();
    if (opened) {
        m_io.Seek(0);
    }
    return opened;
}

void PacketFile::Close() {
    m_io.Close();
}

bool PacketFile::Seek(std::int64_t offset) {
    return offset >= 0 && m_io.Seek(static_cast<std::uint64_t>(offset));
}

bool PacketFile::SkipWords(std::int64_t count) {
    return Seek(Position() + 4 * count);
}

bool PacketFile::ReadWords(std::uint32_t* buffer, std::size_t count) {
    const std::size_t bytes = count * sizeof(std::uint32_t);
    return m_io.Read(buffer, bytes) == bytes;
}

std::size_t PacketFile::ReadBytes(void* buffer, std::size_t count) {
    return m_io.Read(buffer, count);
}

}  // namespace korvane

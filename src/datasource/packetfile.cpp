#include "datasource/packetfile.h"

#include <algorithm>
#include <cstring>

#include "datasource/cordaleexception.h"

namespace korvane {

namespace {

// A read-ahead block: large enough that reading headers costs about one pass over a file
// of small packets, small enough to stay in the cache.
constexpr std::size_t kReadAhead = 256 * 1024;
// What is read around a header that lies beyond a whole block from the last one.
constexpr std::size_t kPageRead = 4096;
// Larger reads go straight to the file.
constexpr std::size_t kDirectRead = kReadAhead / 4;

}  // namespace

bool PacketFile::Open(const std::string& path, bool readOnly) {
    Close();
    m_io.SetPath(path);
    const bool opened = readOnly ? m_io.OpenRead() : m_io.OpenReadWrite();
    if (!opened && m_io.LastError() != 0) {
        throw OpenRefused(path, m_io.LastError());
    }
    return opened;
}

FileReadHandle PacketFile::ShareForReading() const {
    return m_io.ShareForReading();
}

void PacketFile::Close() {
    m_io.Close();
    m_ahead.clear();
    m_ahead.shrink_to_fit();
    Forget();
}

std::size_t PacketFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (offset < 0 || !m_io.IsOpen()) {
        return 0;
    }
    if (count >= kDirectRead) {
        return m_io.Seek(static_cast<std::uint64_t>(offset)) ? m_io.Read(buffer, count) : 0;
    }
    const std::int64_t aheadEnd = m_aheadStart + static_cast<std::int64_t>(m_aheadBytes);
    if (offset < m_aheadStart || offset + static_cast<std::int64_t>(count) > aheadEnd) {
        // A jump over more than a block means large packets: a page around the header is
        // all that is wanted from here.
        const std::size_t block =
            offset > aheadEnd + static_cast<std::int64_t>(kReadAhead) || offset < m_aheadStart
                ? kPageRead
                : kReadAhead;
        m_ahead.resize(kReadAhead);
        m_aheadStart = offset;
        m_aheadBytes = m_io.Seek(static_cast<std::uint64_t>(offset))
                           ? m_io.Read(m_ahead.data(), std::max(block, count))
                           : 0;
    }
    const std::size_t available = static_cast<std::size_t>(
        std::max<std::int64_t>(m_aheadStart + static_cast<std::int64_t>(m_aheadBytes) - offset, 0));
    const std::size_t got = std::min(count, available);
    if (got == 0) {
        return 0;
    }
    std::memcpy(buffer, m_ahead.data() + (offset - m_aheadStart), got);
    return got;
}

ImageChange PacketFile::Refresh() {
    if (!m_io.IsOpen()) {
        return ImageChange::None;
    }
    if (m_io.PathReplaced()) {
        return ImageChange::Replaced;
    }
    // What was read ahead may have changed with the file as well.
    Forget();
    return m_io.UpdateSize() ? ImageChange::Resized : ImageChange::None;
}

}  // namespace korvane

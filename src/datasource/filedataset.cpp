#include "datasource/filedataset.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

// Positions come from sample arithmetic on outside descriptions; moving them wraps
// instead of overflowing, and a position that ends up negative reads as zeros.
std::int64_t Advance(std::int64_t position, std::int64_t count) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(position) +
                                     static_cast<std::uint64_t>(count));
}

}  // namespace

FileDataSet::FileDataSet() {
    Init();
}

FileDataSet::~FileDataSet() {
    FileDataSet::ImageClose();
}

bool FileDataSet::ImageOpen() {
    m_size = 0;
    m_io.SetPath(m_fileName);
    if (m_readOnly) {
        m_io.OpenRead();
    } else {
        m_io.OpenReadWrite();
    }
    if (!m_io.IsOpen()) {
        return false;
    }
    m_window = std::make_unique<std::uint8_t[]>(kWindowBytes);
    m_size = static_cast<std::int64_t>(m_io.Size());
    m_dirty = false;
    LoadWindow(0);
    Init();
    return true;
}

void FileDataSet::ImageClose() {
    if (!m_io.IsOpen()) {
        return;
    }
    ImageFlush();
    m_io.Close();
    m_size = 0;
    m_position = 0;
    m_windowStart = 0;
    m_dirty = false;
    m_window.reset();
}

void FileDataSet::ImageSize(std::int64_t size) {
    if (!m_io.IsOpen() || m_readOnly || size < 0) {
        return;
    }
    ImageFlush();
    if (m_io.SetSize(static_cast<std::uint64_t>(size))) {
        m_size = size;
        LoadWindow(m_windowStart);
    }
}

// Reads the window at start; whatever lies beyond the end of the file reads as zeros.
void FileDataSet::LoadWindow(std::int64_t start) {
    std::size_t got = 0;
    if (start >= 0 && m_io.Seek(static_cast<std::uint64_t>(start))) {
        got = m_io.Read(m_window.get(), kWindowBytes);
    }
    std::memset(m_window.get() + got, 0, kWindowBytes - got);
    m_windowStart = start;
}

void FileDataSet::ImageFlush() {
    if (!m_dirty || m_readOnly) {
        return;
    }
    if (m_windowStart >= 0 && m_size > m_windowStart &&
        m_io.Seek(static_cast<std::uint64_t>(m_windowStart))) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(kWindowBytes, m_size - m_windowStart));
        m_io.Write(m_window.get(), count);
    }
    m_dirty = false;
}

void FileDataSet::ImageFetch(Sample& element) {
    // The window exists exactly while the file is open.
    if (!m_window) {
        return;
    }
    const auto bytes = static_cast<std::uint64_t>(m_elementBytes);
    std::uint64_t offset =
        static_cast<std::uint64_t>(m_position) - static_cast<std::uint64_t>(m_windowStart);
    // Unsigned, so a position before the window counts as outside it too.
    if (offset > kWindowBytes - bytes) {
        ImageFlush();
        LoadWindow(m_position);
        offset = 0;
    }
    m_position = Advance(m_position, m_elementBytes);
    element = Sample(LoadElementBits(m_window.get() + offset), m_type);
}

void FileDataSet::ImageStore(Sample& element) {
    if (!m_io.IsOpen() || m_readOnly) {
        return;
    }
    // Fetching first brings the window that holds the position.
    Sample scratch;
    ImageFetch(scratch);
    m_position = Advance(m_position, -m_elementBytes);
    const auto offset = static_cast<std::size_t>(static_cast<std::uint64_t>(m_position) -
                                                 static_cast<std::uint64_t>(m_windowStart));
    // The caller's element is left in the data's byte order, as a store always has.
    CorrectEndian(element);
    std::memcpy(m_window.get() + offset, element.Bytes(), static_cast<std::size_t>(m_elementBytes));
    m_position = Advance(m_position, m_elementBytes);
    m_size = std::max(m_size, m_position);
    m_dirty = true;
}

ImageChange FileDataSet::ImageRefresh() {
    if (!m_io.IsOpen()) {
        return ImageChange::None;
    }
    if (m_io.PathReplaced()) {
        return ImageChange::Replaced;
    }
    // Stores still in the window reach the file first, so its length includes them.
    ImageFlush();
    m_io.UpdateSize();
    const auto now = static_cast<std::int64_t>(m_io.Size());
    const bool resized = now != m_size;
    m_size = now;
    LoadWindow(m_windowStart);
    return resized ? ImageChange::Resized : ImageChange::None;
}

void FileDataSet::ImageSkip(std::int64_t count) {
    m_position = Advance(m_position, count);
}

}  // namespace korvane

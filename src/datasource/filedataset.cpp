#include "datasource/filedataset.h"

#include <algorithm>
#include <cstring>

#include "datasource/cordaleexception.h"
#include "datasource/eventstreamreader.h"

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
    const bool opened = m_readOnly ? m_io.OpenRead() : m_io.OpenReadWrite();
    if (!opened && m_io.LastError() != 0) {
        throw OpenRefused(m_fileName, m_io.LastError());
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

// Bytes of a window at start that lie before the start of the file: a position gone
// negative leaves a window that still covers the file's first bytes.
std::int64_t FileDataSet::BytesBeforeFile(std::int64_t start) {
    if (start >= 0) {
        return 0;
    }
    return start <= -kWindowBytes ? kWindowBytes : -start;
}

// Reads the window at start; whatever lies before the start or beyond the end of the file
// reads as zeros. A window starting just before the file still holds the file's first
// bytes, so that reads from position 0 on that it covers see them.
void FileDataSet::LoadWindow(std::int64_t start) {
    std::memset(m_window.get(), 0, kWindowBytes);
    const std::int64_t skip = BytesBeforeFile(start);
    if (skip < kWindowBytes && m_io.Seek(static_cast<std::uint64_t>(start + skip))) {
        m_io.Read(m_window.get() + skip, static_cast<std::size_t>(kWindowBytes - skip));
    }
    m_windowStart = start;
}

void FileDataSet::ImageFlush() {
    if (!m_dirty || m_readOnly) {
        return;
    }
    // Only the part of the window that lies in the file, from its first byte on.
    const std::int64_t skip = BytesBeforeFile(m_windowStart);
    const std::int64_t from = m_windowStart + skip;
    if (skip < kWindowBytes && m_size > from && m_io.Seek(static_cast<std::uint64_t>(from))) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(kWindowBytes - skip, m_size - from));
        m_io.Write(m_window.get() + skip, count);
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

std::unique_ptr<FrameReader> FileDataSet::MakeFrameReader() {
    if (!GetEnabled() || !m_io.IsOpen()) {
        return std::make_unique<EventStreamReader>(GetFrameLayout(), 0, nullptr);
    }
    ImageFlush();
    return std::make_unique<EventStreamReader>(GetFrameLayout(), SampleCount(),
                                               FileImageBytes(m_io.ShareForReading()));
}

void FileDataSet::ImageSkip(std::int64_t count) {
    m_position = Advance(m_position, count);
}

}  // namespace korvane

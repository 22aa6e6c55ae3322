#include "datasource/mappeddataset.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "datasource/eventstreamreader.h"

namespace korvane {

namespace {
constexpr std::size_t kSizePrefixBytes = 8;
}  // namespace

MappedDataSet::MappedDataSet() = default;

MappedDataSet::~MappedDataSet() {
    MappedDataSet::ImageClose();
}

std::string MappedDataSet::MappingName(const std::string& path) {
    // Both parties must derive the same name whatever their working folder is.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    const std::string text = error ? path : full.lexically_normal().string();
    std::string name = "Mapped";
    for (unsigned char c : text) {
        if (c < 0x80 && std::isalnum(c)) {
            name += static_cast<char>(std::tolower(c));
        }
    }
    return name + "Mapped";
}

std::string MappedDataSet::LockEventName(const std::string& path) {
    return MappingName(path) + "lock";
}

bool MappedDataSet::ImageOpen() {
    MappedDataSet::ImageClose();
    const std::string name = MappingName(m_fileName);
    m_lockName = name + "lock";
    m_lock.Open(m_lockName);
    const auto result = m_mapping.Open(
        name, m_fileName, static_cast<std::uint64_t>(std::max<std::int64_t>(m_size, 0)));
    if (result != SharedMapping::OpenResult::Attached &&
        result != SharedMapping::OpenResult::Created) {
        m_lock.Close();
        // Nobody shares an image of that name, so nobody uses its lock either.
        NamedEvent::Remove(m_lockName);
        return false;
    }
    Init();
    std::uint64_t size = 0;
    const unsigned char* view = m_mapping.View();
    const std::size_t prefix =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSizePrefixBytes, m_mapping.ViewSize()));
    for (std::size_t i = 0; i < prefix; ++i) {
        size |= std::uint64_t(view[i]) << (8 * i);
    }
    // A mapping never grows, so a recorded size beyond the view is no count of real data
    // (a file without the size prefix, say); the samples that are there are what counts.
    m_size = static_cast<std::int64_t>(
        std::min<std::uint64_t>({size, m_mapping.ViewSize(), std::uint64_t{INT64_MAX}}));
    m_lock.Set();
    m_position = m_header;
    return true;
}

void MappedDataSet::ImageClose() {
    if (!m_mapping.IsOpen()) {
        return;
    }
    if (m_mapping.Close()) {
        NamedEvent::Remove(m_lockName);
    }
    m_lock.Close();
    m_position = 0;
}

std::unique_ptr<FrameReader> MappedDataSet::MakeFrameReader() {
    if (!GetEnabled() || !m_mapping.IsOpen()) {
        return std::make_unique<EventStreamReader>(GetFrameLayout(), 0, nullptr);
    }
    return std::make_unique<EventStreamReader>(GetFrameLayout(), SampleCount(),
                                               MappedImageBytes(m_mapping.MapReadOnly(), m_size));
}

void MappedDataSet::ImageFlush() {
    m_mapping.Flush();
}

bool MappedDataSet::FitsView(std::int64_t limit) const {
    const std::int64_t viewSize = static_cast<std::int64_t>(m_mapping.ViewSize());
    return m_position >= 0 && m_position <= std::min(limit, viewSize) - m_elementBytes;
}

void MappedDataSet::ImageFetch(Sample& element) {
    // A recorded size beyond the mapping is not trusted: reads stop at the view's end.
    if (!m_mapping.IsOpen() || !FitsView(m_size)) {
        return;
    }
    element.SetBits(0);
    std::memcpy(element.Bytes(), m_mapping.View() + m_position,
                static_cast<std::size_t>(m_elementBytes));
    CorrectEndian(element);
    element.SetType(m_type);
    m_position += m_elementBytes;
}

void MappedDataSet::ImageStore(Sample& element) {
    if (!m_mapping.IsOpen() || m_readOnly) {
        return;
    }
    if (!m_lock.IsSet()) {
        return;
    }
    if (!FitsView(INT64_MAX)) {
        return;
    }
    CorrectEndian(element);
    std::memcpy(m_mapping.View() + m_position, element.Bytes(),
                static_cast<std::size_t>(m_elementBytes));
    m_position += m_elementBytes;
}

}  // namespace korvane

#include "platform/sharedmapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace korvane {

namespace {

// Well below NAME_MAX (255) less the "sem." prefix that named semaphores get.
constexpr std::size_t kMaxObjectName = 200;
constexpr std::size_t kKeptPrefix = 180;
// Attempts to attach while another party is creating or removing the same name.
constexpr int kOpenAttempts = 100;
constexpr std::size_t kWriteBackBlock = 1 << 20;
// The grain at which the party that made an image tells what changed in it.
constexpr std::uint64_t kImagePage = 4096;
// The image's first bytes record how many bytes of it are in use (little-endian).
constexpr std::uint64_t kSizePrefixBytes = 8;

int FlockRetrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool ReadFully(int fd, unsigned char* buffer, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        buffer += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteFully(int fd, const unsigned char* buffer, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t put = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        buffer += put;
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

enum class AttachStep { Done, Retry };

}  // namespace

std::string PosixObjectName(const std::string& name) {
    if (name.size() <= kMaxObjectName) {
        return "/" + name;
    }
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "/" + name.substr(0, kKeptPrefix) + "-" + hex;
}

ReadOnlyView::~ReadOnlyView() {
    if (m_data != nullptr) {
        ::munmap(const_cast<unsigned char*>(m_data), static_cast<std::size_t>(m_size));
    }
}

ReadOnlyView::ReadOnlyView(ReadOnlyView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

ReadOnlyView& ReadOnlyView::operator=(ReadOnlyView&& other) noexcept {
    if (this != &other) {
        ReadOnlyView gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ReadOnlyView SharedMapping::MapReadOnly() const {
    if (m_fd < 0 || m_view == nullptr || m_viewSize == 0) {
        return {};
    }
    void* view =
        ::mmap(nullptr, static_cast<std::size_t>(m_viewSize), PROT_READ, MAP_SHARED, m_fd, 0);
    if (view == MAP_FAILED) {
        return {};
    }
    return ReadOnlyView(static_cast<const unsigned char*>(view), m_viewSize);
}

SharedMapping::~SharedMapping() {
    Close();
}

SharedMapping::OpenResult SharedMapping::Open(const std::string& name, const std::string& path,
                                              std::uint64_t requestedSize) {
    Close();
    m_objectName = PosixObjectName(name);
    m_path = path;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = ::shm_open(m_objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            const OpenResult result = Attach(fd);
            if (result != OpenResult::NoFile) {
                return result;
            }
            continue;  // the name went away or is not filled in yet
        }
        if (errno != ENOENT) {
            return OpenResult::Failed;
        }

        const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (file < 0) {
            return OpenResult::NoFile;
        }
        fd = ::shm_open(m_objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            ::close(file);
            if (error == EEXIST) {
                continue;  // another party was quicker
            }
            return OpenResult::Failed;
        }
        const OpenResult result = CreateFromFile(fd, file, requestedSize);
        ::close(file);
        return result;
    }
    return OpenResult::Failed;
}

// Returns NoFile to ask for another attempt: the object was removed while we waited
// for it, or its creator has not sized it yet.
SharedMapping::OpenResult SharedMapping::Attach(int fd) {
    struct stat st {};
    if (FlockRetrying(fd, LOCK_SH) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return OpenResult::Failed;
    }
    if (st.st_nlink == 0 || st.st_size == 0) {
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return OpenResult::NoFile;
    }
    m_fd = fd;
    if (!MapView(static_cast<std::uint64_t>(st.st_size))) {
        Close();
        return OpenResult::Failed;
    }
    return OpenResult::Attached;
}

SharedMapping::OpenResult SharedMapping::CreateFromFile(int fd, int file,
                                                        std::uint64_t requestedSize) {
    m_fd = fd;
    const auto fail = [this] {
        ::shm_unlink(m_objectName.c_str());
        if (m_view) {
            ::munmap(m_view, m_viewSize);
        }
        m_view = nullptr;
        m_viewSize = 0;
        m_filePages.clear();
        ::close(m_fd);
        m_fd = -1;
        return OpenResult::Failed;
    };
    // Attachers wait on their shared lock until the image is filled in.
    struct stat st {};
    if (FlockRetrying(fd, LOCK_EX) != 0 || ::fstat(file, &st) != 0) {
        return fail();
    }
    const auto fileLength = static_cast<std::uint64_t>(st.st_size);
    // The image is as large as asked for, or as the file when that is longer; the file
    // itself is left as it is: only what is written into the image reaches it (Flush).
    const std::uint64_t size = std::max(requestedSize, fileLength);
    if (size == 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0 || !MapView(size) ||
        !ReadFully(file, m_view, static_cast<std::size_t>(fileLength), 0) ||
        FlockRetrying(fd, LOCK_SH) != 0) {
        return fail();
    }
    for (std::uint64_t offset = 0; offset < m_viewSize; offset += kImagePage) {
        m_filePages.push_back(PageHash(offset));
    }
    return OpenResult::Created;
}

bool SharedMapping::MapView(std::uint64_t size) {
    void* view = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                        m_fd, 0);
    if (view == MAP_FAILED) {
        return false;
    }
    m_view = static_cast<unsigned char*>(view);
    m_viewSize = size;
    return true;
}

std::uint64_t SharedMapping::PageHash(std::uint64_t offset) const {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kImagePage, m_viewSize - offset));
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(m_view + offset), count));
}

std::uint64_t SharedMapping::WriteLimit(int file, std::uint64_t fileLength) const {
    // The written content: the last byte that is not zero beyond the file's end (the
    // image held zeros there when it was made).
    std::uint64_t contentEnd = fileLength;
    for (std::uint64_t end = m_viewSize; end > fileLength; --end) {
        if (m_view[end - 1] != 0) {
            contentEnd = end;
            break;
        }
    }
    // The bytes in use, as the image's first 8 bytes record them, when someone wrote
    // that record: a file whose first bytes already claimed more than it holds (or that
    // has no such record) does not grow for a claim nobody made now.
    const std::size_t prefix =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSizePrefixBytes, m_viewSize));
    unsigned char stored[kSizePrefixBytes] = {};
    ::pread(file, stored, std::min<std::uint64_t>(prefix, fileLength), 0);
    if (std::memcmp(stored, m_view, prefix) == 0) {
        return std::max(fileLength, contentEnd);
    }
    std::uint64_t recorded = 0;
    for (std::size_t i = 0; i < prefix; ++i) {
        recorded |= std::uint64_t(m_view[i]) << (8 * i);
    }
    return std::max({fileLength, contentEnd, std::min(recorded, m_viewSize)});
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> SharedMapping::WrittenRanges(
    int file, std::uint64_t fileLength, std::vector<std::pair<std::size_t, std::uint64_t>>& pages) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const auto add = [&ranges](std::uint64_t from, std::uint64_t to) {
        if (!ranges.empty() && ranges.back().second == from) {
            ranges.back().second = to;
        } else {
            ranges.emplace_back(from, to);
        }
    };
    if (!m_filePages.empty()) {
        // This party made the image and knows what the file held then: only pages that
        // changed in the image count, so a page nobody changed here is left alone even
        // when the file now differs (another program may have written it directly, and
        // the image only holds the older bytes).
        for (std::size_t page = 0; page < m_filePages.size(); ++page) {
            const std::uint64_t now = PageHash(page * kImagePage);
            if (now != m_filePages[page]) {
                add(page * kImagePage,
                    std::min<std::uint64_t>((page + 1) * kImagePage, m_viewSize));
                pages.emplace_back(page, now);
            }
        }
        return ranges;
    }
    // Otherwise the blocks that differ from the file; the file may be far larger than
    // what changed, and untouched regions are left exactly as they are. Beyond the file's
    // end, the image counts as written where it is not zero.
    std::vector<unsigned char> block(kWriteBackBlock);
    const std::uint64_t common = std::min(fileLength, m_viewSize);
    for (std::uint64_t offset = 0; offset < common; offset += kWriteBackBlock) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kWriteBackBlock, common - offset));
        if (!ReadFully(file, block.data(), count, offset) ||
            std::memcmp(block.data(), m_view + offset, count) != 0) {
            add(offset, offset + count);
        }
    }
    if (std::any_of(m_view + common, m_view + m_viewSize, [](unsigned char b) { return b != 0; })) {
        add(common, m_viewSize);
    }
    return ranges;
}

bool SharedMapping::Flush() {
    if (!m_view) {
        return false;
    }
    const int file = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(file, &st) == 0;
    const auto fileLength = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    std::vector<std::pair<std::size_t, std::uint64_t>> pages;
    const auto ranges = ok ? WrittenRanges(file, fileLength, pages)
                           : std::vector<std::pair<std::uint64_t, std::uint64_t>>{};
    // A file nobody wrote into is not touched at all, and one that was grows only as far
    // as what was written and the size recorded in the image need: the image may be far
    // larger than the file.
    if (!ranges.empty()) {
        const std::uint64_t limit = WriteLimit(file, fileLength);
        for (const auto& [from, to] : ranges) {
            const std::uint64_t end = std::min(to, limit);
            if (ok && from < end) {
                ok = WriteFully(file, m_view + from, static_cast<std::size_t>(end - from), from);
            }
        }
        if (ok) {
            ok = ::fdatasync(file) == 0;
        }
        if (ok) {
            for (const auto& [page, hash] : pages) {
                m_filePages[page] = hash;
            }
        }
    }
    ::close(file);
    return ok;
}

bool SharedMapping::Close() {
    bool last = false;
    if (m_fd >= 0 && m_view && FlockRetrying(m_fd, LOCK_EX | LOCK_NB) == 0) {
        last = true;
        Flush();
        // Remove the name only when it still names our object.
        const int current = ::shm_open(m_objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (current >= 0) {
            struct stat ours {
            }, theirs{};
            if (::fstat(m_fd, &ours) == 0 && ::fstat(current, &theirs) == 0 &&
                ours.st_ino == theirs.st_ino && ours.st_dev == theirs.st_dev) {
                ::shm_unlink(m_objectName.c_str());
            }
            ::close(current);
        }
    }
    if (m_view) {
        ::munmap(m_view, m_viewSize);
    }
    m_view = nullptr;
    m_viewSize = 0;
    m_filePages.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    return last;
}

}  // namespace korvane

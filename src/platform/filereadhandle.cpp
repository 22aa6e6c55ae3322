/*
 * Owns one duplicated descriptor and reads from it only with pread, so reads never move a shared
 * file offset. Handles on the same file can therefore read side by side. A move hands the
 * descriptor over and leaves -1 behind.
 */
#include "platform/filereadhandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace korvane {

namespace {
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
}  // namespace

FileReadHandle::~FileReadHandle() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

FileReadHandle::FileReadHandle(FileReadHandle&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

FileReadHandle& FileReadHandle::operator=(FileReadHandle&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileReadHandle FileReadHandle::Duplicate(int descriptor) {
    if (descriptor < 0) {
        return FileReadHandle();
    }
    // F_DUPFD_CLOEXEC gives -1 on failure, which becomes an invalid handle. A copy that succeeds
    // carries close-on-exec.
    return FileReadHandle(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

std::size_t FileReadHandle::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (m_descriptor < 0) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Each read starts at offset plus the bytes done so far, so a short read resumes where it
    // stopped. The loop ends at end of file, on a non-EINTR error, or past kMaxOffset.
    while (done < count && offset + done <= kMaxOffset) {
        const ssize_t got =
            ::pread(m_descriptor, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace korvane

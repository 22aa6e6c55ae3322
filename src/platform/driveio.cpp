/*
 * Implements DriveIo over a POSIX descriptor kept in DriveIoImpl, together with the path, a
 * position of its own, the known length and the open file's device and inode. Both opens go
 * through OpenPositional, which refuses folders, FIFOs and sockets. Read and Write use pread and
 * pwrite at the stored position, so the descriptor's own offset is never relied on. Size comes
 * from the open, from writes and from SetSize, and only UpdateSize asks the system again.
 * PathReplaced compares the path's current identity with the one remembered at open.
 */
#include "platform/driveio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace korvane {

class DriveIoImpl {
public:
    int handle = -1;
    std::string path;
    // Read and Write advance this position, Seek sets it, SetSize clamps it and Close resets it to
    // 0.
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    bool writable = false;
    // The open file's identity, to tell whether the path still names it.
    dev_t device = 0;
    ino_t inode = 0;

    // Each open attempt sets this: 0 after success or when a file was already open, errno after a
    // refusal. Close leaves it unchanged.
    int lastError = 0;

    void Remember(const struct stat& info) {
        // A negative st_size is clamped to 0 before the unsigned conversion.
        size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
        device = info.st_dev;
        inode = info.st_ino;
    }
};

namespace {

// The largest offset that off_t can express. Read, Write, Seek and SetSize never pass a larger one
// to the system.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Opens without blocking (a FIFO would otherwise wait for a writer) and refuses what
// cannot be read by offset: folders, FIFOs and sockets. Returns the descriptor and the
// file's status, or -1 with error set.
int OpenPositional(const std::string& path, int flags, struct stat& info, int& error) {
    // Mode 0666 applies only when O_CREAT actually creates the file, and the umask reduces it.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        error = ESPIPE;
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        close(fd);
        return -1;
    }
    // Channels are read front to back; let the kernel read ahead generously.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

}  // namespace

DriveIo::DriveIo() : m_impl(std::make_unique<DriveIoImpl>()) {}

DriveIo::~DriveIo() {
    Close();
}

void DriveIo::SetPath(const std::string& path) {
    m_impl->path = path;
}

const std::string& DriveIo::GetPath() const {
    return m_impl->path;
}

bool DriveIo::OpenRead() {
    if (IsOpen()) {
        m_impl->lastError = 0;
        return false;
    }
    struct stat info {};
    m_impl->handle = OpenPositional(m_impl->path, O_RDONLY, info, m_impl->lastError);
    if (m_impl->handle < 0) {
        return false;
    }
    m_impl->Remember(info);
    m_impl->position = 0;
    m_impl->writable = false;
    return true;
}

bool DriveIo::OpenReadWrite() {
    if (IsOpen()) {
        m_impl->lastError = 0;
        return false;
    }
    struct stat existing {};
    // Only a regular file lacking the owner write bit is changed, and all its other permission
    // bits are kept.
    if (stat(m_impl->path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & S_IWUSR) == 0) {
        // A best effort: if it fails, the open below reports why.
        chmod(m_impl->path.c_str(), (existing.st_mode & 07777) | S_IWUSR);
    }
    struct stat info {};
    m_impl->handle = OpenPositional(m_impl->path, O_RDWR | O_CREAT, info, m_impl->lastError);
    if (m_impl->handle < 0) {
        return false;
    }
    m_impl->Remember(info);
    // Writes go to the end by default. Example: a 4096-byte file opens with position 4096.
    m_impl->position = m_impl->size;
    m_impl->writable = true;
    return true;
}

bool DriveIo::Close() {
    if (!IsOpen()) {
        return true;
    }
    const bool ok = close(m_impl->handle) == 0;
    m_impl->handle = -1;
    m_impl->position = 0;
    m_impl->size = 0;
    m_impl->writable = false;
    return ok;
}

int DriveIo::LastError() const {
    return m_impl->lastError;
}

FileReadHandle DriveIo::ShareForReading() const {
    return FileReadHandle::Duplicate(m_impl->handle);
}

bool DriveIo::IsOpen() const {
    return m_impl->handle >= 0;
}

std::size_t DriveIo::Read(void* buffer, std::size_t count) {
    if (!IsOpen()) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // The loop stops at end of file (pread returns 0), on any error other than EINTR, or when the
    // position passes kMaxOffset. The result is the count actually read and may be short.
    while (done < count && m_impl->position <= kMaxOffset) {
        const ssize_t got =
            pread(m_impl->handle, bytes + done, count - done, static_cast<off_t>(m_impl->position));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
        m_impl->position += static_cast<std::uint64_t>(got);
    }
    return done;
}

std::size_t DriveIo::Write(const void* buffer, std::size_t count) {
    if (!IsOpen()) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count && m_impl->position <= kMaxOffset) {
        const ssize_t put = pwrite(m_impl->handle, bytes + done, count - done,
                                   static_cast<off_t>(m_impl->position));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
        m_impl->position += static_cast<std::uint64_t>(put);
    }
    // A write past the known end grows Size, while a write inside it leaves Size alone. Example:
    // size 100, position 90 and 20 bytes written give size 110.
    m_impl->size = std::max(m_impl->size, m_impl->position);
    return done;
}

bool DriveIo::Seek(std::uint64_t offset) {
    if (!IsOpen() || offset > kMaxOffset) {
        return false;
    }
    m_impl->position = offset;
    return true;
}

std::uint64_t DriveIo::Position() const {
    return m_impl->position;
}

std::uint64_t DriveIo::Size() const {
    return m_impl->size;
}

bool DriveIo::SetSize(std::uint64_t length) {
    if (!IsOpen() || length > kMaxOffset ||
        ftruncate(m_impl->handle, static_cast<off_t>(length)) != 0) {
        return false;
    }
    m_impl->size = length;
    // Example: position 500 with length 200 leaves the position at 200.
    m_impl->position = std::min(m_impl->position, length);
    return true;
}

bool DriveIo::UpdateSize() {
    struct stat info {};
    if (!IsOpen() || fstat(m_impl->handle, &info) != 0) {
        return false;
    }
    const auto now = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    // Returns true only on a change, so a caller can react when another program grows or cuts the
    // file.
    if (now == m_impl->size) {
        return false;
    }
    m_impl->size = now;
    return true;
}

bool DriveIo::PathReplaced() const {
    struct stat info {};
    if (!IsOpen() || stat(m_impl->path.c_str(), &info) != 0) {
        return false;
    }
    // If stat fails, for example because the path was removed, the check above returns false. Only
    // a path now naming a different device or inode counts as replaced.
    return info.st_dev != m_impl->device || info.st_ino != m_impl->inode;
}

}  // namespace korvane

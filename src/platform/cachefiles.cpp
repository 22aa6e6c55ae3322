/*
 * Finds the per-user cache folder, creating it and any missing parents with mode 0700, and gives a
 * cache the file operations it needs. MappedFile owns a private read-only mapping and releases it
 * on Reset, reassignment or destruction; a move leaves the source empty. StagedFile creates a
 * uniquely named temporary file beside its target and takes appends and offset writes, with m_ok
 * recording the first failure. Commit then flushes, closes and renames the file, or unlinks it.
 * Listing, FileIdentity and CurrentTimeNs all give times in nanoseconds through one helper, so the
 * times compare directly.
 */
#include "platform/cachefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>

namespace korvane {

namespace {

// Makes path and any folder above it that is missing.
bool MakeFolder(const std::string& path) {
    // Parents are made first, recursively. For "/a/b/c" this stats "/a/b" and, only when that stat
    // fails, makes it, which in turn checks "/a". A slash at index 0 stops the recursion at the
    // root.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat parent {};
        if (stat(path.substr(0, slash).c_str(), &parent) != 0 &&
            !MakeFolder(path.substr(0, slash))) {
            return false;
        }
    }
    // EEXIST counts as success only if what exists is a folder, so a plain file with the folder's
    // name makes this fail.
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// Example: 3 s and 250 ns give 3000000250. A signed 64-bit count of nanoseconds spans about 292
// years from the epoch.
std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

}  // namespace

// Example: with XDG_CACHE_HOME unset and HOME=/home/u, the folder is /home/u/.cache/korvane. A
// relative HOME is ignored just as a relative XDG_CACHE_HOME is.
std::string KorvaneCacheFolder(bool create) {
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is invalid and is ignored, as the convention says.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return {};
    }
    const std::string folder = base + "/korvane";
    if (create && !MakeFolder(folder)) {
        return {};
    }
    return folder;
}

MappedFile::~MappedFile() {
    Reset();
}

// The moved-from object is left with null data and size 0, so its destructor does not unmap the
// view this object now owns.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The current mapping is released before the other's is taken over. The self check keeps
        // self-assignment from unmapping the very view it would then keep.
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void MappedFile::Reset() {
    if (m_data != nullptr) {
        munmap(m_data, m_size);
    }
    m_data = nullptr;
    m_size = 0;
}

// Any previous mapping is dropped first, so a failed Open leaves the object empty. A zero-length
// file is refused because mmap cannot map zero bytes. MAP_POPULATE faults the pages in up front,
// and the mapping outlives the descriptor closed below.
bool MappedFile::Open(const std::string& path) {
    Reset();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    if (ok) {
        void* view = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ok = view != MAP_FAILED;
        if (ok) {
            m_data = static_cast<unsigned char*>(view);
            m_size = static_cast<std::size_t>(info.st_size);
        }
    }
    close(fd);
    return ok;
}

StagedFile::~StagedFile() {
    Discard();
}

// Only an open stage has a temporary file to remove. Commit sets m_fd to -1, so a committed file
// is never unlinked here.
void StagedFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        unlink(m_temporary.c_str());
        m_fd = -1;
    }
}

// The failure flag is reset, and names are retried on collision. O_EXCL makes open fail with
// EEXIST when the name is taken, while any other error stops the loop at once. Example: target
// cache.bin may stage as cache.bin.123456789.tmp.
bool StagedFile::Create(const std::string& target) {
    Discard();
    m_target = target;
    m_ok = true;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = target + "." + std::to_string(random() % 1000000000ULL) + ".tmp";
        m_fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    return m_fd >= 0;
}

bool StagedFile::WriteAt(std::uint64_t offset, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const char*>(data);
    // Once a write fails, m_ok stays false: later WriteAt and Append calls return false without
    // writing, and Commit refuses. A write of 0 bytes also counts as a failure, so the loop cannot
    // spin.
    while (m_ok && bytes > 0) {
        const ssize_t written = pwrite(m_fd, at, bytes, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        m_ok = written > 0;
        if (m_ok) {
            at += written;
            offset += static_cast<std::uint64_t>(written);
            bytes -= static_cast<std::size_t>(written);
        }
    }
    return m_ok;
}

// Appends at the descriptor's own file offset. pwrite in WriteAt does not move that offset, so
// mixing the two calls needs care.
bool StagedFile::Append(const void* data, std::size_t bytes) {
    const auto* at = static_cast<const char*>(data);
    while (m_ok && bytes > 0) {
        const ssize_t written = write(m_fd, at, bytes);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        m_ok = written > 0;
        if (m_ok) {
            at += written;
            bytes -= static_cast<std::size_t>(written);
        }
    }
    return m_ok;
}

bool StagedFile::Commit() {
    if (m_fd < 0) {
        return false;
    }
    // The descriptor is closed whatever happened, and a close error also fails the commit. The
    // rename follows fsync, so the target never names unflushed data; on any failure the temporary
    // file is removed.
    const bool ok = m_ok && fsync(m_fd) == 0;
    const bool closed = close(m_fd) == 0;
    m_fd = -1;
    if (ok && closed && rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        return true;
    }
    unlink(m_temporary.c_str());
    return false;
}

std::vector<CacheEntry> ListCacheEntries(const std::string& folder, std::string_view suffix) {
    std::vector<CacheEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The name must be longer than suffix, so an entry named exactly the suffix is skipped.
        if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        const std::string path = folder + "/" + std::string(name);
        struct stat info {};
        // lstat does not follow links, so symbolic links are left out even when they point to
        // regular files.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            entries.push_back(
                {path, static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim)});
        }
    }
    closedir(dir);
    return entries;
}

void TouchFile(const std::string& path) {
    // A null times array sets both the access and the modification time to now. A failure is
    // ignored.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

std::int64_t CurrentTimeNs() {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool FileIdentity(const std::string& path, std::int64_t& bytes, std::int64_t& modifiedNs) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    bytes = static_cast<std::int64_t>(info.st_size);
    modifiedNs = Nanoseconds(info.st_mtim);
    return true;
}

std::string CanonicalPath(const std::string& path) {
    // With a null buffer, realpath allocates the result, which is freed once copied.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

}  // namespace korvane

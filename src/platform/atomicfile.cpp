#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

namespace korvane {

namespace {

// The real file behind path: a symbolic link is resolved so that renaming replaces its
// target instead of the link. A path that does not exist yet is used as it stands.
std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

bool WriteAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int CreateTemporary(const std::string& target, std::string& tempPath) {
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "." + name + "." + std::to_string(random() % 1000000000ULL) + ".tmp";
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Rewrites the file in place, for a file whose owner a replacement could not keep.
bool WriteInPlace(const std::string& target, std::string_view contents) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, contents) && ftruncate(fd, static_cast<off_t>(contents.size())) == 0 &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    if (path.empty()) {
        return false;
    }
    const std::string target = ResolveTarget(path);
    // Renaming needs only the folder's permission; replacing a file still needs the
    // file's own, as writing into it would. Without this check another user's file in a
    // shared folder, or one made read-only, would be replaced.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return false;
    }
    // A file without any write permission is read-only for everyone, root included.
    if (struct stat current{}; stat(target.c_str(), &current) == 0 &&
                               (current.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        errno = EACCES;
        return false;
    }
    std::string tempPath;
    const int fd = CreateTemporary(target, tempPath);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, contents);
    struct stat existing {};
    if (ok && stat(target.c_str(), &existing) == 0) {
        ok = fchmod(fd, existing.st_mode & 07777) == 0;
        // Only root can give a file away. Another user's file that we may write (a shared
        // description, writable by its group) would become ours if replaced: it is
        // written in place instead, the way its owner allowed.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            close(fd);
            unlink(tempPath.c_str());
            return WriteInPlace(target, contents);
        }
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tempPath.c_str());
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    return ReadWholeFile(path, contents, INT64_MAX);
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::int64_t maxBytes) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer; it and every other file
    // that is not regular (a device such as /dev/zero never ends) are refused.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = info.st_mode == 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    if (info.st_size > maxBytes) {
        close(fd);
        errno = EFBIG;
        return false;
    }
    contents.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        // The file may grow while it is read; what it claims at the start is the bound.
        if (static_cast<std::int64_t>(contents.size()) > maxBytes) {
            ok = false;
            errno = EFBIG;
            break;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return ok;
}

bool MayWriteFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const std::string target = ResolveTarget(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

AtomicOutputFile::AtomicOutputFile(std::string path) : m_path(std::move(path)) {}

AtomicOutputFile::~AtomicOutputFile() {
    Discard();
}

bool AtomicOutputFile::Open() {
    Discard();
    if (m_path.empty()) {
        errno = ENOENT;
        return false;
    }
    m_target = ResolveTarget(m_path);
    if (faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return false;
    }
    if (struct stat current{};
        stat(m_target.c_str(), &current) == 0 &&
        (!S_ISREG(current.st_mode) || (current.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
        errno = S_ISDIR(current.st_mode) ? EISDIR : EACCES;
        return false;
    }
    m_fd = CreateTemporary(m_target, m_tempPath);
    return m_fd >= 0;
}

bool AtomicOutputFile::Write(std::string_view bytes) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(m_fd, bytes);
}

bool AtomicOutputFile::Commit() {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    bool ok = true;
    if (struct stat existing{}; stat(m_target.c_str(), &existing) == 0) {
        ok = fchmod(m_fd, existing.st_mode & 07777) == 0;
        // Keeps the owner where the system allows it; a file of another user that we may
        // write becomes ours otherwise, as a copy over it would.
        [[maybe_unused]] const int kept = fchown(m_fd, existing.st_uid, existing.st_gid);
    }
    ok = ok && fsync(m_fd) == 0;
    int error = ok ? 0 : errno;
    if (close(m_fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    m_fd = -1;
    if (ok && rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(m_tempPath.c_str());
        errno = error;
    }
    m_tempPath.clear();
    return ok;
}

void AtomicOutputFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

}  // namespace korvane

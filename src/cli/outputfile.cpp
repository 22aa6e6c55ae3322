/*
 * Writes a command's output under a temporary name beside the target, then renames it over the
 * target. Prepare refuses a target that is an input or a folder, and an existing file without
 * force. It then removes temporaries left by processes that no longer run and creates its own,
 * named with this process's id. Write fills the temporary and remembers the first error. Commit
 * syncs, closes and renames it. Discard, also run by the destructor, removes whatever was not
 * committed.
 */
#include "cli/outputfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/clicommon.h"

namespace korvane::cli {

namespace {

constexpr const char* kTemporaryTag = ".korvane-tmp-";

// Keeps the trailing slash, so "a/b.csv" gives "a/"; a bare name gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the temporary files of path whose writer no longer runs.
void RemoveLeftovers(const std::string& path) {
    // For "out.csv" the prefix is ".out.csv.korvane-tmp-"; only names followed by a process id are
    // considered.
    const std::string prefix = "." + NameOf(path) + kTemporaryTag;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(FolderOf(path), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        // At most 9 digits keeps stol within range; empty suffixes were excluded above by the size
        // test.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
            continue;
        }
        const long pid = std::stol(digits);
        // kill with signal 0 only probes the process: only ESRCH (no such process) removes the
        // file, so a running writer, even one owned by another user (EPERM), keeps its file.
        if (pid > 0 && pid != static_cast<long>(getpid()) &&
            kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            unlink(entry.path().c_str());
        }
    }
}

}  // namespace

std::string TemporaryOutputName(const std::string& path, long pid) {
    const std::string folder = FolderOf(path);
    // A bare name gets no folder prefix; otherwise "." from FolderOf would make
    // "..out.csv.korvane-tmp-123". "dir/out.csv" gives "dir/.out.csv.korvane-tmp-123".
    return (folder == "." && path.find('/') == std::string::npos ? std::string() : folder) + "." +
           NameOf(path) + kTemporaryTag + std::to_string(pid);
}

OutputFile::OutputFile(std::string path) : m_path(std::move(path)) {}

OutputFile::~OutputFile() {
    Discard();
}

// Both members are reset, so calling Discard again, as the destructor does, has no further effect.
void OutputFile::Discard() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

int OutputFile::Prepare(const std::vector<std::string>& sources, bool force) {
    // An empty path or one ending in '/' names no file.
    if (m_path.empty() || m_path.back() == '/') {
        return DataError("no output file name in '" + m_path + "'");
    }
    std::error_code ignored;
    for (const std::string& source : sources) {
        // equivalent catches the same file reached through another name; its errors are ignored,
        // so an output that does not exist yet passes.
        if (!source.empty() && std::filesystem::equivalent(m_path, source, ignored)) {
            return DataError("the output " + m_path + " is " + source +
                             ", a file this command reads");
        }
    }
    struct stat existing {};
    // lstat examines the directory entry itself, not what a symbolic link there points to.
    if (lstat(m_path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return DataError("the output " + m_path + " is a folder");
        }
        if (!force) {
            DataError("File " + m_path + " already exists; give --force to replace it");
            return kExitOutputExists;
        }
    }
    RemoveLeftovers(m_path);
    m_temporary = TemporaryOutputName(m_path, static_cast<long>(getpid()));
    unlink(m_temporary.c_str());  // a file of this name is ours, or of a process long gone
    // O_EXCL and O_NOFOLLOW make the open fail instead of writing through anything that appeared
    // at the name after the unlink.
    m_fd = open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_fd < 0) {
        const std::string why = std::strerror(errno);
        m_temporary.clear();
        return DataError("cannot create a file beside " + m_path + ": " + why);
    }
    return kExitOk;
}

bool OutputFile::Write(std::string_view bytes) {
    // The loop retries partial writes and EINTR; a write of zero bytes is recorded as ENOSPC; once
    // m_error is set, later calls write nothing.
    while (m_error == 0 && !bytes.empty()) {
        const ssize_t written = write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            m_error = written < 0 ? errno : ENOSPC;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return m_error == 0;
}

int OutputFile::Commit() {
    if (m_fd < 0) {
        return DataError("cannot write " + m_path);
    }
    int error = m_error;
    // The data is synced before the rename, so the new name never points at unwritten contents.
    if (error == 0 && fsync(m_fd) != 0) {
        error = errno;
    }
    // A failing close also fails the commit, but an earlier error is kept.
    if (close(m_fd) != 0 && error == 0) {
        error = errno;
    }
    m_fd = -1;
    // rename replaces the directory entry itself: a link at the path is replaced, and
    // the file it pointed to stays as it was.
    if (error == 0 && rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        error = errno;
    }
    // m_fd is already -1, so Discard only removes the temporary file.
    if (error != 0) {
        Discard();
        return DataError("cannot write " + m_path + ": " + std::strerror(error));
    }
    // Clearing the name keeps the destructor's Discard from unlinking the renamed file, which now
    // lives at m_path.
    m_temporary.clear();
    return kExitOk;
}

}  // namespace korvane::cli

/*
 * Gives a viewer and its clients a private meeting point: a per-user folder for sockets, a check
 * on slot names, an exclusive flock on a file, Unix datagram sockets to bind or connect, and an
 * eventfd that can wake a waiting receiver. A server binds a path inside PrivateSocketFolder and
 * waits in Receive, which polls the socket together with an optional extra descriptor. A client
 * connects and sends with a send timeout of kSendTimeoutSeconds. A bound socket removes its path
 * when closed, and socket errors are kept as the failing call's name followed by the system's
 * message.
 */
#include "platform/localdatagram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvane {

namespace {
// Long enough for any sensible slot name, short enough that the socket path fits the
// 108-byte address in every runtime folder we create.
constexpr std::size_t kMaxLocalNameLength = 64;
// A client never hangs on a viewer that has stopped reading.
constexpr int kSendTimeoutSeconds = 2;

void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero byte, so a path as long as the array is refused.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}
}  // namespace

std::string PrivateSocketFolder(std::string* error) {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::string(runtime) + "/korvane";
    } else {
        // Without an absolute XDG_RUNTIME_DIR, the folder is named after the effective user id,
        // for example /tmp/korvane-1000.
        folder = "/tmp/korvane-" + std::to_string(geteuid());
    }
    // EEXIST is accepted here; the checks below decide whether an existing entry is usable.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetError(error, folder + ": " + std::strerror(errno));
        return {};
    }
    // The folder is the only gate between other users and the viewer's slot: it must be
    // ours, a real directory (not a planted link), and closed to everyone else.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        SetError(error, folder + ": " + std::strerror(errno));
        return {};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        SetError(error, folder + ": not a folder of this user");
        return {};
    }
    // Only a folder with any group or other permission bit set is tightened to 0700, and a failing
    // chmod rejects it.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        SetError(error, folder + ": " + std::strerror(errno));
        return {};
    }
    return folder;
}

bool IsValidLocalName(std::string_view name) {
    // Rejecting '/', '.' and '..' keeps the name a single entry inside the folder. The length
    // limit keeps the full socket path within the address.
    if (name.empty() || name.size() > kMaxLocalNameLength || name == "." || name == "..") {
        return false;
    }
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool ExclusiveFileLock::TryLock(const std::string& path) {
    Unlock();
    // O_NOFOLLOW makes the open fail when path is a symbolic link.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    // LOCK_NB fails at once when another open file holds the lock. The lock lasts until Unlock or
    // until the descriptor is closed.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void ExclusiveFileLock::Unlock() {
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }
}

bool ExclusiveFileLock::IsHeld(const std::string& path) {
    // No lock file means no holder; the probe does not create one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool held = false;
    // A probe lock that succeeds is dropped at once. Only EWOULDBLOCK counts as held, so any other
    // flock error reports no holder.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
    } else {
        held = errno == EWOULDBLOCK;
    }
    close(fd);
    return held;
}

bool LocalDatagramSocket::Fail(const char* what) {
    // errno is read into the message before Close runs, since close may change it.
    m_lastError = std::string(what) + ": " + std::strerror(errno);
    Close();
    return false;
}

bool LocalDatagramSocket::OpenSocket(const std::string& path, sockaddr_un& address) {
    Close();
    if (!MakeAddress(path, address)) {
        m_lastError = path + ": name too long";
        return false;
    }
    m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return Fail("socket");
    }
    return true;
}

bool LocalDatagramSocket::Bind(const std::string& path) {
    sockaddr_un address{};
    if (!OpenSocket(path, address)) {
        return false;
    }
    // Removes a socket file left at the path from an earlier run, because bind fails when the name
    // exists.
    unlink(path.c_str());
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Fail("bind");
    }
    m_boundPath = path;
    // m_boundPath is already set, so a failure here also unlinks the new socket file through
    // Close.
    if (chmod(path.c_str(), 0600) != 0) {
        return Fail("chmod");
    }
    return true;
}

bool LocalDatagramSocket::Connect(const std::string& path) {
    sockaddr_un address{};
    if (!OpenSocket(path, address)) {
        return false;
    }
    timeval timeout{kSendTimeoutSeconds, 0};
    // A send that blocks longer than the timeout fails instead of waiting. A failure to set the
    // timeout is ignored.
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Fail("connect");
    }
    return true;
}

void LocalDatagramSocket::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_boundPath.empty()) {
        unlink(m_boundPath.c_str());
        m_boundPath.clear();
    }
}

bool LocalDatagramSocket::Send(const void* data, std::size_t size) {
    if (m_fd < 0) {
        return false;
    }
    ssize_t sent;
    do {
        sent = send(m_fd, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        m_lastError = std::string("send: ") + std::strerror(errno);
        return false;
    }
    // A datagram is sent whole or not at all, so a short count gives false and leaves no message.
    return static_cast<std::size_t>(sent) == size;
}

LocalDatagramSocket::ReceiveResult LocalDatagramSocket::Receive(void* buffer, std::size_t& size,
                                                                int timeoutMs, int wakeFd) {
    // size is in-out: the capacity on entry, and the message length on return, or 0 for every
    // result other than Message.
    const std::size_t capacity = size;
    size = 0;
    if (m_fd < 0) {
        return ReceiveResult::Failed;
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A negative wakeFd is left out of the poll set. A signal that interrupts poll reads as a
    // timeout.
    const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
        return errno == EINTR ? ReceiveResult::TimedOut : ReceiveResult::Failed;
    }
    // The wake descriptor is checked before the socket, so a pending wake wins over a pending
    // message. Receive does not consume the wake.
    if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
        return ReceiveResult::Woken;
    }
    if (ready == 0) {
        return ReceiveResult::TimedOut;
    }
    if ((fds[0].revents & POLLIN) == 0) {
        // When the socket has no input, POLLERR or POLLNVAL means failure; anything else, such as
        // POLLHUP, is treated as a timeout.
        return (fds[0].revents & (POLLERR | POLLNVAL)) != 0 ? ReceiveResult::Failed
                                                            : ReceiveResult::TimedOut;
    }
    // MSG_TRUNC makes recv report the datagram's full length, so an oversized one is
    // recognised (and is gone from the socket all the same).
    const ssize_t received = recv(m_fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
    // If the datagram is already gone when recv runs, MSG_DONTWAIT makes recv fail with EAGAIN,
    // which is reported as a timeout.
    if (received < 0) {
        return errno == EAGAIN || errno == EINTR ? ReceiveResult::TimedOut : ReceiveResult::Failed;
    }
    // Example: a 600-byte datagram with a capacity of 512 makes recv return 600, so the cut copy
    // is reported as Discarded.
    if (static_cast<std::size_t>(received) > capacity) {
        return ReceiveResult::Discarded;
    }
    size = static_cast<std::size_t>(received);
    return ReceiveResult::Message;
}

// The descriptor is non-blocking, so Signal and Clear never wait. The counter adds up signals, and
// one read clears them all.
WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// Adds one to the counter, which makes the descriptor readable for poll.
void WakeEvent::Signal() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

// Reads the counter and resets it to zero. On an event that is already clear, the non-blocking
// read fails and the failure is ignored.
void WakeEvent::Clear() {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = read(m_fd, &value, sizeof value);
}

}  // namespace korvane

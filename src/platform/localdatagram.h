#pragma once
// Local datagram sockets in a folder private to the user, and the exclusive file lock
// that lets one process own a name: the pieces behind the named mail slots.

#include <cstddef>
#include <string>
#include <string_view>

struct sockaddr_un;

namespace korvane {

// The folder of the user's local sockets: $XDG_RUNTIME_DIR/korvane, or /tmp/korvane-UID
// when there is no runtime folder. Created with mode 0700 and refused when it is not a
// directory of this user closed to everyone else. Empty on failure, with error set.
std::string PrivateSocketFolder(std::string* error = nullptr);

// A name usable as one file in that folder: not empty, no "/" or NUL, not "." or "..",
// and short enough for a socket address.
bool IsValidLocalName(std::string_view name);

// An exclusive flock on a file, held while the object holds it.
class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock() { Unlock(); }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Creates the file (mode 0600) when missing and takes the lock without waiting.
    bool TryLock(const std::string& path);
    // Releases the lock; the file stays, so that every process keeps locking one file.
    void Unlock();
    bool IsLocked() const { return m_fd >= 0; }

    // Whether some open file holds the lock now (this process's own locks included).
    static bool IsHeld(const std::string& path);

private:
    int m_fd = -1;
};

// A Unix datagram socket: bound (a server receiving) or connected (a client sending).
class LocalDatagramSocket {
public:
    enum class ReceiveResult { Message, TimedOut, Woken, Discarded, Failed };

    LocalDatagramSocket() = default;
    ~LocalDatagramSocket() { Close(); }
    LocalDatagramSocket(const LocalDatagramSocket&) = delete;
    LocalDatagramSocket& operator=(const LocalDatagramSocket&) = delete;

    // Binds to path (a stale socket file there is replaced; the caller owns the name)
    // and makes the socket file 0600.
    bool Bind(const std::string& path);
    bool Connect(const std::string& path);
    // Closes the socket; a bound socket's file is removed.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Sends one datagram; waits at most a few seconds for room at the receiver.
    bool Send(const void* data, std::size_t size);

    // Waits up to timeoutMs for one datagram (or until wakeFd becomes readable) and
    // copies it into buffer; size is in: capacity, out: bytes received. A datagram
    // larger than the buffer is read and discarded, so it never blocks the ones behind.
    ReceiveResult Receive(void* buffer, std::size_t& size, int timeoutMs, int wakeFd = -1);

    const std::string& LastError() const { return m_lastError; }

private:
    bool Fail(const char* what);
    // Closes what was open, then opens a datagram socket for path and fills its address.
    bool OpenSocket(const std::string& path, sockaddr_un& address);

    int m_fd = -1;
    std::string m_boundPath;
    std::string m_lastError;
};

// An eventfd that wakes a thread waiting in Receive.
class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Signal();
    void Clear();
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace korvane

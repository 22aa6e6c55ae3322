#pragma once
// Plain file access for the data set readers: open for reading or for reading and
// writing, positioned reads and writes with 64-bit offsets, and the file's length.
// Everything reports by its result; an open the system refuses leaves the system's error
// number in LastError, which the data sets turn into their exception.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/filereadhandle.h"

namespace korvane {

class DriveIoImpl;

class DriveIo {
public:
    DriveIo();
    ~DriveIo();

    DriveIo(const DriveIo&) = delete;
    DriveIo& operator=(const DriveIo&) = delete;

    void SetPath(const std::string& path);
    const std::string& GetPath() const;

    // Opens the existing file for reading with sequential read-ahead: position 0. False
    // when already open (LastError 0) or when the system refuses (LastError its errno).
    bool OpenRead();
    // Opens for reading and writing, creating the file when missing and giving its owner
    // write permission when the file lacks it: position at the end. False as OpenRead.
    bool OpenReadWrite();
    // The system's error number of the last open that it refused; 0 after a good one.
    int LastError() const;
    // True when nothing is open; otherwise whether the release succeeded. The file keeps
    // its length: closing never cuts it.
    bool Close();
    bool IsOpen() const;

    // Read and write at the position, moving it by the bytes transferred. 0 when closed.
    std::size_t Read(void* buffer, std::size_t count);
    std::size_t Write(const void* buffer, std::size_t count);
    // True when the position is now offset (offsets past 2^63 - 1 are refused).
    bool Seek(std::uint64_t offset);
    std::uint64_t Position() const;
    // The length as far as this object knows: at open, grown by writes, set by SetSize.
    std::uint64_t Size() const;
    // Cuts or extends the file to length; a position beyond it moves to length.
    bool SetSize(std::uint64_t length);
    // A descriptor of its own on the open file, for a reader on another thread; invalid
    // when nothing is open or the system refuses.
    FileReadHandle ShareForReading() const;

    // Takes the open file's length now (another program may have written or cut it) as
    // Size(); true when it differs from what Size() said.
    bool UpdateSize();
    // Whether the path now names another file than the one open: it was replaced, by a
    // rename say. A path that names nothing is no replacement; the open file still reads.
    bool PathReplaced() const;

private:
    std::unique_ptr<DriveIoImpl> m_impl;
};

}  // namespace korvane

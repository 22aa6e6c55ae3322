#pragma once
// The file of a packet data set: a thin owner of a DriveIo that reads whole 32-bit
// words.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/driveio.h"

namespace korvane {

class PacketFile {
public:
    // Opens for reading (readOnly) or for reading and writing, then goes to offset 0.
    // Raises CordaleException when the system refuses.
    bool Open(const std::string& path, bool readOnly);
    void Close();
    bool IsOpen() const { return m_io.IsOpen(); }
    std::int64_t Size() const { return static_cast<std::int64_t>(m_io.Size()); }
    std::int64_t Position() const { return static_cast<std::int64_t>(m_io.Position()); }
    bool Seek(std::int64_t offset);
    bool SkipWords(std::int64_t count);
    // True when all 4 x count bytes were read.
    bool ReadWords(std::uint32_t* buffer, std::size_t count);
    // Reads up to count bytes; returns how many were read.
    std::size_t ReadBytes(void* buffer, std::size_t count);

private:
    DriveIo m_io;
};

}  // namespace korvane

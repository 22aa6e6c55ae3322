#pragma once
// The file of a packet data set: a thin owner of a DriveIo that reads at positions, small
// reads (packet headers one after another) through a read-ahead buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "datasource/dataset.h"
#include "platform/driveio.h"

namespace korvane {

class PacketFile {
public:
    // Opens for reading (readOnly) or for reading and writing. Raises CordaleException
    // when the system refuses.
    bool Open(const std::string& path, bool readOnly);
    void Close();
    bool IsOpen() const { return m_io.IsOpen(); }
    // The file's length at open or at the last Refresh.
    std::int64_t Size() const { return static_cast<std::int64_t>(m_io.Size()); }
    // Reads up to count bytes at offset, fewer at the end of the file; returns how many.
    // Reads of a few bytes are served from a read-ahead buffer: headers of small packets
    // read one after another read the file in large blocks, and where packets are larger
    // than the buffer only a page around each header is read.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
    // A descriptor of its own on the open file, for a reader on another thread.
    FileReadHandle ShareForReading() const;
    // Looks at the file again: Replaced when its name now names another file, Resized
    // when its length changed (Size then gives the new one).
    ImageChange Refresh();

private:
    void Forget() { m_aheadBytes = 0; }

    DriveIo m_io;
    std::vector<std::uint8_t> m_ahead;
    std::int64_t m_aheadStart = 0;
    std::size_t m_aheadBytes = 0;
};

}  // namespace korvane

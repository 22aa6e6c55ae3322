#pragma once
// An anonymous in-memory file holding bytes, reachable by path like any file, so the
// fuzz targets drive the real file readers without touching the disk.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::fuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(memfd_create("korvane-fuzz", 0)) {
        std::size_t done = 0;
        while (m_fd >= 0 && done < size) {
            const ssize_t put = write(m_fd, data + done, size - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
    }
    ~MemoryFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

}  // namespace korvane::fuzz

#pragma once
// A file descriptor of its own for reading a file by offset: made by duplicating the
// descriptor of an open file, so it reads the same file even after that file is closed,
// renamed or replaced, and never shares a position with anyone.

#include <cstddef>
#include <cstdint>

namespace korvane {

class FileReadHandle {
public:
    FileReadHandle() = default;
    // Takes ownership of descriptor (-1: none).
    explicit FileReadHandle(int descriptor) : m_descriptor(descriptor) {}
    ~FileReadHandle();
    FileReadHandle(FileReadHandle&& other) noexcept;
    FileReadHandle& operator=(FileReadHandle&& other) noexcept;
    FileReadHandle(const FileReadHandle&) = delete;
    FileReadHandle& operator=(const FileReadHandle&) = delete;

    // A new descriptor of the same open file; an invalid handle when the system refuses.
    static FileReadHandle Duplicate(int descriptor);
    // A new descriptor of the file this handle reads.
    FileReadHandle Duplicate() const { return Duplicate(m_descriptor); }

    bool IsValid() const { return m_descriptor >= 0; }
    // Reads up to count bytes at offset; fewer at the end of the file or on an error.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

private:
    int m_descriptor = -1;
};

}  // namespace korvane

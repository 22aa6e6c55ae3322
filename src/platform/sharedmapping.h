#pragma once
// Named shared memory holding the image of a file, so that processes that know the name
// share one copy of it: a POSIX shared-memory object called "/" + name.
//
// The protocol another program follows to share an image with us:
// - The object "/NAME" (see PosixObjectName) holds the image itself, mode 0600.
// - Every party holds a shared flock(2) on its descriptor of the object while it is
//   attached; a party that creates the object holds an exclusive one until the image
//   is filled in, then a shared one.
// - The image is at least as large as the file; the file is never extended to the
//   image's size when the image is made.
// - The last party to leave (its exclusive non-blocking flock succeeds) writes the
//   image back into the file it was made from, when that file exists, and unlinks it.
//   Only what was written into the image is written back: the party that made the image
//   writes the pages that changed in it since then (a program that writes the file
//   directly meanwhile keeps its bytes), another party the blocks that differ from the
//   file. The file grows only as far as the written content (bytes beyond its end that
//   are not zero) and the size recorded in the image's first 8 bytes (when that record
//   was written) need.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// The POSIX name of a shared object: "/" + name, with very long names cut and
// completed by a hash of the whole name, so that every party derives the same name
// within the system's limit.
std::string PosixObjectName(const std::string& name);

// A read-only view of a shared image of its own: it stays valid after the mapping it was
// made from is closed, even when that was the last party and the name is gone.
class ReadOnlyView {
public:
    ReadOnlyView() = default;
    ReadOnlyView(const unsigned char* data, std::uint64_t size) : m_data(data), m_size(size) {}
    ~ReadOnlyView();
    ReadOnlyView(ReadOnlyView&& other) noexcept;
    ReadOnlyView& operator=(ReadOnlyView&& other) noexcept;
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;

    const unsigned char* Data() const { return m_data; }
    std::uint64_t Size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::uint64_t m_size = 0;
};

class SharedMapping {
public:
    enum class OpenResult {
        Attached,  // another party had the mapping: we share its memory
        Created,   // we made it from the file
        NoFile,    // no mapping of that name, and the file could not be opened
        Failed,    // the mapping or the view was refused
    };

    SharedMapping() = default;
    ~SharedMapping();
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    // Attaches to the mapping called name when one exists. Otherwise opens the existing
    // file at path for reading and writing and creates the mapping from it: of
    // requestedSize bytes when the file is shorter (the file is left as it is; the image
    // holds zeros beyond it), else of the whole file.
    OpenResult Open(const std::string& name, const std::string& path, std::uint64_t requestedSize);
    bool IsOpen() const { return m_view != nullptr; }
    unsigned char* View() const { return m_view; }
    // Length of the view in bytes.
    std::uint64_t ViewSize() const { return m_viewSize; }
    // Writes what was written into the image back into its file: when this party made
    // the image, the pages that changed in it since it was made (or last written back);
    // otherwise the blocks that differ from the file. Nothing written leaves the file
    // untouched.
    bool Flush();
    // A view of the whole image for reading only, independent of this object's lifetime;
    // empty when nothing is open or the system refuses.
    ReadOnlyView MapReadOnly() const;
    // Unmaps; returns true when this was the last party, which then wrote the image
    // back and removed the name.
    bool Close();

private:
    OpenResult Attach(int fd);
    OpenResult CreateFromFile(int fd, int file, std::uint64_t requestedSize);
    bool MapView(std::uint64_t size);
    std::uint64_t PageHash(std::uint64_t offset) const;
    // The ranges of the image written since it was made or last written back; pages
    // receives the new hash of each changed page, to keep once the write succeeded.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> WrittenRanges(
        int file, std::uint64_t fileLength,
        std::vector<std::pair<std::size_t, std::uint64_t>>& pages);
    // How far the file may grow: the written content and a newly recorded size.
    std::uint64_t WriteLimit(int file, std::uint64_t fileLength) const;

    std::string m_objectName;
    std::string m_path;
    int m_fd = -1;
    unsigned char* m_view = nullptr;
    std::uint64_t m_viewSize = 0;
    // A hash of every 4 KiB page of the image as it last matched the file, kept by the
    // party that made the image from the file; empty for a party that attached.
    std::vector<std::uint64_t> m_filePages;
};

}  // namespace korvane

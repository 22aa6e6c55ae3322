#pragma once
// The frame reader of event-stream images (disk and mapped files): events lie back to back
// after the file header, so a block of frames is one stretch of bytes, decoded column by
// column straight from a large read (files) or from the mapping itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "datasource/framereader.h"
#include "platform/filereadhandle.h"
#include "platform/sharedmapping.h"

namespace korvane {

// Where an event-stream reader gets the image's bytes.
class ImageBytes {
public:
    virtual ~ImageBytes() = default;
    // Bytes [offset, offset + count) of the image; the pointer holds until the next call.
    // Bytes the image no longer holds (a file cut short since) read as zeros.
    virtual const std::uint8_t* Bytes(std::int64_t offset, std::size_t count) = 0;
    // True when Bytes points into memory without copying, so any stretch may be asked for.
    virtual bool InMemory() const = 0;
    // The same image for another thread; null when it cannot be shared that way.
    virtual std::unique_ptr<ImageBytes> Fork() const { return nullptr; }
};

// A file read through a descriptor of its own, in large positioned reads.
std::unique_ptr<ImageBytes> FileImageBytes(FileReadHandle file);
// A shared image, through a read-only view of its own; bytes from limit on read as zeros.
std::unique_ptr<ImageBytes> MappedImageBytes(ReadOnlyView view, std::int64_t limit);
// An image held in memory (shared, never changed while a reader holds it).
std::unique_ptr<ImageBytes> MemoryImageBytes(
    std::shared_ptr<const std::vector<std::uint8_t>> image);

class EventStreamReader : public FrameReader {
public:
    // Files are read in stretches of whole events of about this size: large enough that the
    // system call costs nothing beside the copy, small enough to stay in the cache while
    // its columns are decoded.
    static constexpr std::int64_t kChunkBytes = 512 * 1024;

    // bytes may be null (nothing open): then only an empty read succeeds.
    EventStreamReader(const FrameLayout& layout, std::int64_t frames,
                      std::unique_ptr<ImageBytes> bytes);
    ~EventStreamReader() override;

protected:
    std::unique_ptr<FrameReader> ForkData() const override;
    void BeginRead(std::int64_t first, std::int64_t count) override;
    void DecodeBlock(std::int64_t first, std::int64_t n, std::span<const ArrayPlan> arrays,
                     double* out, std::size_t stride) override;

private:
    // Events larger than a chunk: each element asked for is read by itself.
    void GatherBlock(std::int64_t first, std::int64_t n, std::span<const ArrayPlan> arrays,
                     double* out, std::size_t stride);
    std::int64_t EventStart(std::int64_t frame) const {
        return Layout().header + frame * Layout().eventSize;
    }

    std::unique_ptr<ImageBytes> m_bytes;
    std::int64_t m_readEnd = 0;
    // The stretch of frames last read from a file.
    const std::uint8_t* m_chunk = nullptr;
    std::int64_t m_chunkFirst = 0;
    std::int64_t m_chunkFrames = 0;
    std::vector<std::uint8_t> m_gathered;
};

}  // namespace korvane

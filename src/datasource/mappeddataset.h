#pragma once
// The data set of the source kind "Mapped File": an event stream read from a named
// shared-memory image of a file, so that an acquisition program that shares the image
// under the same name is seen filling it without reopening. The image's first 8 bytes
// (little-endian) count the bytes in use; a named event, the lock, allows stores.

#include <cstdint>
#include <string>

#include "datasource/eventstreamdataset.h"
#include "platform/namedevent.h"
#include "platform/sharedmapping.h"

namespace korvane {

class MappedDataSet : public EventStreamDataSet {
public:
    MappedDataSet();
    ~MappedDataSet() override;

    // Attaches to the image of FileName's mapping name, or makes it from the file (which
    // must exist; a file shorter than the size set beforehand is extended to it). The
    // image size is then read from the image's first 8 bytes, and is at most the view.
    bool ImageOpen() override;
    void ImageClose() override;
    void ImageSeek(std::int64_t position) override { m_position = position; }
    std::int64_t ImageSize() override { return m_size; }
    // Before opening: the size the mapping must have.
    void ImageSize(std::int64_t size) override { m_size = size; }
    void ImageFlush() override;
    void ImageFetch(Sample& element) override;
    void ImageStore(Sample& element) override;
    void ImageSkip(std::int64_t count) override { m_position += count; }
    // Reads through a read-only view of its own, up to the image size recorded at open.
    std::unique_ptr<FrameReader> MakeFrameReader() override;

    // "Mapped" + the letters and digits of the full path, lower-cased, + "Mapped".
    static std::string MappingName(const std::string& path);
    // The mapping name + "lock".
    static std::string LockEventName(const std::string& path);

    bool IsMapped() const { return m_mapping.IsOpen(); }
    // Whether stores are allowed at this moment by whoever shares the image.
    bool IsLockSignalled() const { return m_lock.IsSet(); }
    std::uint64_t ViewSize() const { return m_mapping.ViewSize(); }

private:
    // Whether the element at the position lies wholly inside the view (and, for
    // reads, below the recorded size).
    bool FitsView(std::int64_t limit) const;

    SharedMapping m_mapping;
    NamedEvent m_lock;
    std::string m_lockName;
    std::int64_t m_position = 0;
    std::int64_t m_size = 0;
};

}  // namespace korvane

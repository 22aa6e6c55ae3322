#pragma once
// The "Disk File" data set: an event-stream image read from an ordinary file through one
// 2048-byte window. Reading a channel front to back touches the file once per window,
// and reading channel after channel over the same region is served from memory.

#include <cstdint>
#include <memory>

#include "datasource/eventstreamdataset.h"
#include "platform/driveio.h"

namespace korvane {

class FileDataSet : public EventStreamDataSet {
public:
    static constexpr int kWindowBytes = 2048;

    FileDataSet();
    ~FileDataSet() override;

    // Opens FileName: read-only while ReadOnly is set (a missing file raises
    // CordaleException), else for writing, creating the file when missing.
    bool ImageOpen() override;
    void ImageClose() override;
    void ImageSeek(std::int64_t position) override { m_position = position; }
    std::int64_t ImageSize() override { return m_size; }
    // Cuts or extends the file; ignored while closed or ReadOnly.
    void ImageSize(std::int64_t size) override;
    void ImageFlush() override;
    void ImageFetch(Sample& element) override;
    void ImageStore(Sample& element) override;
    void ImageSkip(std::int64_t count) override;
    // The file's length now becomes the image size, and the window is read again, so
    // bytes another program wrote or cut are seen; a file replaced under the same name
    // asks for a reopen.
    ImageChange ImageRefresh() override;
    // Writes a changed window back first, so that the reader sees what GetSample sees.
    std::unique_ptr<FrameReader> MakeFrameReader() override;

    // The byte position of the next element.
    std::int64_t Position() const { return m_position; }

private:
    static std::int64_t BytesBeforeFile(std::int64_t start);
    void LoadWindow(std::int64_t start);

    DriveIo m_io;
    std::unique_ptr<std::uint8_t[]> m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_position = 0;
    bool m_dirty = false;
    // The file length at open, raised to the end of the furthest store.
    std::int64_t m_size = 0;
};

}  // namespace korvane

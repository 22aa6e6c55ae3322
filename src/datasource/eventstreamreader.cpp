/*
 * Gives EventStreamReader the bytes of an event-stream image and decodes runs of frames from them.
 * Bytes come from three sources: a file read into a reused buffer, a mapped view cut at a limit,
 * or a shared vector in memory. In every case, any part of a request that lies outside the data
 * reads as zeros. DecodeBlock passes each requested array's first element to that array's decoder,
 * with the event size as the stride. BeginRead must set the read end first, because file chunks
 * are sized from it. File events larger than a chunk go through GatherBlock instead.
 */
#include "datasource/eventstreamreader.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

class FileBytes final : public ImageBytes {
public:
    explicit FileBytes(FileReadHandle file) : m_file(std::move(file)) {}

    // The pointer returned points into m_buffer and is valid only until the next Bytes call on
    // this object.
    const std::uint8_t* Bytes(std::int64_t offset, std::size_t count) override {
        if (m_buffer.size() < count) {
            m_buffer.resize(count);
        }
        std::size_t got = 0;
        // A negative offset reads nothing, so the whole stretch comes back zeroed. A short read at
        // the end of the file zeroes only the missing tail.
        if (offset >= 0) {
            got = m_file.ReadAt(static_cast<std::uint64_t>(offset), m_buffer.data(), count);
        }
        std::memset(m_buffer.data() + got, 0, count - got);
        return m_buffer.data();
    }
    bool InMemory() const override { return false; }
    std::unique_ptr<ImageBytes> Fork() const override {
        // A fork gets its own handle and buffer, so its reads never overwrite the bytes this
        // object has handed out.
        FileReadHandle file = m_file.Duplicate();
        if (!file.IsValid()) {
            return nullptr;
        }
        return std::make_unique<FileBytes>(std::move(file));
    }

private:
    FileReadHandle m_file;
    std::vector<std::uint8_t> m_buffer;
};

// Memory of a known length: a stretch that runs past it is copied and completed with
// zeros, so no byte beyond the end is ever touched.
class MemoryBytes : public ImageBytes {
public:
    const std::uint8_t* Bytes(std::int64_t offset, std::size_t count) override {
        const auto length = static_cast<std::int64_t>(Length());
        // A stretch that lies wholly inside the data is returned as a pointer straight into it,
        // with no copy.
        if (offset >= 0 && offset <= length &&
            static_cast<std::int64_t>(count) <= length - offset) {
            return Data() + offset;
        }
        m_scratch.assign(count, 0);
        // For example, with length 100, offset 90 and count 20, bytes 90..99 go to the start of
        // the scratch and the last 10 stay zero. A stretch wholly before 0 or at or after the end
        // copies nothing.
        if (offset < length && offset + static_cast<std::int64_t>(count) > 0) {
            const std::int64_t from = std::max<std::int64_t>(offset, 0);
            const std::int64_t to = std::min(offset + static_cast<std::int64_t>(count), length);
            std::memcpy(m_scratch.data() + (from - offset), Data() + from,
                        static_cast<std::size_t>(to - from));
        }
        return m_scratch.data();
    }
    bool InMemory() const override { return true; }

protected:
    virtual const std::uint8_t* Data() const = 0;
    virtual std::uint64_t Length() const = 0;

private:
    std::vector<std::uint8_t> m_scratch;
};

class MappedBytes final : public MemoryBytes {
public:
    MappedBytes(ReadOnlyView view, std::int64_t limit)
        : m_view(std::move(view)),
          m_length(std::min<std::uint64_t>(
              m_view.Size(), static_cast<std::uint64_t>(std::max<std::int64_t>(limit, 0)))) {}

protected:
    const std::uint8_t* Data() const override { return m_view.Data(); }
    std::uint64_t Length() const override { return m_length; }

private:
    ReadOnlyView m_view;
    std::uint64_t m_length;
};

class HeldBytes final : public MemoryBytes {
public:
    explicit HeldBytes(std::shared_ptr<const std::vector<std::uint8_t>> image)
        : m_image(std::move(image)) {}
    std::unique_ptr<ImageBytes> Fork() const override {
        // Forks share one vector, which stays alive as long as any of them holds it.
        return std::make_unique<HeldBytes>(m_image);
    }

protected:
    const std::uint8_t* Data() const override { return m_image->data(); }
    std::uint64_t Length() const override { return m_image->size(); }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_image;
};

}  // namespace

std::unique_ptr<ImageBytes> FileImageBytes(FileReadHandle file) {
    if (!file.IsValid()) {
        return nullptr;
    }
    return std::make_unique<FileBytes>(std::move(file));
}

std::unique_ptr<ImageBytes> MappedImageBytes(ReadOnlyView view, std::int64_t limit) {
    if (view.Data() == nullptr) {
        return nullptr;
    }
    return std::make_unique<MappedBytes>(std::move(view), limit);
}

std::unique_ptr<ImageBytes> MemoryImageBytes(
    std::shared_ptr<const std::vector<std::uint8_t>> image) {
    if (!image) {
        return nullptr;
    }
    return std::make_unique<HeldBytes>(std::move(image));
}

EventStreamReader::EventStreamReader(const FrameLayout& layout, std::int64_t frames,
                                     std::unique_ptr<ImageBytes> bytes)
    : FrameReader(layout, frames, bytes != nullptr), m_bytes(std::move(bytes)) {}

EventStreamReader::~EventStreamReader() = default;

std::unique_ptr<FrameReader> EventStreamReader::ForkData() const {
    std::unique_ptr<ImageBytes> bytes = m_bytes != nullptr ? m_bytes->Fork() : nullptr;
    // Without its own copy of the byte access, no independent reader can be made.
    if (bytes == nullptr) {
        return nullptr;
    }
    return std::make_unique<EventStreamReader>(Layout(), DataFrames(), std::move(bytes));
}

void EventStreamReader::BeginRead(std::int64_t first, std::int64_t count) {
    // The file path uses this end so that a chunk never reads frames beyond the current read.
    m_readEnd = first + count;
}

void EventStreamReader::DecodeBlock(std::int64_t first, std::int64_t n,
                                    std::span<const ArrayPlan> arrays, double* out,
                                    std::size_t stride) {
    const FrameLayout& layout = Layout();
    const std::int64_t eventSize = layout.eventSize;
    const bool inMemory = m_bytes->InMemory();
    // A file event larger than kChunkBytes would not fit in one chunk, so only the needed elements
    // are fetched, one by one.
    if (!inMemory && eventSize > kChunkBytes) {
        GatherBlock(first, n, arrays, out, stride);
        return;
    }
    std::int64_t done = 0;
    while (done < n) {
        const std::int64_t at = first + done;
        std::int64_t count = n - done;
        const std::uint8_t* base = nullptr;
        if (inMemory) {
            // In memory, one Bytes call covers the whole run; a run that passes the end comes back
            // as a zero-filled copy.
            base = m_bytes->Bytes(EventStart(at), static_cast<std::size_t>(count * eventSize));
        } else {
            // The current chunk is reused while this frame lies inside it. Otherwise a new chunk
            // is read starting at this frame: as many whole events as fit in kChunkBytes, at least
            // one, and never past m_readEnd.
            if (m_chunk == nullptr || at < m_chunkFirst || at >= m_chunkFirst + m_chunkFrames) {
                m_chunkFirst = at;
                m_chunkFrames =
                    std::min(std::max<std::int64_t>(kChunkBytes / eventSize, 1), m_readEnd - at);
                m_chunk = m_bytes->Bytes(EventStart(at),
                                         static_cast<std::size_t>(m_chunkFrames * eventSize));
            }
            // Only the frames inside the current chunk are decoded in this round, and the loop
            // continues from the chunk's end.
            count = std::min(count, m_chunkFirst + m_chunkFrames - at);
            base = m_chunk + (at - m_chunkFirst) * eventSize;
        }
        for (std::size_t a = 0; a < arrays.size(); ++a) {
            const ArrayPlan& array = arrays[a];
            // Each decoder steps from event to event through its element's fixed offset. Array a's
            // results go to row a of out, starting at column done.
            array.decoder->Decode(base + layout.ElementOffset(array.channel, array.element),
                                  eventSize, static_cast<std::size_t>(count),
                                  out + a * stride + static_cast<std::size_t>(done));
        }
        done += count;
    }
}

void EventStreamReader::GatherBlock(std::int64_t first, std::int64_t n,
                                    std::span<const ArrayPlan> arrays, double* out,
                                    std::size_t stride) {
    const FrameLayout& layout = Layout();
    const auto width = static_cast<std::size_t>(layout.elementBytes);
    const std::size_t frameBytes = arrays.size() * width;
    // The gathered frames are packed tightly: each frame holds one element per array. With 2
    // arrays of 2-byte elements, frameBytes is 4 and array 1 lies at bytes 2, 6, 10 and so on.
    m_gathered.resize(static_cast<std::size_t>(n) * frameBytes);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t event = EventStart(first + i);
        for (std::size_t a = 0; a < arrays.size(); ++a) {
            // Each Bytes call overwrites the file buffer, so its element is copied out at once.
            const std::uint8_t* element = m_bytes->Bytes(
                event + layout.ElementOffset(arrays[a].channel, arrays[a].element), width);
            std::memcpy(&m_gathered[static_cast<std::size_t>(i) * frameBytes + a * width], element,
                        width);
        }
    }
    // The reads above reused the file buffer.
    m_chunk = nullptr;
    // Each array is decoded from the packed copy, with frameBytes as the stride.
    for (std::size_t a = 0; a < arrays.size(); ++a) {
        arrays[a].decoder->Decode(m_gathered.data() + a * width,
                                  static_cast<std::int64_t>(frameBytes),
                                  static_cast<std::size_t>(n), out + a * stride);
    }
}

}  // namespace korvane

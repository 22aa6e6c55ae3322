/*
 * Holds the common part of every frame reader: clipping a request to the reader's frames and
 * window, checking columns, planning one output array per column and element, and looping over
 * blocks that the subclass decodes into one reused buffer before the sink sees them. Callers and
 * sinks number frames from the window's start, while BeginRead and DecodeBlock get them shifted by
 * m_windowFirst. Frames is the largest count over all channels, and per-channel counts only bound
 * ChannelFrames. Fork lets the subclass build a reader over the whole data and then copies the
 * window onto it.
 */
#include "datasource/framereader.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// Progress is reported about this many times over a long read, and after its last block.
constexpr std::int64_t kProgressSteps = 256;

}  // namespace

// A negative channel count reserves nothing and yields no columns.
std::vector<ReadColumn> AllChannels(const FrameLayout& layout, bool raw) {
    std::vector<ReadColumn> columns;
    columns.reserve(static_cast<std::size_t>(std::max(layout.channels, 0)));
    for (std::int32_t c = 0; c < layout.channels; ++c) {
        columns.push_back({c, raw});
    }
    return columns;
}

FrameReader::FrameReader(const FrameLayout& layout, std::int64_t frames, bool reachable)
    : m_layout(layout),
      m_frames(std::max<std::int64_t>(frames, 0)),
      m_reachable(reachable),
      m_scaled(layout, false),
      m_raw(layout, true) {}

// Negative counts become 0 and m_frames takes the largest, so {5, -2, 9} gives channel counts {5,
// 0, 9} and Frames() 9 before any window.
FrameReader::FrameReader(const FrameLayout& layout, std::vector<std::int64_t> channelFrames,
                         bool reachable)
    : FrameReader(layout, 0, reachable) {
    for (std::int64_t& frames : channelFrames) {
        frames = std::max<std::int64_t>(frames, 0);
        m_frames = std::max(m_frames, frames);
    }
    m_channelFrames = std::move(channelFrames);
}

namespace {

// The frames of [windowFirst, windowFirst + windowFrames) among the first `frames`.
std::int64_t InWindow(std::int64_t frames, std::int64_t windowFirst, std::int64_t windowFrames) {
    // For example, 100 frames with a window at 90 of 50 frames gives 10, and a window at 120 gives
    // 0.
    return std::clamp<std::int64_t>(frames - windowFirst, 0, windowFrames);
}

}  // namespace

std::int64_t FrameReader::Frames() const {
    return InWindow(m_frames, m_windowFirst, m_windowFrames);
}

std::int64_t FrameReader::ChannelFrames(std::int32_t channel) const {
    if (channel < 0 || channel >= m_layout.channels) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(channel);
    // An empty list means every channel holds Frames(), and a channel past the list's end holds
    // none.
    if (m_channelFrames.empty()) {
        return Frames();
    }
    return index < m_channelFrames.size()
               ? InWindow(m_channelFrames[index], m_windowFirst, m_windowFrames)
               : 0;
}

// Windows compose: with 100 frames, Window(10, 50) then Window(5, 20) leaves frames 15 to 34 of
// the data.
void FrameReader::Window(std::int64_t first, std::int64_t count) {
    const std::int64_t frames = Frames();
    first = std::clamp<std::int64_t>(first, 0, frames);
    m_windowFirst += first;
    m_windowFrames = std::clamp<std::int64_t>(count, 0, frames - first);
}

std::unique_ptr<FrameReader> FrameReader::Fork() const {
    std::unique_ptr<FrameReader> fork = ForkData();
    if (fork != nullptr) {
        // ForkData builds the fork over the whole data, so the window is copied onto it
        // afterwards.
        fork->m_windowFirst = m_windowFirst;
        fork->m_windowFrames = m_windowFrames;
    }
    return fork;
}

FrameReader::~FrameReader() = default;

ReadResult FrameReader::ReadFrames(std::int64_t first, std::int64_t count,
                                   std::span<const ReadColumn> columns, const FrameSink& sink,
                                   std::stop_token stop, const ProgressCallback& progress) {
    ReadResult result;
    for (const ReadColumn& column : columns) {
        if (column.channel < 0 || column.channel >= m_layout.channels) {
            result.status = JobStatus::Failed;
            return result;
        }
    }
    // [first, first + count) within [0, Frames()), without overflow for any numbers.
    std::int64_t end = first;
    if (count > 0) {
        end = first > 0 && count > std::numeric_limits<std::int64_t>::max() - first
                  ? std::numeric_limits<std::int64_t>::max()
                  : first + count;
    }
    const std::int64_t frames = Frames();
    // For example, first -5 and count 10 give end 5, then first 0 and count 5.
    first = std::clamp<std::int64_t>(first, 0, frames);
    count = std::clamp<std::int64_t>(end, first, frames) - first;
    // An empty request succeeds with nothing read even when the data is unreachable, because that
    // check comes after this one.
    if (count == 0 || columns.empty()) {
        return result;
    }
    if (!m_reachable) {
        result.status = JobStatus::Failed;
        return result;
    }

    const int elements = m_layout.ElementsPerSample();
    m_arrays.clear();
    for (const ReadColumn& column : columns) {
        for (int e = 0; e < elements; ++e) {
            m_arrays.push_back({column.channel, e, column.raw ? &m_raw : &m_scaled});
        }
    }
    const std::int64_t blockFrames = std::min(kMaxBlockFrames, count);
    const auto stride = static_cast<std::size_t>(blockFrames);
    // One block's worth of arrays is reused for every block, so a sink must copy any values it
    // keeps.
    m_values.resize(m_arrays.size() * stride);

    // The subclasses read frames of the data; the sink sees frames of the window.
    BeginRead(m_windowFirst + first, count);
    const std::int64_t progressStep = std::max<std::int64_t>(count / kProgressSteps, 1);
    std::int64_t nextReport = progressStep;
    while (result.frames < count) {
        // Stop is checked only between blocks, so a cancelled read has delivered whole blocks
        // only.
        if (stop.stop_requested()) {
            result.status = JobStatus::Cancelled;
            break;
        }
        const std::int64_t at = first + result.frames;
        const std::int64_t n = std::min(blockFrames, count - result.frames);
        DecodeBlock(m_windowFirst + at, n, m_arrays, m_values.data(), stride);
        result.frames += n;
        // A null sink still decodes every block and counts its frames.
        const bool more = !sink || sink(FrameBlock(at, n, m_values.data(), stride, elements));
        if (progress && (result.frames >= nextReport || result.frames == count || !more)) {
            progress(result.frames, count);
            nextReport = (result.frames / progressStep + 1) * progressStep;
        }
        // A sink that returns false ends the read with status Complete, and that block counts
        // among the frames.
        if (!more) {
            break;
        }
    }
    return result;
}

}  // namespace korvane

#pragma once
// The bulk read beside GetSample: reads frames [first, first + count) of a set of channels
// in one pass over the image and hands the decoded values to a sink in blocks, one
// contiguous array of doubles per channel (I and Q apart for complex data). The values are
// exactly those GetSample gives, read as its callers read them (GetDouble, unsigned for
// unsigned polarity).
//
// A reader is made by DataSet::MakeFrameReader on the thread that owns the data set and is
// then used by one thread at a time, any thread. It owns all it reads through (its own file
// descriptor, mapping view or copy of a packet index) and a copy of the format taken when
// it was made, and each channel is bounded by its sample count at that moment: the data
// set may be changed, closed, replaced or destroyed while a reader of it works on another
// thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "datasource/elementdecoder.h"
#include "datasource/framelayout.h"
#include "datasource/job.h"

namespace korvane {

// One channel a read delivers. raw: the values as GetSample gives them with scaling off
// (the bit view, raw dumps); otherwise scaled as the data set scales them.
struct ReadColumn {
    std::int32_t channel = 0;
    bool raw = false;
};

// The columns of every channel of a layout, in channel order.
std::vector<ReadColumn> AllChannels(const FrameLayout& layout, bool raw = false);

// One block of a read: frames [First(), First() + Count()), for each column of the request
// (in its order) an array of I values and, for complex data, one of Q values. The arrays
// live until the sink returns.
class FrameBlock {
public:
    FrameBlock(std::int64_t first, std::int64_t count, const double* values,
               std::size_t arrayStride, int elements)
        : m_first(first),
          m_count(count),
          m_values(values),
          m_arrayStride(arrayStride),
          m_elements(elements) {}

    std::int64_t First() const { return m_first; }
    std::int64_t Count() const { return m_count; }
    std::span<const double> I(std::size_t column) const { return Array(column, 0); }
    // Empty for real data.
    std::span<const double> Q(std::size_t column) const {
        return m_elements > 1 ? Array(column, 1) : std::span<const double>();
    }

private:
    std::span<const double> Array(std::size_t column, int element) const {
        const std::size_t index =
            column * static_cast<std::size_t>(m_elements) + static_cast<std::size_t>(element);
        return {m_values + index * m_arrayStride, static_cast<std::size_t>(m_count)};
    }

    std::int64_t m_first;
    std::int64_t m_count;
    const double* m_values;
    std::size_t m_arrayStride;
    int m_elements;
};

// Takes each block in turn; returns false to end the read there (a search that found what
// it looked for).
using FrameSink = std::function<bool(const FrameBlock& block)>;

struct ReadResult {
    std::int64_t frames = 0;  // frames handed to the sink
    JobStatus status = JobStatus::Complete;
};

class FrameReader {
public:
    // Blocks hold at most this many frames.
    static constexpr std::int64_t kMaxBlockFrames = 4096;

    virtual ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Frames the reader can deliver: the most any channel held when it was made (within
    // its window, below). For an event stream every channel holds the data set's sample
    // count; the streams of a packet file need not be equally long.
    std::int64_t Frames() const;
    // Samples of channel when the reader was made: what SampleCount gave with that channel
    // current. A read delivers a channel's columns up to Frames() as GetSample reads them
    // (past the channel's own end, what a payload of 0 decodes to); callers that count
    // samples stop each channel here.
    std::int64_t ChannelFrames(std::int32_t channel) const;
    const FrameLayout& Layout() const { return m_layout; }

    // Narrows the reader to frames [first, first + count) of those it delivers now,
    // numbered from 0 from then on: a range of a recording read as if it were the whole
    // recording, so that whatever reads through it (statistics, spectra, limits to the
    // data) never reaches past the range, and frames past its end are past the end of the
    // data. Bounds beyond the frames there are are clipped to them.
    void Window(std::int64_t first, std::int64_t count);
    // Where frame 0 lies among the frames of the data.
    std::int64_t WindowFirst() const { return m_windowFirst; }

    // A second reader of the same data with the same bounds (and window), to read another
    // stretch on another thread at once; made on the thread that uses this one. Null when
    // this kind of reader has no cheap way to share what it reads (the caller then reads
    // alone).
    std::unique_ptr<FrameReader> Fork() const;

    // Reads the frames of [first, first + count) that lie in [0, Frames()), of the columns'
    // channels in one pass, handing them to sink block by block in frame order. Stops between
    // blocks once stop is requested (status Cancelled, frames = those delivered); reports progress
    // as (frames delivered, frames to deliver) now and then. Failed, with nothing read, when
    // a column names no channel of the layout or the reader could not reach its data.
    ReadResult ReadFrames(std::int64_t first, std::int64_t count,
                          std::span<const ReadColumn> columns, const FrameSink& sink,
                          std::stop_token stop = {}, const ProgressCallback& progress = {});

protected:
    // Where one delivered array comes from.
    struct ArrayPlan {
        std::int32_t channel = 0;
        int element = 0;
        const ElementDecoder* decoder = nullptr;
    };

    // Every channel holds frames.
    FrameReader(const FrameLayout& layout, std::int64_t frames, bool reachable);
    // Channel c holds channelFrames[c].
    FrameReader(const FrameLayout& layout, std::vector<std::int64_t> channelFrames, bool reachable);

    // The fork of Fork, over the whole data (Fork narrows it to this reader's window).
    virtual std::unique_ptr<FrameReader> ForkData() const { return nullptr; }
    // Frames of the whole data, whatever the window.
    std::int64_t DataFrames() const { return m_frames; }

    // Called once per read, before its first block.
    virtual void BeginRead(std::int64_t /*first*/, std::int64_t /*count*/) {}
    // Fills, for each array, n values of frames [first, first + n) at out + a * stride.
    virtual void DecodeBlock(std::int64_t first, std::int64_t n, std::span<const ArrayPlan> arrays,
                             double* out, std::size_t stride) = 0;

private:
    FrameLayout m_layout;
    std::int64_t m_frames;
    std::vector<std::int64_t> m_channelFrames;  // empty: every channel holds m_frames
    std::int64_t m_windowFirst = 0;
    std::int64_t m_windowFrames = std::numeric_limits<std::int64_t>::max();
    bool m_reachable;
    ElementDecoder m_scaled;
    ElementDecoder m_raw;
    std::vector<double> m_values;
    std::vector<ArrayPlan> m_arrays;
};

}  // namespace korvane

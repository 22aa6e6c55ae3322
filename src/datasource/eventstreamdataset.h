#pragma once
// A data set whose image is laid out as file header, events back to back, file trailer:
// each event is an event header, one sample of every channel, an event trailer. The
// current channel's sample is reached by skipping PreSkip bytes into an event and the
// next event by skipping PostSkip bytes after the sample.

#include <cstdint>

#include "datasource/dataset.h"

namespace korvane {

class EventStreamDataSet : public DataSet {
public:
    EventStreamDataSet();
    ~EventStreamDataSet() override;

    void ImageInit() override;
    void ImagePreSkip() override { ImageSkip(m_preSkip); }
    void ImagePostSkip() override { ImageSkip(m_postSkip); }
    void ImageSampleFetch(Sample& element) override { ImageFetch(element); }
    void ImageSampleStore(Sample& element) override { ImageStore(element); }

    // Reads ElementBytes bytes at the current position into the element's payload (low
    // bytes first, the rest 0), moves past them, corrects the byte order and tags the
    // element with Type. A closed image leaves the element untouched.
    virtual void ImageFetch(Sample& element) = 0;
    // The reverse, for images that can be written; refused while ReadOnly.
    virtual void ImageStore(Sample& element) = 0;
    // Moves the current position by a signed byte count.
    virtual void ImageSkip(std::int64_t count) = 0;

    std::int64_t GetPreSkip() const { return m_preSkip; }
    std::int64_t GetPostSkip() const { return m_postSkip; }

protected:
    // Bytes from the start of an event to the current channel's sample, and from the end
    // of that sample to the start of the next event.
    std::int64_t m_preSkip = 0;
    std::int64_t m_postSkip = 0;
};

}  // namespace korvane

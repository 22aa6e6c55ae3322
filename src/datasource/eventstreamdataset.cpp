/*
 * Works out where the current channel's sample lies within an event. PreSkip is the event header
 * plus the channels before it, and PostSkip is the channels after it plus the event trailer.
 */
#include "datasource/eventstreamdataset.h"

namespace korvane {

EventStreamDataSet::EventStreamDataSet() {
    EventStreamDataSet::ImageInit();
}

EventStreamDataSet::~EventStreamDataSet() = default;

void EventStreamDataSet::ImageInit() {
    const std::int64_t sampleBytes = m_sampleBytes;
    // For example, 4 channels of 8 bytes, channel 1, a 16-byte header and a 4-byte trailer give
    // PreSkip 24 and PostSkip 20.
    m_preSkip = m_channel * sampleBytes + m_eventHeader;
    m_postSkip =
        (static_cast<std::int64_t>(m_channels) - m_channel - 1) * sampleBytes + m_eventTrailer;
}

}  // namespace korvane

#pragma once
// A data set's format frozen at one moment: where the samples of each channel lie in an
// event and how their elements decode. A frame reader keeps one, so the data set may
// change or go away while the reader works.

#include <cstdint>

#include "datasource/sample.h"

namespace korvane {

struct FrameLayout {
    std::int64_t header = 0;
    std::int64_t eventSize = 2;
    std::int64_t eventHeader = 0;
    std::int32_t channels = 1;
    std::int32_t channel = 0;  // the data set's current channel
    std::int32_t devices = 1;
    bool complex = false;
    int elementBytes = 2;
    int sampleBytes = 2;
    DataType type = DataType::Int;
    std::int32_t bits = 16;
    std::uint32_t mask = 0xFFFF;
    int shift = 16;
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
    float offset = 0.0f;
    float scaleFactor = 1.0f;
    bool scalingEnabled = true;

    int ElementsPerSample() const { return complex ? 2 : 1; }
    // Values read as unsigned, as every caller of GetSample reads them.
    bool UnsignedValues() const { return polarity == PolarityType::Unsigned; }
    // Whether GetSample scales: scaling on and a non-trivial factor or offset.
    bool Scales() const { return scalingEnabled && (scaleFactor != 1.0f || offset != 0.0f); }
    friend bool operator==(const FrameLayout&, const FrameLayout&) = default;

    // Byte offset, within an event, of element `element` of channel `channel`.
    std::int64_t ElementOffset(std::int32_t channel, int element) const {
        return eventHeader + static_cast<std::int64_t>(channel) * sampleBytes +
               static_cast<std::int64_t>(element) * elementBytes;
    }
};

}  // namespace korvane

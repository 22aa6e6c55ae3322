#pragma once
// The layout fields of a description that a recording can state by itself (a WAV
// header, SigMF metadata): enough to read it as a plain disk file.

#include <cstdint>

#include "datasource/sample.h"

namespace korvane {

class DataSet;

struct RecordingLayout {
    std::int32_t channels = 1;
    float sampleRateKHz = 0;  // as the description keeps it: thousands of samples a second
    std::int32_t bits = 16;
    DataType type = DataType::Int;
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
    bool complex = false;
    std::int32_t headerBytes = 0;
    std::int32_t trailerBytes = 0;

    friend bool operator==(const RecordingLayout&, const RecordingLayout&) = default;
};

// Bytes one element takes: integers of up to 8 significant bits 1, up to 16 2, more 4;
// IEEE and TI floats 4; A-law and mu-law codes 1.
int ElementBytesOf(DataType type, std::int32_t bits);

// Gives the data set the layout; a recording that states its own layout has no event
// framing and one device.
void ApplyLayout(const RecordingLayout& layout, DataSet& dataSet);

}  // namespace korvane

#pragma once
// Turns the header of a WAV file into the layout fields of a data description, so that
// the file can then be read as a plain disk file.

#include <cstdint>
#include <string>

#include "datasource/sample.h"

namespace korvane {

class KvWaveFile;

// The description fields a WAV header determines.
struct WavDescription {
    bool opened = false;  // whether the file opened as a WAV file at all
    int channels = 0;
    double sampleRateKHz = 0.0;
    int significantBits = 0;
    std::int64_t headerBytes = 0;
    DataType dataType = DataType::Int;
    PolarityType polarity = PolarityType::Signed;
    std::string errorText;
};

// The description of an opened wave file (zero fields when it is not open).
WavDescription DescribeWave(const KvWaveFile& wave);

// Opens path, describes it and closes it again. A file that is not a valid WAV file
// gives the zero-valued fields with opened false and the reader's error text.
WavDescription DescribeWaveFile(const std::string& path);

}  // namespace korvane

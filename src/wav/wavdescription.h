#pragma once
// Turns the header of a WAV file into the layout fields of a data description, so that
// the file can then be read as a plain disk file.

#include <cstdint>
#include <optional>
#include <string>

#include "datasource/recordinglayout.h"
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
    // Bytes after the samples: the data chunk's pad byte and any chunk that follows it.
    // Set by DescribeWaveFile, which knows the file's length.
    std::int64_t trailerBytes = 0;
    // Bytes one value of one channel takes in the file (the block alignment / channels).
    int containerBytes = 0;
    DataType dataType = DataType::Int;
    PolarityType polarity = PolarityType::Signed;
    std::string errorText;
};

// The description of an opened wave file (zero fields when it is not open).
WavDescription DescribeWave(const KvWaveFile& wave);

// Opens path, describes it and closes it again. A file that is not a valid WAV file
// gives the zero-valued fields with opened false and the reader's error text.
WavDescription DescribeWaveFile(const std::string& path);

// The layout of a described WAV file. nullopt, with the reason, when it did not open as
// a WAV file or stores values in a way a description cannot state (24-bit samples in 3
// bytes, 64-bit floats): read as described they would be other numbers than it holds.
std::optional<RecordingLayout> WaveLayout(const WavDescription& wave, std::string& reason);

}  // namespace korvane

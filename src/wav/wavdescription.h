#pragma once
// Turns the header of a WAV file into the layout fields of a data description, so that
// the file can then be read as a plain disk file.

#include <cstdint>
#include <string>

namespace korvane {

class KvWaveFile;

// The description fields a WAV header determines. Data type and polarity carry the
// values the description file stores ("Data Type": 0 Int, 1 Float, 3 ALaw, 4 MuLaw;
// "Data Polarity": 0 Unsigned, 1 Signed).
struct WavDescription {
    bool opened = false;  // whether the file opened as a WAV file at all
    int channels = 0;
    double sampleRateKHz = 0.0;
    int significantBits = 0;
    std::int64_t headerBytes = 0;
    int dataType = 0;
    int polarity = 1;
    std::string errorText;
};

// The description of an opened wave file (zero fields when it is not open).
WavDescription DescribeWave(const KvWaveFile& wave);

// Opens path, describes it and closes it again. A file that is not a valid WAV file
// gives the zero-valued fields with opened false and the reader's error text.
WavDescription DescribeWaveFile(const std::string& path);

}  // namespace korvane

#include "wav/wavdescription.h"

#include "wav/kvwavefile.h"

namespace korvane {

namespace {

DataType DataTypeOfFormat(std::uint16_t format) {
    switch (format) {
        case KvWaveFile::kFormatIeeeFloat:
            return DataType::Float;
        case KvWaveFile::kFormatALaw:
            return DataType::ALaw;
        case KvWaveFile::kFormatMuLaw:
            return DataType::MuLaw;
        default:
            return DataType::Int;
    }
}

}  // namespace

WavDescription DescribeWave(const KvWaveFile& wave) {
    WavDescription d;
    d.opened = wave.IsOpenForReading();
    d.errorText = wave.GetErrorText();
    d.channels = wave.GetNumChannels();
    d.sampleRateKHz = wave.GetSampleRate() * 0.001;
    d.significantBits = wave.GetBitsPerChannel();
    d.headerBytes = wave.GetDataOffset();
    // An extensible header names the real format in its sub-format; without it a float
    // recording written that way would be read as integers.
    std::uint16_t format = wave.GetFormatType();
    if (format == KvWaveFile::kFormatExtensible && wave.GetSubFormatType() != 0) {
        format = wave.GetSubFormatType();
    }
    d.dataType = DataTypeOfFormat(format);
    // The reader masks or sign-extends the expanded 16-bit value of A-law and mu-law
    // codes to the significant bits, so the 8 bits of the header would ruin every
    // sample: they are read as 16-bit signed values. 8-bit PCM is unsigned by the
    // format's definition, wider PCM and float are signed.
    if (d.dataType == DataType::ALaw || d.dataType == DataType::MuLaw) {
        d.significantBits = 16;
        d.polarity = PolarityType::Signed;
    } else if (d.dataType == DataType::Int && d.significantBits <= 8) {
        d.polarity = PolarityType::Unsigned;
    } else {
        d.polarity = PolarityType::Signed;
    }
    return d;
}

WavDescription DescribeWaveFile(const std::string& path) {
    KvWaveFile wave;
    wave.OpenRead(path);
    WavDescription d = DescribeWave(wave);
    wave.Close();
    return d;
}

}  // namespace korvane

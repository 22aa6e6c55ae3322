#include "wav/wavdescription.h"

#include <sys/stat.h>

#include <limits>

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
    if (d.channels > 0) {
        d.containerBytes = wave.GetBytesPerSample() / d.channels;
    }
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
    const std::int64_t dataLength = wave.GetDataLength();
    wave.Close();
    // Chunks after the samples (a LIST of tags, the pad byte) are no samples. A data
    // length beyond the file (a recording still being written, or a streamed header's
    // placeholder) leaves no trailer: the samples run to the end.
    struct stat info {};
    if (d.opened && stat(path.c_str(), &info) == 0) {
        const std::int64_t dataEnd = d.headerBytes + dataLength;
        if (dataEnd <= info.st_size) {
            d.trailerBytes = info.st_size - dataEnd;
        }
    }
    return d;
}

std::optional<RecordingLayout> WaveLayout(const WavDescription& wave, std::string& reason) {
    if (!wave.opened) {
        reason = wave.errorText;
        return std::nullopt;
    }
    if (wave.channels <= 0) {
        reason = "the WAV header names no channels";
        return std::nullopt;
    }
    const int elementBytes = ElementBytesOf(wave.dataType, wave.significantBits);
    if (wave.significantBits <= 0 || wave.significantBits > 32 ||
        wave.containerBytes != elementBytes) {
        reason = std::to_string(wave.significantBits) + "-bit samples stored in " +
                 std::to_string(wave.containerBytes) +
                 " bytes each cannot be read; Korvane reads values of 1, 2 or 4 bytes";
        return std::nullopt;
    }
    constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
    if (wave.headerBytes > kMaxBytes || wave.trailerBytes > kMaxBytes) {
        reason = "chunks beyond the 2 GiB a description can state";
        return std::nullopt;
    }
    RecordingLayout layout;
    layout.channels = wave.channels;
    layout.sampleRateKHz = static_cast<float>(wave.sampleRateKHz);
    layout.bits = wave.significantBits;
    layout.type = wave.dataType;
    layout.polarity = wave.polarity;
    layout.headerBytes = static_cast<std::int32_t>(wave.headerBytes);
    layout.trailerBytes = static_cast<std::int32_t>(wave.trailerBytes);
    return layout;
}

}  // namespace korvane

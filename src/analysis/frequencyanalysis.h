#pragma once
// The Frequency page's analysis without its widgets: the analyser's configuration from
// the FFT settings, the averaged spectrum and figures of one channel at the current
// offset, and the texts of the quality table. The page, the command-line tool and the
// tests all go through these functions, so they cannot disagree.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/signalops.h"
#include "analysis/valuescaling.h"

namespace korvane {

class FrameReader;

// FFT lengths by the "FFT Points" index: 2^(index + 7), 128 ... 4194304.
constexpr int kMinPointsIndex = 0;
constexpr int kMaxPointsIndex = 15;
constexpr int kPointsIndexToOrder = 7;

struct FrequencyOptions {
    int pointsIndex = 5;  // "FFT Points"
    FftWindow window = FftWindow::Blackman;
    double alpha = 0.01;  // "FFT Alpha"
    int average = 1;      // "FFT Average": frames averaged, half a frame apart
    int bits = 16;        // significant bits of the data set
    int harmonics = 6;
    int binsPerHarmonic = 2;
    bool intermodulation = false;  // "Im Mode"
    bool powerSpectrum = false;
    bool keepDc = true;
    ValueScaling scaling;
    // Left and right extent of the first tone, then of the second (intermodulation), as
    // fractions of the Nyquist value; 0 means automatic.
    std::array<double, 4> extents{};
    double offset = 0.0;  // "Current Offset": first frame analysed
    std::uint64_t graphEnable = ~std::uint64_t{0};

    // The index as the analyser can take it (0 ... 15), and its FFT length.
    int Order() const;
    std::uint32_t Points() const { return std::uint32_t{1} << Order(); }
};

// Whether channel is drawn and analysed under a "Graph Enable" mask. The mask has a bit
// for the first 64 channels only; the ones beyond cannot be switched off.
bool ChannelEnabled(std::uint64_t graphEnable, int channel);

// The largest "FFT Points" index for dataLength frames: N never exceeds
// 2^(floor(log2 dataLength) + 1), so 1000 frames allow 1024 points.
int LimitPointsIndex(int pointsIndex, std::int64_t dataLength);
// The offset moved back so that a frame of `points` fits in the data (0 when none fits).
double LimitOffset(double offset, std::int64_t dataLength, std::uint32_t points);
// Frames of `points` half a frame apart from offset that lie wholly in the data; at
// least one (a frame longer than the data is what there is to analyse).
int FramesInData(std::int64_t dataLength, double offset, std::uint32_t points);
// The limits the page applies before each refresh (it stores points and offset back into
// the settings): points and offset as above, averages to the frames in the data, and a
// pair of extents with one beyond the Nyquist value (a fraction above 1) found
// automatically instead. Returns a message for each such extent ("FFT Left Extent=4096
// lies beyond the Nyquist frequency: ...").
std::vector<std::string> LimitToData(FrequencyOptions& options, std::int64_t dataLength);

// A stored extent (fraction of the Nyquist value) as a bin: fraction x half, truncated;
// a fraction beyond 1 gives half.
std::uint32_t ExtentBin(double fraction, std::uint32_t half);

// Reads n frames of channel from frame first into the analyser as complex samples
// (imaginary part 0 for real data). Frames past the end of the data are not samples: the
// frame is completed with zeros. False when the reader could not reach its data.
bool ReadComplexFrame(AdcStats& analyser, FrameReader& reader, std::int32_t channel,
                      std::int64_t first, std::uint32_t n);
// The same with real samples: the I values only.
bool ReadRealFrame(AdcStats& analyser, FrameReader& reader, std::int32_t channel,
                   std::int64_t first, std::uint32_t n);

// Order, alpha, window, bits, harmonics, bins per harmonic, intermodulation mode, power
// spectrum, keep DC, scale and offset 0.
void ConfigureFrequencyAnalyser(AdcStats& analyser, const FrequencyOptions& options);

// The spectrum and figures of one channel: frames of N complex samples from the offset,
// averaged over options.average frames half a frame apart, the stored extents, Process.
// The analyser must be configured. False when the reader could not reach its data.
bool AnalyseFrequencyChannel(AdcStats& analyser, FrameReader& reader, int channel,
                             const FrequencyOptions& options);

// Called after each analysed channel, with the analyser holding its vectors and figures.
using FrequencyChannelVisitor = std::function<void(int channel, const AdcStats& analyser)>;

// A whole refresh: configures the analyser and analyses every enabled channel in order,
// calling visit after each. Returns the figures of currentChannel when it was analysed;
// disabled channels, and channels that could not be read, are skipped and leave the
// quality table empty.
std::optional<AdcFigures> RefreshFrequencyChannels(AdcStats& analyser, FrameReader& reader,
                                                   const FrequencyOptions& options,
                                                   int currentChannel,
                                                   const FrequencyChannelVisitor& visit = {});

// The quality table: seven header texts and the seven values under them.
constexpr int kQualityColumns = 7;
using QualityTableTexts = std::array<std::string, kQualityColumns>;
QualityTableTexts QualityTableHeader(bool intermodulation);
QualityTableTexts QualityTableRow(const AdcFigures& figures, int bits, const ValueScaling& scaling);

// The noise per bin relative to full scale in dB (half the span when scaled, else
// 2^(bits-1) counts); 0 when there is no noise to show.
double NoiseDbfs(double noisePerBin, int bits, const ValueScaling& scaling);

}  // namespace korvane

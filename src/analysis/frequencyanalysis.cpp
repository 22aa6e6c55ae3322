#include "analysis/frequencyanalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "analysis/formattext.h"
#include "analysis/spanstatistics.h"
#include "datasource/framereader.h"

namespace korvane {

namespace {

// Reads n frames of channel from frame first, handing each block's I and Q values to add,
// then addZero for each frame the data does not hold; false when the data could not be
// read at all.
template <class Add, class AddZero>
bool ReadChannelFrames(FrameReader& reader, std::int32_t channel, std::int64_t first,
                       std::uint32_t n, Add add, AddZero addZero) {
    const ReadColumn column{channel, false};
    const ReadResult read = reader.ReadFrames(first, n, {&column, 1}, [&](const FrameBlock& block) {
        add(block.I(0), block.Q(0));
        return true;
    });
    for (std::int64_t k = read.frames; k < n; ++k) {
        addZero();
    }
    return read.status != JobStatus::Failed;
}

}  // namespace

bool ReadComplexFrame(AdcStats& analyser, FrameReader& reader, std::int32_t channel,
                      std::int64_t first, std::uint32_t n) {
    return ReadChannelFrames(
        reader, channel, first, n,
        [&](std::span<const double> i, std::span<const double> q) {
            for (std::size_t k = 0; k < i.size(); ++k) {
                analyser.AddComplexSample(i[k], q.empty() ? 0.0 : q[k]);
            }
        },
        [&] { analyser.AddComplexSample(0.0, 0.0); });
}

bool ReadRealFrame(AdcStats& analyser, FrameReader& reader, std::int32_t channel,
                   std::int64_t first, std::uint32_t n) {
    return ReadChannelFrames(
        reader, channel, first, n,
        [&](std::span<const double> i, std::span<const double>) { analyser.AddRealSamples(i); },
        [&] { analyser.AddRealSample(0.0); });
}

int FrequencyOptions::Order() const {
    return std::clamp(pointsIndex, kMinPointsIndex, kMaxPointsIndex) + kPointsIndexToOrder;
}

bool ChannelEnabled(std::uint64_t graphEnable, int channel) {
    if (channel < 0) {
        return false;
    }
    return channel >= 64 || ((graphEnable >> channel) & 1u) != 0;
}

int LimitPointsIndex(int pointsIndex, std::int64_t dataLength) {
    // floor(log2 L) is the position of the highest set bit; no frames count as one.
    const int log2Length =
        dataLength > 0 ? std::bit_width(static_cast<std::uint64_t>(dataLength)) - 1 : 0;
    const int largest = std::max(0, log2Length - 6);
    return std::clamp(std::min(pointsIndex, largest), kMinPointsIndex, kMaxPointsIndex);
}

double LimitOffset(double offset, std::int64_t dataLength, std::uint32_t points) {
    if (static_cast<double>(dataLength) - offset < static_cast<double>(points)) {
        return static_cast<double>(std::max<std::int64_t>(dataLength - points, 0));
    }
    return offset;
}

int FramesInData(std::int64_t dataLength, double offset, std::uint32_t points) {
    const double room = static_cast<double>(dataLength) - std::max(offset, 0.0) - points;
    const double half = points / 2.0;
    if (!(room > 0.0) || half < 1.0) {
        return 1;
    }
    return static_cast<int>(std::min(std::floor(room / half) + 1.0, 2147483647.0));
}

std::vector<std::string> LimitToData(FrequencyOptions& options, std::int64_t dataLength) {
    options.pointsIndex = LimitPointsIndex(options.pointsIndex, dataLength);
    options.offset = LimitOffset(options.offset, dataLength, options.Points());
    // A frame beyond the data would be averaged in as zeros.
    options.average =
        std::clamp(options.average, 1, FramesInData(dataLength, options.offset, options.Points()));
    // A band beyond the spectrum measures nothing: such a pair is found automatically,
    // as if never placed, and the person is told.
    static constexpr const char* kKeys[4] = {"FFT Left Extent", "FFT Right Extent",
                                             "FFT Left Extent1", "FFT Right Extent1"};
    std::vector<std::string> messages;
    for (std::size_t pair = 0; pair < options.extents.size(); pair += 2) {
        bool beyond = false;
        for (std::size_t k = pair; k < pair + 2; ++k) {
            if (options.extents[k] > 1.0) {
                messages.push_back(std::string(kKeys[k]) + "=" +
                                   FormatText("%g", options.extents[k]) +
                                   " lies beyond the Nyquist frequency: the band is found "
                                   "automatically");
                beyond = true;
            }
        }
        if (beyond) {
            options.extents[pair] = 0.0;
            options.extents[pair + 1] = 0.0;
        }
    }
    return messages;
}

std::uint32_t ExtentBin(double fraction, std::uint32_t half) {
    // Also 0 for NaN. Beyond the Nyquist value there are no bins: the analysis would
    // measure nothing at all.
    if (!(fraction > 0.0)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(fraction, 1.0) * static_cast<double>(half));
}

void ConfigureFrequencyAnalyser(AdcStats& analyser, const FrequencyOptions& options) {
    analyser.SetOrder(options.Order());
    analyser.SetAlpha(static_cast<float>(options.alpha));
    analyser.SetWindow(options.window);
    analyser.SetBits(options.bits);
    // Harmonics alias back into the half spectrum: more of them than it has bins find
    // nothing new, and each would cost a mark on the page.
    analyser.SetHarmonics(std::min<std::int64_t>(options.harmonics, options.Points() / 2));
    analyser.SetBinsPerHarmonic(options.binsPerHarmonic);
    analyser.SetIntermodulationMode(options.intermodulation);
    analyser.SetPowerSpectrum(options.powerSpectrum);
    analyser.SetKeepDc(options.keepDc);
    analyser.SetScale(options.scaling.scaleFactor);
    analyser.SetOffset(0.0);
}

bool AnalyseFrequencyChannel(AdcStats& analyser, FrameReader& reader, int channel,
                             const FrequencyOptions& options) {
    const std::int64_t offset = FirstFrame(options.offset);

    analyser.Reset();  // configures, so N and half are known
    const std::uint32_t n = analyser.Points();
    const std::int64_t half = analyser.Half();
    bool read = ReadComplexFrame(analyser, reader, channel, offset, n);

    // Each frame is summed as it is transformed; the transform inside Process, with
    // averaging off again, turns the sum into the mean magnitude. Only frames that lie in
    // this channel's data are averaged.
    const int frames =
        std::clamp(options.average, 1,
                   FramesInData(reader.ChannelFrames(channel), static_cast<double>(offset), n));
    analyser.SetAveraging(true);
    for (int k = 0; k < frames; ++k) {
        if (k > 0) {
            analyser.Reset();
            read = ReadComplexFrame(analyser, reader, channel, offset + k * half, n) && read;
        }
        analyser.Accumulate();
    }
    analyser.SetAveraging(false);

    const int extents = options.intermodulation ? 4 : 2;
    for (int k = 0; k < extents; ++k) {
        analyser.SetExtent(k, ExtentBin(options.extents[static_cast<std::size_t>(k)],
                                        static_cast<std::uint32_t>(half)));
    }
    analyser.Process();
    return read;
}

std::optional<AdcFigures> RefreshFrequencyChannels(AdcStats& analyser, FrameReader& reader,
                                                   const FrequencyOptions& options,
                                                   int currentChannel,
                                                   const FrequencyChannelVisitor& visit) {
    ConfigureFrequencyAnalyser(analyser, options);
    std::optional<AdcFigures> current;
    const std::int32_t channels = reader.Layout().channels;
    for (int c = 0; c < channels; ++c) {
        if (!ChannelEnabled(options.graphEnable, c)) {
            continue;
        }
        if (!AnalyseFrequencyChannel(analyser, reader, c, options)) {
            continue;  // nothing could be read: the channel draws nothing
        }
        if (visit) {
            visit(c, analyser);
        }
        if (c == currentChannel) {
            current = analyser.Figures();
        }
    }
    return current;
}

QualityTableTexts QualityTableHeader(bool intermodulation) {
    return {"Max S/N (dBFS)", "S/N (dBc)",  "SINAD (dBc)",
            "ENOB (bits)",    "SFDR (dBc)", std::string(intermodulation ? "IM" : "THD") + " (%/dB)",
            "Noise (dBFS)"};
}

double NoiseDbfs(double noisePerBin, int bits, const ValueScaling& scaling) {
    const double fullScale = scaling.Scaled() ? scaling.inputSpan / 2.0 : std::ldexp(1.0, bits - 1);
    const double v = noisePerBin / fullScale;
    return v > 0.0 ? 20.0 * std::log10(v) : 0.0;
}

QualityTableTexts QualityTableRow(const AdcFigures& figures, int bits,
                                  const ValueScaling& scaling) {
    return {FormatText("%5.1f", figures.idealSnr),
            FormatText("%5.1f", figures.snr),
            FormatText("%5.1f", figures.sinad),
            FormatText("%5.1f", figures.enob),
            FormatText("%5.1f", figures.sfdr),
            FormatText("%1.6f (%.1fdB)", figures.thdPercent, figures.thdDb),
            FormatText("%.1fdB", NoiseDbfs(figures.noisePerBin, bits, scaling))};
}

}  // namespace korvane

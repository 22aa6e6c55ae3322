#pragma once
// A small recording on disk for the page computations: 16-bit little-endian words,
// channels interleaved (I then Q for complex data), opened as a FileDataSet.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "support/tempfolder.h"

namespace korvane::testing {

// values[c] holds channel c's words (2 per frame for complex data).
struct Recording {
    std::vector<std::vector<int>> values;
    bool complex = false;
    int bits = 16;
    PolarityType polarity = PolarityType::Signed;
};

inline std::unique_ptr<FileDataSet> OpenRecording(const test::TempFolder& folder,
                                                  const Recording& recording) {
    std::string bytes;
    const std::size_t words = recording.values.front().size();
    for (std::size_t i = 0; i < words; i += recording.complex ? 2 : 1) {
        for (const std::vector<int>& channel : recording.values) {
            for (std::size_t k = 0; k < (recording.complex ? 2u : 1u); ++k) {
                const int w = channel[i + k];
                bytes += static_cast<char>(w & 0xFF);
                bytes += static_cast<char>((w >> 8) & 0xFF);
            }
        }
    }
    auto data = std::make_unique<FileDataSet>();
    data->SetChannels(static_cast<std::int32_t>(recording.values.size()));
    data->SetBits(recording.bits);
    data->SetPolarity(recording.polarity);
    data->SetComplex(recording.complex);
    data->SetFileName(folder.Write("recording.bin", bytes));
    data->SetEnabled(true);
    return data;
}

// Whole counts of a cosine of `cycles` cycles per `period` frames, plus a second
// component at twice the frequency (a harmonic) when harmonicAmplitude is not 0.
inline std::vector<int> Tone(std::size_t frames, double cycles, std::size_t period,
                             double amplitude, double harmonicAmplitude = 0.0, double phase = 0.0) {
    std::vector<int> words(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double angle = 2.0 * std::numbers::pi * cycles * double(i) / double(period) + phase;
        words[i] = static_cast<int>(
            std::lround(amplitude * std::cos(angle) + harmonicAmplitude * std::cos(2.0 * angle)));
    }
    return words;
}

}  // namespace korvane::testing

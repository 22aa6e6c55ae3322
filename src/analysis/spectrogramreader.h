#pragma once
// Reads the frames of a spectrogram from a recording and turns them into rows of power:
// consecutive frames from one bulk read of the stretch they cover, frames far apart (the
// spread first picture, steps longer than a frame) each from a read of its own.

#include <cstdint>
#include <functional>
#include <stop_token>

#include "analysis/spectrogram.h"
#include "datasource/framereader.h"

namespace korvane {

// Frames first, first + stride, ... (count of them) of a channel's spectrogram whose
// frame j starts at sample origin + j * step.
struct SpectrogramFrames {
    std::int32_t channel = 0;
    std::int64_t origin = 0;
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int64_t stride = 1;
};

// Takes the power row (Bins() values relative to full scale) of frame j, in frame order.
using SpectrogramPowerSink = std::function<void(std::int64_t frame, const float* power)>;

// Reads and transforms the frames; progress in frames. Failed when the reader cannot
// deliver every sample the frames need (the caller keeps them within the channel's
// samples), or the settings are unusable.
ReadResult ReadSpectrogramPower(FrameReader& reader, const SpectrogramSettings& settings,
                                const SpectrogramFrames& frames, const SpectrogramPowerSink& sink,
                                std::stop_token stop = {}, const ProgressCallback& progress = {});

}  // namespace korvane

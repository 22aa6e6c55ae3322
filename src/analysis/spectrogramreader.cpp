/*
 * Drives a SpectrogramEngine over the requested frames. After validating the settings, frames and
 * channel, it sizes buffers for one batch and loops. Each pass checks for stop and reads the
 * contiguous stretch covering up to perRead frames through ReadFrames into re/im. It then confirms
 * every sample arrived and transforms each frame at offset k · distance. Each row goes to the sink
 * in frame order before progress is reported. The same buffers and power row are reused for every
 * batch.
 */
#include "analysis/spectrogramreader.h"

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

// Samples one bulk read covers at most: a few MiB of floats, large enough that a read's
// fixed cost vanishes.
constexpr std::int64_t kChunkSamples = std::int64_t{1} << 18;

}  // namespace

ReadResult ReadSpectrogramPower(FrameReader& reader, const SpectrogramSettings& settings,
                                const SpectrogramFrames& frames, const SpectrogramPowerSink& sink,
                                std::stop_token stop, const ProgressCallback& progress) {
    ReadResult result;
    SpectrogramEngine engine(settings);
    if (!engine.Valid() || frames.count < 0 || frames.stride < 1 || frames.first < 0 ||
        frames.channel < 0 || frames.channel >= reader.Layout().channels) {
        result.status = JobStatus::Failed;
        return result;
    }
    const std::int64_t points = settings.points;
    // Samples from one frame read to the next.
    const std::int64_t distance = settings.step * frames.stride;
    // Frames closer than two frame lengths share one read; farther ones are read alone,
    // so that a sparse pass reads only the frames it shows.
    const bool together = distance <= 2 * points;
    // For P 1024, step 512 and stride 1: (262144 − 1024) / 512 + 1 = 511 frames per read, with
    // span 510 · 512 + 1024 = 262144 samples. When frames lie farther apart than 2P, each read
    // covers a single frame of P samples.
    const std::int64_t perRead =
        together ? std::max<std::int64_t>(
                       1, (std::max(kChunkSamples, 4 * points) - points) / distance + 1)
                 : 1;
    const std::int64_t span = (perRead - 1) * distance + points;
    const bool complex = reader.Layout().complex;
    std::vector<double> re(static_cast<std::size_t>(span));
    std::vector<double> im(complex ? static_cast<std::size_t>(span) : 0);
    const std::size_t bins = engine.Bins();
    std::vector<float> power(bins);
    const ReadColumn column{frames.channel, false};

    for (std::int64_t done = 0; done < frames.count;) {
        if (stop.stop_requested()) {
            result.status = JobStatus::Cancelled;
            return result;
        }
        const std::int64_t n = std::min(perRead, frames.count - done);
        const std::int64_t firstFrame = frames.first + done * frames.stride;
        // origin shifts the whole frame grid; frame j starts at origin + j · step.
        const std::int64_t start = frames.origin + firstFrame * settings.step;
        const std::int64_t length = (n - 1) * distance + points;
        std::int64_t filled = 0;
        const ReadResult read = reader.ReadFrames(
            start, length, std::span<const ReadColumn>(&column, 1),
            [&](const FrameBlock& block) {
                // A read may deliver its samples in several blocks; each is placed at its offset
                // from start, and filled counts them.
                const auto at = static_cast<std::size_t>(block.First() - start);
                const std::span<const double> i = block.I(0);
                std::copy(i.begin(), i.end(), re.begin() + static_cast<std::ptrdiff_t>(at));
                if (complex) {
                    const std::span<const double> q = block.Q(0);
                    std::copy(q.begin(), q.end(), im.begin() + static_cast<std::ptrdiff_t>(at));
                }
                filled += block.Count();
                return true;
            },
            stop);
        if (read.status != JobStatus::Complete) {
            result.status = read.status;
            return result;
        }
        // A short read fails rather than transforming samples left in the buffers from an earlier
        // batch.
        if (filled != length) {
            result.status = JobStatus::Failed;
            return result;
        }
        for (std::int64_t k = 0; k < n; ++k) {
            const std::int64_t frame = firstFrame + k * frames.stride;
            if (complex) {
                engine.ComplexPower(re.data() + k * distance, im.data() + k * distance,
                                    power.data());
            } else {
                engine.RealPower(re.data() + k * distance, power.data());
            }
            // Each row lives in the same buffer that the next frame overwrites, so the sink must
            // copy anything it keeps.
            sink(frame, power.data());
        }
        done += n;
        result.frames += n;
        if (progress) {
            progress(done, frames.count);
        }
    }
    return result;
}

}  // namespace korvane

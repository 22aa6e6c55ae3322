#include "viewmodel/textstatistics.h"

#include <algorithm>
#include <limits>

#include "datasource/framereader.h"

namespace korvane {

TextStatisticsResult TextStatistics(FrameReader& reader, const TextStatisticsRequest& request,
                                    std::stop_token stop, const ProgressCallback& progress) {
    TextStatisticsResult result;
    ApplyTimeDomainFullScale(result.statistics, request.scaling, reader.Layout().bits);
    // Example: if the channel holds 100 frames, a first of 90 and a count of 50 read only 10
    // frames. A negative first starts at 0.
    const std::int64_t first = std::max<std::int64_t>(request.first, 0);
    const std::int64_t available =
        std::max<std::int64_t>(reader.ChannelFrames(request.channel) - first, 0);
    // The accumulator counts in 32 bits; a page never comes near that.
    const std::int64_t count =
        std::min<std::int64_t>({std::max<std::int64_t>(request.count, 0), available,
                                std::int64_t{std::numeric_limits<std::uint32_t>::max()}});
    const bool imaginary = request.imaginary && reader.Layout().complex;
    // Only one column is read, so each block's values are at index 0.
    const ReadColumn column{request.channel, false};
    const ReadResult read = reader.ReadFrames(
        first, count, {&column, 1},
        [&](const FrameBlock& block) {
            const auto values = imaginary ? block.Q(0) : block.I(0);
            result.statistics.AddRange(values.data(), values.size());
            return true;
        },
        stop, progress);
    result.status = read.status;
    return result;
}

}  // namespace korvane

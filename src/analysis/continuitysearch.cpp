#include "analysis/continuitysearch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "datasource/framereader.h"

namespace korvane {

namespace {

// The pair test the search runs per value, kept to one comparison in the common case:
// only a pair the quick test lets through is looked at closely.
template <ContinuityTest Test>
bool QuickHit(double threshold, double previous, double current) {
    if constexpr (Test == ContinuityTest::Discontinuity) {
        // NaN differences fall through to the full test as well.
        return !(std::fabs(current - previous) < threshold);
    } else {
        return current == previous;
    }
}

// Index within values of the first value that ends the search with its predecessor
// (previous for the first value), or values.size().
template <ContinuityTest Test>
std::size_t FirstHit(double threshold, double previous, std::span<const double> values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double current = values[k];
        if (QuickHit<Test>(threshold, previous, current) &&
            ContinuityHit(Test, threshold, previous, current)) {
            return k;
        }
        previous = current;
    }
    return values.size();
}

}  // namespace

bool ContinuityHit(ContinuityTest test, double threshold, double previous, double current) {
    if (test == ContinuityTest::Duplicate) {
        return current == previous && std::fabs(current) < threshold;
    }
    if (std::isnan(previous) || std::isnan(current)) {
        return std::isnan(previous) != std::isnan(current);
    }
    return std::fabs(current - previous) >= threshold;
}

ContinuitySearchResult FindNextContinuityBreak(FrameReader& reader,
                                               const ContinuitySearchRequest& request,
                                               std::stop_token stop,
                                               const ProgressCallback& progress) {
    ContinuitySearchResult result;
    const std::int64_t start = std::max<std::int64_t>(request.start, 0);
    const std::int64_t frames = reader.ChannelFrames(request.channel);
    // Where the search runs out: nothing past the channel's end is a sample.
    result.index = std::max(frames, start + 1);
    if (request.channel < 0 || request.channel >= reader.Layout().channels) {
        result.status = JobStatus::Failed;
        return result;
    }
    if (start + 1 >= frames) {
        return result;
    }
    const double threshold = std::fabs(request.threshold);
    const ReadColumn column{request.channel, false};
    double previous = 0.0;
    std::int64_t last = start;  // the last sample compared
    const auto firstHit = request.test == ContinuityTest::Discontinuity
                              ? &FirstHit<ContinuityTest::Discontinuity>
                              : &FirstHit<ContinuityTest::Duplicate>;
    const ReadResult read = reader.ReadFrames(
        start, frames - start, {&column, 1},
        [&](const FrameBlock& block) {
            std::span<const double> values = block.I(0);
            std::int64_t first = block.First();
            if (first == start) {
                // The first value is only the predecessor of the second.
                previous = values.front();
                values = values.subspan(1);
                ++first;
            }
            const std::size_t hit = firstHit(threshold, previous, values);
            if (hit < values.size()) {
                result.found = true;
                result.index = first + static_cast<std::int64_t>(hit);
                return false;
            }
            if (!values.empty()) {
                previous = values.back();
                last = first + static_cast<std::int64_t>(values.size()) - 1;
            }
            return true;
        },
        stop, progress);
    if (result.found) {
        return result;
    }
    result.status = read.status;
    if (read.status == JobStatus::Cancelled) {
        result.index = last;
    }
    return result;
}

}  // namespace korvane

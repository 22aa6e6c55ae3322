#include "analysis/spanstatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "datasource/dataset.h"

namespace korvane {

void ApplyTimeDomainFullScale(SampleStatistics& statistics, const ValueScaling& scaling, int bits) {
    if (scaling.Scaled()) {
        statistics.SetFullScale(scaling.inputSpan);
    } else {
        statistics.SetBits(bits);
    }
}

std::int64_t FirstFrame(double offset) {
    // Also false for NaN.
    if (!(offset > 0.0)) {
        return 0;
    }
    return offset >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                            : static_cast<std::int64_t>(offset);
}

SampleStatistics SpanStatistics(DataSet& data, double offset, double span,
                                const ValueScaling& scaling) {
    SampleStatistics statistics;
    ApplyTimeDomainFullScale(statistics, scaling, data.GetBits());
    const std::int64_t first = FirstFrame(offset);
    // The accumulator counts in 32 bits.
    const std::int64_t available = std::clamp<std::int64_t>(
        data.SampleCount() - first, 0, std::numeric_limits<std::uint32_t>::max());
    // "While the count is below the span": a span of 2.5 reads 3 values.
    const double wanted = span > 0.0 ? std::ceil(span) : 0.0;
    const std::int64_t count =
        wanted < static_cast<double>(available) ? static_cast<std::int64_t>(wanted) : available;
    const bool unsignedValues = data.GetPolarity() == PolarityType::Unsigned;
    data.Seek(first);
    for (std::int64_t i = 0; i < count; ++i) {
        statistics.Add(data.GetSample().I().GetDouble(unsignedValues));
    }
    return statistics;
}

}  // namespace korvane

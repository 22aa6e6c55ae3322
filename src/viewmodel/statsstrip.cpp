/*
 * Builds the two rows of the statistics strip. The header row takes its unit from the settings,
 * and the value row formats the figures of a SampleStatistics; both fill the same seven cells, the
 * last one empty.
 */
#include "viewmodel/statsstrip.h"

#include "analysis/samplestatistics.h"
#include "settings/globals.h"
#include "viewmodel/measuretext.h"
#include "viewmodel/numbertext.h"

namespace korvane {

StatsRow StatsHeaderTexts(const Globals& settings) {
    const std::string u =
        " (" + (ShowsEngineeringUnits(settings) ? settings.Units : std::string("Cnts")) + ")";
    return {"Min" + u, "Max" + u, "Delta" + u, "Mean" + u, "Std Dev" + u, "Range (dB)", ""};
}

StatsRow StatsValueTexts(const SampleStatistics& statistics) {
    // All five amplitude figures share one exponent format, and only the dB range uses fixed
    // point.
    const auto exponent = [](double value) { return FormatNumber(value, 'e', 7, true, 1); };
    return {exponent(statistics.Minimum()),
            exponent(statistics.Maximum()),
            exponent(statistics.Delta()),
            exponent(statistics.Mean()),
            exponent(statistics.StandardDeviation()),
            FormatNumber(statistics.RangeDb(), 'f', 1, true, 5),
            ""};
}

}  // namespace korvane

#pragma once
// The texts of the statistics strip under the pages: a header row naming the figures in
// the current units and a value row with the figures of the analysed channel.

#include <array>
#include <string>

namespace korvane {

class Globals;
class SampleStatistics;

constexpr int kStatsColumns = 7;
using StatsRow = std::array<std::string, kStatsColumns>;

// "Min", "Max", "Delta", "Mean", "Std Dev" each followed by " (units)", "Range (dB)" and an
// empty cell; units are the engineering units, or "Cnts".
StatsRow StatsHeaderTexts(const Globals& settings);
// Minimum, maximum, delta, mean and deviation as "%+1.7e", the range in dB as "%+5.1f",
// and an empty cell.
StatsRow StatsValueTexts(const SampleStatistics& statistics);

}  // namespace korvane

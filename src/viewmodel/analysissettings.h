#pragma once
// The analysis options as the settings hold them: one place that reads Globals for the
// Frequency and Summary pages and korvane-cli, so the computations themselves take plain
// structs and run without a viewer.

#include "analysis/frequencyanalysis.h"
#include "analysis/summaryanalysis.h"
#include "analysis/valuescaling.h"

namespace korvane {

class Globals;

ValueScaling ValueScalingFromSettings(const Globals& settings);
// Bits come from the open data set (16 without one); no limit to the data is applied
// (see LimitToData).
FrequencyOptions FrequencyOptionsFromSettings(const Globals& settings);
SummaryOptions SummaryOptionsFromSettings(const Globals& settings);

}  // namespace korvane

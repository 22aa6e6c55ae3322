#pragma once
// How the viewer turns sample counts into display units, as the settings give it: one
// place for the "is this recording scaled" rule that every statistic and figure follows.

#include <string>

namespace korvane {

class SampleStatistics;

struct ValueScaling {
    bool enableScaling = true;
    double inputSpan = 0.0;    // peak to peak, in units; 0 means unscaled
    double scaleFactor = 1.0;  // display units per count (what the data set multiplies by)
    std::string units = "mV";

    // Values are in units only when scaling is on and a span is known.
    bool Scaled() const { return enableScaling && inputSpan != 0.0; }
    // " (mV)" for scaled values, " (Cnts)" for counts: appended to captions.
    std::string UnitsSuffix() const {
        return " (" + (Scaled() ? units : std::string("Cnts")) + ")";
    }
};

// The time-domain full scale (statistics strip, summary grid): the input span when the
// values are scaled, else 2^bits of the data.
void ApplyTimeDomainFullScale(SampleStatistics& statistics, const ValueScaling& scaling, int bits);

}  // namespace korvane

#pragma once
// The texts of the Time page's hot-spot clicks: the default text of a manual annotation
// and the distance between two measure clicks on the amplitude and constellation charts.

#include <string>

namespace korvane {

class Globals;

// Whether values are shown in engineering units: scaling on and an input span given.
bool ShowsEngineeringUnits(const Globals& settings);
// "Units" in engineering units, else "Counts".
std::string ValueUnits(const Globals& settings);
// The X axis is in milliseconds: scaling on and a known sample rate.
bool TimeAxisInMilliseconds(const Globals& settings, double sampleRateKhz);

// " (x,y)" with six significant digits.
std::string DefaultAnnotationText(double x, double y);

// The distance between two clicks on the amplitude chart: with a millisecond axis
// "dx mS   1/dx KHz   dy units" (the frequency left out when dx is 0), else
// "dx tics   dy units"; six significant digits.
std::string TimeMeasureText(double dx, double dy, bool milliseconds, const std::string& units);
// The distance between two clicks on the constellation: "dI units, dQ units", three
// decimals.
std::string ConstellationMeasureText(double dI, double dQ, const std::string& units);

}  // namespace korvane

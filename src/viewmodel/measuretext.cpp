/*
 * Formats the Time page's measure and annotation texts, and decides from the settings which units
 * and which time axis they use. Numbers go through FormatNumber, so they keep a decimal point in
 * any locale.
 */
#include "viewmodel/measuretext.h"

#include "settings/globals.h"
#include "viewmodel/numbertext.h"

namespace korvane {

namespace {

std::string Significant(double value) {
    return FormatNumber(value, 'g', 6);
}

}  // namespace

bool ShowsEngineeringUnits(const Globals& settings) {
    // A span of 0 counts as no span given, so values stay in counts even with scaling on.
    return settings.EnableScaling && settings.InputSpan != 0;
}

std::string ValueUnits(const Globals& settings) {
    return ShowsEngineeringUnits(settings) ? settings.Units : std::string("Counts");
}

bool TimeAxisInMilliseconds(const Globals& settings, double sampleRateKhz) {
    // A rate of 0 or below is no rate (a description may hold any number).
    return settings.EnableScaling && sampleRateKhz > 0;
}

std::string DefaultAnnotationText(double x, double y) {
    return " (" + Significant(x) + "," + Significant(y) + ")";
}

std::string TimeMeasureText(double dx, double dy, bool milliseconds, const std::string& units) {
    const std::string rise = Significant(dy) + " " + units;
    if (!milliseconds) {
        return Significant(dx) + " tics   " + rise;
    }
    // dx in mS gives 1/dx in KHz, e.g. 0.5 mS shows 2 KHz; a zero dx would divide by zero, so the
    // frequency is dropped.
    if (dx != 0) {
        return Significant(dx) + " mS   " + Significant(1 / dx) + " KHz   " + rise;
    }
    return Significant(dx) + " mS   " + rise;
}

std::string ConstellationMeasureText(double dI, double dQ, const std::string& units) {
    return FormatNumber(dI, 'f', 3) + " " + units + ", " + FormatNumber(dQ, 'f', 3) + " " + units;
}

}  // namespace korvane

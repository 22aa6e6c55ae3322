/*
 * Copies the analysis fields of Globals into the plain option structs of the frequency and summary
 * analyses. Both builders share the same window conversion, bit depth lookup and value scaling
 * copy, so the two pages read those settings alike.
 */
#include "viewmodel/analysissettings.h"

#include "datasource/dataset.h"
#include "settings/globals.h"

namespace korvane {

namespace {

// With no data set open, 16 bits is assumed.
int DataBits(const Globals& settings) {
    const DataSet* data = settings.GetDataSet();
    return data != nullptr ? data->GetBits() : 16;
}

// The stored window number; one the engine does not know is kept, and the engine then
// transforms without a window.
FftWindow WindowOf(std::int32_t stored) {
    // Only the low eight bits of the stored number survive the cast, so a stored 258 reads as
    // window 2.
    return static_cast<FftWindow>(static_cast<std::uint8_t>(stored));
}

}  // namespace

ValueScaling ValueScalingFromSettings(const Globals& settings) {
    ValueScaling scaling;
    scaling.enableScaling = settings.EnableScaling;
    scaling.inputSpan = settings.InputSpan;
    scaling.scaleFactor = settings.ScaleFactor;
    scaling.units = settings.Units;
    return scaling;
}

FrequencyOptions FrequencyOptionsFromSettings(const Globals& settings) {
    FrequencyOptions options;
    options.pointsIndex = settings.FftGraph.Points;
    options.window = WindowOf(settings.FftGraph.Window);
    options.alpha = settings.FftGraph.Alpha;
    options.average = settings.FftAverage;
    options.bits = DataBits(settings);
    options.harmonics = settings.Harmonics;
    options.binsPerHarmonic = settings.BinsPerHarmonic;
    options.intermodulation = settings.ImMode;
    options.powerSpectrum = settings.PowerSpectrum;
    options.keepDc = settings.KeepDc;
    options.scaling = ValueScalingFromSettings(settings);
    // The frequency options take the whole extents array as stored.
    options.extents = settings.FftGraph.Extents;
    options.offset = settings.CurrentOffset;
    options.graphEnable = settings.GraphEnable;
    return options;
}

SummaryOptions SummaryOptionsFromSettings(const Globals& settings) {
    SummaryOptions options;
    options.pointsIndex = settings.FftGraph.Points;
    options.window = WindowOf(settings.FftGraph.Window);
    options.alpha = settings.FftGraph.Alpha;
    options.bits = DataBits(settings);
    options.scaling = ValueScalingFromSettings(settings);
    // Only the first two extents reach the summary options; any further entries of
    // FftGraph.Extents are left out.
    options.extents = {settings.FftGraph.Extents[0], settings.FftGraph.Extents[1]};
    options.offset = settings.CurrentOffset;
    options.span = settings.DataSpan;
    return options;
}

}  // namespace korvane

/*
 * Turns settings and a time-plot request into chart layouts for the Time page. The amplitude
 * layout stacks a value axis over an optional second axis for bit traces or phases. The
 * constellation layout puts Q against I. Both take their legend from ChannelLegend and their
 * colours from PlotLineColor.
 */
#include "viewmodel/timechartlayout.h"

#include <algorithm>

#include "settings/globals.h"
#include "viewmodel/measuretext.h"
#include "viewmodel/timetrace.h"

namespace korvane {

namespace {

std::vector<ChartLegendEntry> ChannelLegend(const Globals& settings,
                                            const TimePlotRequest& request) {
    std::vector<ChartLegendEntry> legend;
    // Only enabled channels get a legend entry. Each subset is the channel index, labelled "Ch n".
    for (int c = 0; c < request.channels; ++c) {
        if (request.ChannelEnabled(c)) {
            legend.push_back({c, "Ch " + std::to_string(c), PlotLineColor(settings, c)});
        }
    }
    return legend;
}

}  // namespace

std::uint32_t PlotLineColor(const Globals& settings, int index) {
    // An index outside the LineColor table, negative included, gives 0.
    if (index < 0 || index >= static_cast<int>(settings.LineColor.size())) {
        return 0;
    }
    return settings.LineColor[static_cast<std::size_t>(index)];
}

int ConstellationPointCode(int symbol) {
    static constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 72, 73};
    // Symbols below 0 take the first entry and symbols above 13 take the last.
    return kCodes[std::clamp(symbol, 0, 13)];
}

TimeChartLayout MakeAmplitudeLayout(const Globals& settings, const TimePlotRequest& request,
                                    int multiAxesPosition, double sampleRateKhz) {
    const GraphParms& parms = settings.TimeGraph;
    const int channels = request.channels;
    TimeChartLayout layout;
    layout.subsets = request.AmplitudeSubsets();

    ChartAxisLayout amplitude;
    amplitude.subsets = channels;
    amplitude.logarithmic = parms.YAxisScale == 1;
    // A scaling mode of 1 fixes the value axis to the manual lower and upper limits. Otherwise the
    // limits stay free.
    if (parms.YAxisScaling == 1) {
        amplitude.fixedLimits = true;
        amplitude.min = parms.LowerLimit;
        amplitude.max = parms.UpperLimit;
    }
    amplitude.label = ValueUnits(settings);
    layout.axes.push_back(amplitude);

    // Bit view and complex data each add a second axis. The splitter is clamped first, so a
    // position of 130 gives axis 0 95% and the second axis 5%.
    if (request.bitView || request.complex) {
        const double share = std::clamp(multiAxesPosition, 5, 95) / 100.0;
        layout.axes[0].proportion = share;
        ChartAxisLayout second;
        second.proportion = 1 - share;
        if (request.bitView) {
            second.subsets = request.bits;
            second.label = "Ch " + std::to_string(request.bitViewChannel) + " Bits";
        } else {
            second.subsets = channels;
            second.fixedLimits = true;
            second.min = -180;
            second.max = 180;
            second.label = "Phase (deg)";
        }
        layout.axes.push_back(second);
        layout.separators = true;
    }

    layout.legend = ChannelLegend(settings, request);
    // Each phase subset, channels + c, takes its channel's colour but gets no legend label.
    if (request.complex) {
        for (const ChartLegendEntry& entry : layout.legend) {
            layout.styledOnly.push_back({channels + entry.subset, "", entry.color});
        }
    }
    if (request.bitView) {
        // Bit b plots as subset channels + b and takes LineColor at that index.
        for (int b = 0; b < request.bits; ++b) {
            layout.legend.push_back(
                {channels + b, "Bit " + std::to_string(b), PlotLineColor(settings, channels + b)});
        }
    }

    layout.xLogarithmic = parms.XAxisScale == 1;
    const bool milliseconds = TimeAxisInMilliseconds(settings, sampleRateKhz);
    // A custom title replaces the default title, but the X label still follows the millisecond
    // choice.
    layout.title = std::string("Amplitude") + (milliseconds ? " vs. Time" : " vs. Sample #");
    layout.xLabel = milliseconds ? "mS" : "Sample #";
    if (!settings.TimeTitle.empty()) {
        layout.title = settings.TimeTitle;
    }
    layout.subtitle = settings.TimeSubtitle;
    layout.hotSpots = parms.CursorMode == 1;
    return layout;
}

TimeChartLayout MakeConstellationLayout(const Globals& settings, const TimePlotRequest& request) {
    const GraphParms& parms = settings.TimeGraph;
    TimeChartLayout layout;
    layout.subsets = request.channels;
    ChartAxisLayout axis;
    axis.subsets = request.channels;
    const std::string units = ValueUnits(settings);
    axis.label = "Q (" + units + ")";
    if (parms.YAxisScaling == 1) {
        axis.fixedLimits = true;
        axis.min = parms.LowerLimit;
        axis.max = parms.UpperLimit;
        layout.xFixedLimits = true;
        layout.xMin = parms.LowerLimit;
        layout.xMax = parms.UpperLimit;
    }
    layout.axes.push_back(axis);
    layout.legend = ChannelLegend(settings, request);
    layout.xLabel = "I (" + units + ")";
    layout.title = settings.ConstellationTitle.empty() ? "Q vs I" : settings.ConstellationTitle;
    layout.subtitle = settings.ConstellationSubtitle;
    layout.hotSpots = parms.CursorMode == 1;
    layout.pointCode = ConstellationPointCode(settings.ConstellationSymbol);
    return layout;
}

}  // namespace korvane

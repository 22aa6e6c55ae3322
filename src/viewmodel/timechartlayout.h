#pragma once
// How the two Time charts are laid out for the current settings: subsets per stacked Y
// axis, legend entries and their colours, axis scales and limits, titles and labels. The
// page applies this to its charts after the data pass.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class Globals;
struct TimePlotRequest;

struct ChartLegendEntry {
    int subset = 0;
    std::string label;  // empty for a subset styled but kept out of the legend
    std::uint32_t color = 0;
};

struct ChartAxisLayout {
    int subsets = 0;
    double proportion = 1;
    bool logarithmic = false;
    bool fixedLimits = false;
    double min = 0;
    double max = 0;
    std::string label;
};

struct TimeChartLayout {
    int subsets = 0;
    std::vector<ChartAxisLayout> axes;  // stacked top to bottom
    bool separators = false;
    // In legend slot order; styled-only subsets (the phases) follow with empty labels.
    std::vector<ChartLegendEntry> legend;
    std::vector<ChartLegendEntry> styledOnly;
    bool xLogarithmic = false;
    bool xFixedLimits = false;  // the constellation's manual limits; the amplitude X is
    double xMin = 0;            // always the data window, set by the page
    double xMax = 0;
    std::string title;
    std::string subtitle;
    std::string xLabel;
    bool hotSpots = false;  // measure mode: clicks raise hot spots
    int pointCode = 0;      // the constellation's point type
};

// The plot line colour of a subset: "LineColor" n for n up to 31, black beyond.
std::uint32_t PlotLineColor(const Globals& settings, int index);
// The chart point code of a "ConstellationSymbol" index (clamped to the 14 symbols).
int ConstellationPointCode(int symbol);

// multiAxesPosition: the splitter between the two Y axes, 5 .. 95 (percent for axis 0).
TimeChartLayout MakeAmplitudeLayout(const Globals& settings, const TimePlotRequest& request,
                                    int multiAxesPosition, double sampleRateKhz);
TimeChartLayout MakeConstellationLayout(const Globals& settings, const TimePlotRequest& request);

}  // namespace korvane

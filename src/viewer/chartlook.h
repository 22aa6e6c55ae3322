#pragma once
// Applies a chart layout computed by the view model to a chart: subsets, legend, colours
// and texts, then the stacked Y axes with their scales and limits. The Time and Frequency
// pages lay their charts out through these, so the charts of both look alike.

namespace korvane {

class Globals;
class PESGraph;
struct TimeChartLayout;

// Subsets (points each), titles, X label, legend and subset styles, the cursor mode and
// the colours and null values of the settings.
void ApplyChartLook(PESGraph& chart, const TimeChartLayout& layout, const Globals& settings,
                    int points);
// The Y axes of the layout (subsets, proportions, scale, manual limits, label) and the X
// scale; the working axis is 0 afterwards.
void ApplyChartAxes(PESGraph& chart, const TimeChartLayout& layout);

}  // namespace korvane

/*
 * Copies a TimeChartLayout and the colour settings onto a PESGraph. ApplyChartLook sets the subset
 * and point counts, the texts, the legend slots and each subset's style, then the cursor mode,
 * colours and null values. ApplyChartAxes spreads the subsets over up to two stacked Y axes and
 * sets each axis's scale, limits and label through the chart's working axis, which it leaves at 0.
 * Every colour passes through ResolveColorValue, so system colour codes reach the chart as plain
 * RGB values.
 */
#include "viewer/chartlook.h"

#include <string>

#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/colorvalue.h"
#include "viewmodel/timechartlayout.h"

namespace korvane {

namespace {

// Layout texts are std::string; the chart takes QString.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void ApplyChartLook(PESGraph& chart, const TimeChartLayout& layout, const Globals& settings,
                    int points) {
    chart.SetSubsets(layout.subsets);
    chart.SetPoints(points);
    chart.SetMainTitle(Text(layout.title));
    chart.SetSubTitle(Text(layout.subtitle));
    chart.SetXAxisLabel(Text(layout.xLabel));

    // The legend lists the given entries in order; styled-only subsets share colours.
    chart.SetSubsetsToLegend(0, -1);
    // slot counts the legend positions filled: with three entries slots 0 to 2 are used, and slot
    // 3 is set to -1 after the loop.
    int slot = 0;
    for (const ChartLegendEntry& entry : layout.legend) {
        chart.SetSubsetsToLegend(slot++, entry.subset);
        chart.SetSubsetLineTypes(entry.subset, PESGraph::kLineThinSolid);
        chart.SetSubsetLabels(entry.subset, Text(entry.label));
        chart.SetSubsetColors(entry.subset, ResolveColorValue(entry.color));
        chart.SetSubsetPointTypes(entry.subset, layout.pointCode);
    }
    // The slot after the last entry gets -1, as slot 0 did before the loop; with no entries this
    // writes slot 0 again.
    chart.SetSubsetsToLegend(slot, -1);
    // These subsets get a line type and colour but no legend slot, label or point type.
    for (const ChartLegendEntry& entry : layout.styledOnly) {
        chart.SetSubsetLineTypes(entry.subset, PESGraph::kLineThinSolid);
        chart.SetSubsetColors(entry.subset, ResolveColorValue(entry.color));
    }

    // Hot spots and the hot-spot cursor go together; without hot spots the cursor mode is none.
    chart.SetAllowGraphHotSpots(layout.hotSpots);
    chart.SetCursorMode(layout.hotSpots ? PESGraph::kCursorHotSpot : PESGraph::kCursorNone);
    chart.SetGraphForeColor(ResolveColorValue(settings.GraphForeColor));
    chart.SetGraphBackColor(ResolveColorValue(settings.GraphBackColor));
    chart.SetTextColor(ResolveColorValue(settings.GraphTextColor));
    chart.SetXAxisColor(ResolveColorValue(settings.GraphXAxisColor));
    chart.SetYAxisColor(ResolveColorValue(settings.GraphYAxisColor));
    chart.SetShadowColor(ResolveColorValue(settings.GraphShadowColor));
    chart.SetDeskColor(ResolveColorValue(settings.GraphDeskColor));
    chart.SetDeskGradient(false);
    // X and Y share the settings' single null value.
    chart.SetNullDataValueX(settings.NullDataValue);
    chart.SetNullDataValueY(settings.NullDataValue);
    chart.SetFontSizeLegendCntl(0.5);
    chart.SetGridBandAlpha(5);
}

void ApplyChartAxes(PESGraph& chart, const TimeChartLayout& layout) {
    const int axes = static_cast<int>(layout.axes.size());
    // Both multi-axis subset counts are written even when the layout has fewer axes, so a missing
    // axis gets 0 subsets; only the first two layout axes get a count here.
    for (int a = 0; a < 2; ++a) {
        chart.SetMultiAxesSubsets(a,
                                  a < axes ? layout.axes[static_cast<std::size_t>(a)].subsets : 0);
    }
    chart.SetMultiAxesSeparators(layout.separators);
    // Every per-axis call below acts on the working axis, so SetWorkingAxis must come before them.
    for (int a = 0; a < axes; ++a) {
        const ChartAxisLayout& axis = layout.axes[static_cast<std::size_t>(a)];
        // A single axis takes the full height (1.0), whatever its proportion says.
        chart.SetMultiAxesProportions(a, axes > 1 ? axis.proportion : 1.0);
        chart.SetWorkingAxis(a);
        chart.SetYAxisScaleControl(axis.logarithmic ? PESGraph::kScaleLog : PESGraph::kScaleLinear);
        chart.SetManualScaleControlY(axis.fixedLimits ? PESGraph::kManualMinMax
                                                      : PESGraph::kManualNone);
        // Limits are written only for fixed axes; otherwise only the manual control is switched
        // off.
        if (axis.fixedLimits) {
            chart.SetManualMinY(axis.min);
            chart.SetManualMaxY(axis.max);
        }
        chart.SetYAxisLabel(Text(axis.label));
    }
    chart.SetWorkingAxis(0);
    chart.SetXAxisScaleControl(layout.xLogarithmic ? PESGraph::kScaleLog : PESGraph::kScaleLinear);
}

}  // namespace korvane

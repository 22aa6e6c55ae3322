/*
 * Fills two annotation tables on a chart for printing: the statistics strip's header and value
 * rows above the graph, and the comment lines below it. Both tables share one style taken from the
 * chart's own colours and text size. Each function ends with table 0 as the working table, so
 * later table calls go there.
 */
#include "viewer/printtables.h"

#include <algorithm>

#include "viewer/chart/pesgraph.h"
#include "viewer/statsgrid.h"

namespace korvane {

namespace {

constexpr int kStatisticsTable = 0;
constexpr int kCommentsTable = 1;
// Above the graph, below it, and the axis the tables are measured against.
constexpr int kAboveGraph = 4;
constexpr int kBelowGraph = 15;
constexpr int kAxisLocation = 3;
constexpr int kEveryCellFramed = 2;

void StyleTable(PESGraph& chart) {
    chart.SetTableHeaderColumn(false);
    chart.SetTableBorder(kEveryCellFramed);
    // The tables take the chart's background and text colours, so they match the chart.
    chart.SetTableBackColor(chart.GraphBackColor());
    chart.SetTableTextColor(chart.TextColor());
    chart.SetTableTextSize(chart.GraphAnnotationTextSize());
    chart.SetTableAxisLocation(kAxisLocation);
}

}  // namespace

void PutPrintTables(PESGraph& chart, const StatsGrid& strip, int columns,
                    const QStringList& comments) {
    chart.SetWorkingTable(kStatisticsTable);
    chart.SetTableRows(2);
    chart.SetTableColumns(columns);
    chart.SetTableHeaderRows(1);
    chart.SetTableLocation(kAboveGraph);
    StyleTable(chart);
    for (int column = 0; column < columns; ++column) {
        const QString header = strip.Cell(column, 0);
        const QString value = strip.Cell(column, 1);
        // A column fits its wider cell: header "Mean" (4) with value "12.345" (6) gives width 6.
        chart.SetTableColumnWidth(column, static_cast<int>(std::max(header.size(), value.size())));
        chart.SetTableText(0, column, header);
        chart.SetTableText(1, column, value);
    }
    chart.SetShowTableAnnotation(true);

    chart.SetWorkingTable(kCommentsTable);
    // One row per comment, in a single column with no header.
    chart.SetTableRows(static_cast<int>(comments.size()));
    chart.SetTableColumns(1);
    chart.SetTableHeaderRows(0);
    chart.SetTableLocation(kBelowGraph);
    StyleTable(chart);
    // The widest line sets the column, so no comment is cut.
    qsizetype width = 0;
    for (int row = 0; row < comments.size(); ++row) {
        chart.SetTableText(row, 0, comments[row]);
        width = std::max(width, comments[row].size());
    }
    chart.SetTableColumnWidth(0, static_cast<int>(width));
    // With no comments, the lower table is filled but hidden.
    chart.SetShowTableAnnotation(!comments.isEmpty());
    chart.SetWorkingTable(kStatisticsTable);
}

void HidePrintTables(PESGraph& chart) {
    // Hides both tables, then restores table 0 as the working table.
    for (const int table : {kStatisticsTable, kCommentsTable}) {
        chart.SetWorkingTable(table);
        chart.SetShowTableAnnotation(false);
    }
    chart.SetWorkingTable(kStatisticsTable);
}

}  // namespace korvane

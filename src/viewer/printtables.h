#pragma once
// The tables a printed chart carries: the statistics strip's header and values above the
// graph (table 0) and the print comments, one per row, below it (table 1).

#include <QStringList>

namespace korvane {

class PESGraph;
class StatsGrid;

// Fills both tables of chart from the strip's first `columns` cells and the comment
// lines, in the chart's colours, and shows them (the comments only when there are any).
void PutPrintTables(PESGraph& chart, const StatsGrid& strip, int columns,
                    const QStringList& comments);
// Takes both tables off the chart.
void HidePrintTables(PESGraph& chart);

}  // namespace korvane

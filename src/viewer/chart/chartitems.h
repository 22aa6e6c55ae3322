#pragma once
// Plain descriptions of what a chart carries besides its traces: annotations, table
// annotations and axis ranges. They are what the pages write and what tests read back.

#include <QString>

#include <cstdint>
#include <vector>

namespace korvane {

// A colour as the settings store it: 0x00BBGGRR.
using ChartColor = std::uint32_t;

// A note placed at a data point of one Y axis.
struct GraphAnnotation {
    double x = 0.0;
    double y = 0.0;
    int axis = 0;
    int type = 0;
    ChartColor color = 0;
    QString text;
};

// A vertical line across every Y axis at one X value, with a caption at its top.
struct VertLineAnnotation {
    double x = 0.0;
    int type = 0;
    ChartColor color = 0;
    QString text;
};

// A small grid of texts drawn on the chart, used to put statistics and comments on
// printed charts. Location codes 0 to 7 place it above the graph, 8 and above below it.
struct ChartTable {
    int rows = 0;
    int columns = 0;
    int headerRows = 0;
    bool headerColumn = false;
    std::vector<int> columnWidths;  // in characters; 0 fits the column to its texts
    std::vector<QString> cells;     // row-major, rows x columns
    int location = 0;
    int border = 0;  // 0 none, 1 outer frame, 2 and above every cell framed
    ChartColor backColor = 0x00FFFFFF;
    ChartColor textColor = 0x00000000;
    int textSize = 100;  // percent of the chart's normal text size
    int axisLocation = 0;
    bool shown = false;

    QString Text(int row, int column) const;
};

struct ChartRange {
    double min = 0.0;
    double max = 1.0;
};

}  // namespace korvane

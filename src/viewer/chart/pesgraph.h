#pragma once
// The chart widget behind every graph of the viewer. Pages hand over traces as
// subset-major X and Y arrays, describe axes, texts, colours and annotations, then ask
// for a rebuild; the widget draws only what the pixels can show and keeps the data as
// handed over for annotations, hot spots and read-back.

#include "viewer/chart/chartitems.h"
#include "viewer/chart/tracedecimation.h"

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPMarginGroup;
class QMouseEvent;
class QPrinter;

namespace korvane {

class PESGraph : public QWidget {
    Q_OBJECT

public:
    // Axis scale control.
    static constexpr int kScaleLinear = 1;
    static constexpr int kScaleLog = 2;
    // Manual scale control: which limits are fixed; the others follow the data.
    static constexpr int kManualNone = 0;
    static constexpr int kManualMin = 1;
    static constexpr int kManualMax = 2;
    static constexpr int kManualMinMax = 3;
    // Cursor modes: plain, or clicks on the graph raise hot-spot events.
    static constexpr int kCursorNone = 0;
    static constexpr int kCursorHotSpot = 5;
    // Actions.
    static constexpr int kActionRebuild = 0;
    static constexpr int kActionPrint = 8;
    // Graph annotation types: a measure marker, a text note.
    static constexpr int kAnnotationMeasure = 25;
    static constexpr int kAnnotationText = 37;
    // Line types (subsets and vertical line annotations).
    static constexpr int kLineThinSolid = 0;
    static constexpr int kLineDash = 1;
    static constexpr int kLineDot = 2;
    static constexpr int kLineDashDot = 3;
    static constexpr int kLineDashDotDot = 4;
    static constexpr int kLineMediumSolid = 5;
    static constexpr int kLineThickSolid = 6;
    // Point types: plus, cross, dot, solid dot, square, solid square, diamond, solid
    // diamond, up triangle, solid up triangle, down triangle, solid down triangle, dash,
    // pixel.
    static constexpr int kPointPlus = 0;
    static constexpr int kPointCross = 1;
    static constexpr int kPointDot = 2;
    static constexpr int kPointDotSolid = 3;
    static constexpr int kPointSquare = 4;
    static constexpr int kPointSquareSolid = 5;
    static constexpr int kPointDiamond = 6;
    static constexpr int kPointDiamondSolid = 7;
    static constexpr int kPointUpTriangle = 8;
    static constexpr int kPointUpTriangleSolid = 9;
    static constexpr int kPointDownTriangle = 10;
    static constexpr int kPointDownTriangleSolid = 11;
    static constexpr int kPointDash = 72;
    static constexpr int kPointPixel = 73;

    enum class PlottingMethod { Line, Point, PointsPlusLine };
    enum class ZoomStyle { None, Horizontal, Vertical, Both };

    explicit PESGraph(QWidget* parent = nullptr);
    ~PESGraph() override;

    // Layout. Changing the subsets or points resizes the data; every point is then NaN
    // (not drawn) until new data is handed over.
    void SetSubsets(int count);
    int Subsets() const { return m_subsets; }
    void SetPoints(int count);
    int Points() const { return m_points; }
    // Stacked Y axes: axis 0 holds the first `count` subsets, axis 1 the next, and so on;
    // the axes in use are those up to the last one given a count above 0, and subsets
    // beyond the counts go onto the last axis.
    void SetMultiAxesSubsets(int axis, int count);
    int MultiAxesSubsets(int axis) const;
    // Height share of an axis (0..1); axes without one share what is left.
    void SetMultiAxesProportions(int axis, double fraction);
    double MultiAxesProportion(int axis) const;
    void SetMultiAxesSeparators(bool on);
    bool MultiAxesSeparators() const { return m_separators; }
    // Y-axis settings (label, scale, manual limits) apply to the working axis.
    void SetWorkingAxis(int axis);
    int WorkingAxis() const { return m_workingAxis; }
    int AxisCount() const;
    int AxisOfSubset(int subset) const;

    // Data: Subsets() x Points() values, subset-major, copied; a shorter array leaves the
    // rest NaN (not drawn).
    void SetXData(std::span<const double> values);
    void SetYData(std::span<const double> values);
    std::span<const double> XData() const { return m_x; }
    std::span<const double> YData() const { return m_y; }
    double XData(int subset, int point) const;
    double YData(int subset, int point) const;
    // Points whose X or Y equals these (or is not finite) are not drawn; lines run across
    // them without a gap. Both default to NaN.
    void SetNullDataValueX(double value);
    void SetNullDataValueY(double value);
    double NullDataValueX() const { return m_nullX; }
    double NullDataValueY() const { return m_nullY; }

    // Texts.
    void SetMainTitle(const QString& text) { m_mainTitle = text; }
    QString MainTitle() const { return m_mainTitle; }
    void SetSubTitle(const QString& text) { m_subTitle = text; }
    QString SubTitle() const { return m_subTitle; }
    void SetXAxisLabel(const QString& text) { m_xLabel = text; }
    QString XAxisLabel() const { return m_xLabel; }
    void SetYAxisLabel(const QString& text);
    QString YAxisLabel(int axis) const;
    void SetSubsetLabels(int subset, const QString& text);
    QString SubsetLabel(int subset) const;
    // Legend slots: slot i shows `subset`; a subset of -1 ends the list at that slot (slot 0
    // clears it). Until the first call every labelled subset is in the legend.
    void SetSubsetsToLegend(int slot, int subset);
    std::vector<int> LegendSubsets() const;

    // Look. Colours are 0x00BBGGRR.
    void SetPlottingMethod(PlottingMethod method) { m_method = method; }
    PlottingMethod GetPlottingMethod() const { return m_method; }
    void SetPointSize(double pixels) { m_pointSize = pixels; }
    void SetSubsetColors(int subset, ChartColor color);
    ChartColor SubsetColor(int subset) const;
    void SetSubsetLineTypes(int subset, int type);
    int SubsetLineType(int subset) const;
    void SetSubsetPointTypes(int subset, int code);
    int SubsetPointType(int subset) const;
    void SetGraphForeColor(ChartColor color) { m_foreColor = color; }
    void SetGraphBackColor(ChartColor color) { m_backColor = color; }
    ChartColor GraphBackColor() const { return m_backColor; }
    void SetTextColor(ChartColor color) { m_textColor = color; }
    ChartColor TextColor() const { return m_textColor; }
    void SetXAxisColor(ChartColor color) { m_xAxisColor = color; }
    void SetYAxisColor(ChartColor color) { m_yAxisColor = color; }
    void SetShadowColor(ChartColor color) { m_shadowColor = color; }
    void SetDeskColor(ChartColor color) { m_deskColor = color; }
    void SetDeskGradient(bool on) { m_deskGradient = on; }
    // Decimals of the coordinates shown under the measuring cursor (0..7).
    void SetDataPrecision(int decimals);
    int DataPrecision() const { return m_dataPrecision; }
    // Legend text size as a factor of the normal size, kept within 0.75 .. 2 so that the
    // legend stays readable.
    void SetFontSizeLegendCntl(double factor) { m_legendFontFactor = factor; }
    // Opacity (0..255) of the bands shaded between every other pair of Y grid lines.
    void SetGridBandAlpha(int alpha) { m_gridBandAlpha = alpha; }
    // Annotation text size in percent of the normal size.
    void SetGraphAnnotationTextSize(int percent) { m_annotationTextSize = percent; }
    int GraphAnnotationTextSize() const { return m_annotationTextSize; }
    // The colour the last rebuild drew a subset with.
    QColor SubsetDrawColor(int subset) const;

    // Scaling. X settings apply to the X axis, Y settings to the working axis.
    void SetXAxisScaleControl(int control) { m_xScaleControl = control; }
    int XAxisScaleControl() const { return m_xScaleControl; }
    void SetYAxisScaleControl(int control);
    int YAxisScaleControl(int axis) const;
    void SetManualScaleControlX(int control) { m_xManualControl = control; }
    void SetManualScaleControlY(int control);
    void SetManualMinX(double value) { m_xManualMin = value; }
    void SetManualMaxX(double value) { m_xManualMax = value; }
    void SetManualMinY(double value);
    void SetManualMaxY(double value);
    // When off, automatic axes keep the range of the previous rebuild instead of fitting
    // the new data (a chart refreshed repeatedly does not jump).
    void SetAutoScaleData(bool on) { m_autoScaleData = on; }
    // The ranges shown by the last rebuild.
    ChartRange VisibleRangeX() const { return m_shownX; }
    ChartRange VisibleRangeY(int axis) const;

    // Zoom. Dragging a rectangle zooms to it (clamped to the X zoom limits) and raises
    // ZoomIn; undoing it raises ZoomOut. The zoom's Y limits belong to the axis the
    // rectangle was drawn on. An X axis with both manual limits always shows them: its
    // page moves its data window to the zoomed range itself.
    void SetZoomStyle(ZoomStyle style) { m_zoomStyle = style; }
    ZoomStyle GetZoomStyle() const { return m_zoomStyle; }
    void SetZoomLimitsX(double min, double max);
    void ClearZoomLimitsX() { m_hasZoomLimitsX = false; }
    bool IsZoomed() const { return m_zoomed; }
    int ZoomAxis() const { return m_zoomAxis; }
    double GetZoomMinX() const { return m_zoomX.min; }
    double GetZoomMaxX() const { return m_zoomX.max; }
    double GetZoomMinY() const { return m_zoomY.min; }
    double GetZoomMaxY() const { return m_zoomY.max; }
    void SetZoomMinY(double value);
    void SetZoomMaxY(double value);
    void UndoZoom();

    // Hot spots: in cursor mode 5 with hot spots allowed, a click on a graph raises
    // GraphHotSpot with the data coordinates and the axis index.
    void SetAllowGraphHotSpots(bool on) { m_allowHotSpots = on; }
    void SetCursorMode(int mode);
    int CursorMode() const { return m_cursorMode; }

    // Annotations, indexed from 0; index -1 removes them all. Setting an index past the end
    // grows the list with empty, invisible entries.
    void SetGraphAnnotation(int index, const GraphAnnotation& annotation);
    const std::vector<GraphAnnotation>& GraphAnnotations() const { return m_graphAnnotations; }
    void SetVertLineAnnotation(int index, const VertLineAnnotation& annotation);
    const std::vector<VertLineAnnotation>& VertLineAnnotations() const {
        return m_vertLineAnnotations;
    }

    // Table annotations: the setters apply to the working table.
    void SetWorkingTable(int table);
    int WorkingTable() const { return m_workingTable; }
    void SetTableRows(int rows);
    void SetTableColumns(int columns);
    void SetTableHeaderRows(int rows);
    void SetTableHeaderColumn(bool on);
    void SetTableColumnWidth(int column, int characters);
    void SetTableText(int row, int column, const QString& text);
    void SetTableLocation(int code);
    void SetTableBorder(int code);
    void SetTableBackColor(ChartColor color);
    void SetTableTextColor(ChartColor color);
    void SetTableTextSize(int percent);
    void SetTableAxisLocation(int code);
    void SetShowTableAnnotation(bool on);
    int TableCount() const { return static_cast<int>(m_tables.size()); }
    const ChartTable& Table(int table) const;

    // Actions: 0 rebuilds the image from the current data and settings (errors ignored),
    // 8 asks for a printer and prints the chart.
    void SetPEactions(int action);
    // Draws the chart on one page of `printer`, laid out at 96 dots per inch (the output
    // stays vector; the printer's resolution is set to that); false when the printer
    // cannot be opened.
    bool Print(QPrinter& printer);
    // Renders the chart at width x height pixels to a PNG file, or a PDF file when the
    // name ends in ".pdf"; works without a display.
    bool RenderToFile(const QString& path, int width, int height);

    // What the last rebuild handed to the plotting library for a subset, for tests; empty
    // after new data until the next rebuild.
    std::vector<QPointF> DrawnPoints(int subset) const;
    int DrawnPointCount(int subset) const;

    // Mouse handlers, public so tests and pages can drive them without a pointer device.
    // A dragged rectangle in widget pixels of the plot surface.
    void ZoomRectangleSelected(const QRect& pixels);
    // A click at widget pixels of the plot surface.
    void PlotClicked(const QPoint& pixel);
    // Pixel/data mapping of the last rebuild; false when the pixel is on no graph.
    bool PixelToData(const QPointF& pixel, double* x, double* y, int* axis) const;
    QPointF DataToPixel(double x, double y, int axis) const;
    // The widget the mouse works on (for tests sending mouse events).
    QWidget* PlotSurface() const;

signals:
    void ZoomIn();
    void ZoomOut();
    void GraphHotSpot(double x, double y, int axis);
    // The user changed the titles in the chart's customisation dialog.
    void CustomizeDlg();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct AxisSettings {
        int subsets = 0;
        double proportion = -1.0;  // below 0: not set
        QString label;
        int scaleControl = kScaleLinear;
        int manualControl = kManualNone;
        double manualMin = 0.0;
        double manualMax = 1.0;
        ChartRange shown;
        bool hadAutoRange = false;
        ChartRange lastAutoRange;
    };
    struct SubsetStyle {
        QString label;
        ChartColor color = 0;
        int lineType = kLineThinSolid;
        int pointType = kPointDotSolid;
    };
    AxisSettings& Axis(int axis);
    const AxisSettings* FindAxis(int axis) const;
    ChartTable& WorkingTableRef();
    void ResizeData();
    void InvalidateExtents();
    void SetData(std::vector<double>& target, std::span<const double> values);

    // Scene building (pesgraphscene.cpp).
    void RebuildScene(int minimumColumns);
    void ComputeRanges();
    ChartRange AutoRangeX();
    ChartRange AutoRangeY(int axis);
    void BuildAxisRects(int firstRow, int count);
    std::vector<QCPGraph*> BuildGraphs(int columns);
    void BuildAnnotations();
    void BalanceAxisHeights();
    void Replot();
    void RedrawAfterViewChange();
    void PixelToDataOnAxis(const QPointF& pixel, int axis, double* x, double* y) const;
    int AxisRectAt(const QPointF& pixel) const;

    void PrepareOffscreenSize(int width, int height);
    void RestoreWidgetSize();
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    void OnSelectionAccepted(const QRect& rect, QMouseEvent* event);
    void ShowContextMenu(const QPoint& pos);
    void OpenCustomizeDialog();
    void ExportImage();

    QCustomPlot* m_plot = nullptr;
    QCPMarginGroup* m_marginGroup = nullptr;
    std::vector<QCPAxisRect*> m_axisRects;
    std::vector<double> m_axisWeights;  // height shares of the stacked axes
    int m_firstAxisRow = 0;

    int m_subsets = 1;
    int m_points = 1;
    std::vector<double> m_x;
    std::vector<double> m_y;
    double m_nullX;
    double m_nullY;
    std::vector<SubsetStyle> m_styles;
    std::vector<TraceExtent> m_extents;
    bool m_extentsValid = false;
    std::vector<std::vector<std::size_t>> m_drawn;

    std::vector<AxisSettings> m_axes;
    int m_workingAxis = 0;
    bool m_separators = false;

    QString m_mainTitle;
    QString m_subTitle;
    QString m_xLabel;
    bool m_legendListSet = false;
    std::vector<int> m_legendSlots;

    PlottingMethod m_method = PlottingMethod::Line;
    double m_pointSize = 5.0;
    ChartColor m_foreColor = 0x00A0A0A0;
    ChartColor m_backColor = 0x00FFFFFF;
    ChartColor m_textColor = 0x00000000;
    ChartColor m_xAxisColor = 0x00000000;
    ChartColor m_yAxisColor = 0x00000000;
    ChartColor m_shadowColor = 0x00808080;
    ChartColor m_deskColor = 0x00F0F0F0;
    bool m_deskGradient = false;
    int m_dataPrecision = 2;
    double m_legendFontFactor = 1.0;
    int m_gridBandAlpha = 0;
    int m_annotationTextSize = 100;

    int m_xScaleControl = kScaleLinear;
    int m_xManualControl = kManualNone;
    double m_xManualMin = 0.0;
    double m_xManualMax = 1.0;
    bool m_autoScaleData = true;
    bool m_hadAutoRangeX = false;
    ChartRange m_lastAutoRangeX;
    ChartRange m_shownX;

    ZoomStyle m_zoomStyle = ZoomStyle::Both;
    bool m_hasZoomLimitsX = false;
    ChartRange m_zoomLimitsX;
    bool m_zoomed = false;
    int m_zoomAxis = 0;
    ChartRange m_zoomX;
    ChartRange m_zoomY;

    bool m_allowHotSpots = false;
    int m_cursorMode = kCursorNone;
    QPoint m_pressPos;
    bool m_pressed = false;

    std::vector<GraphAnnotation> m_graphAnnotations;
    std::vector<VertLineAnnotation> m_vertLineAnnotations;
    std::vector<ChartTable> m_tables;
    int m_workingTable = 0;

    QRect m_widgetViewport;
    bool m_built = false;
    int m_builtColumns = 0;
    bool m_redrawQueued = false;
};

}  // namespace korvane

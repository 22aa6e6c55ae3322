#include "viewer/chart/pesgraph.h"

#include <QImage>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using korvane::GraphAnnotation;
using korvane::PESGraph;
using korvane::VertLineAnnotation;

namespace {

constexpr double kNull = 1.23456e-4;

std::unique_ptr<PESGraph> ShownChart() {
    auto chart = std::make_unique<PESGraph>();
    chart->resize(800, 600);
    chart->show();
    if (!QTest::qWaitForWindowExposed(chart.get())) {
        qWarning("chart window not exposed");
    }
    chart->SetNullDataValueX(kNull);
    chart->SetNullDataValueY(kNull);
    return chart;
}

// One subset of `points` points: X = 0 .. points-1, Y from `f`.
template <typename F>
void FillRamp(PESGraph& chart, int subsets, int points, F f) {
    chart.SetSubsets(subsets);
    chart.SetPoints(points);
    std::vector<double> x(static_cast<std::size_t>(subsets) * points);
    std::vector<double> y(x.size());
    for (int s = 0; s < subsets; ++s) {
        for (int p = 0; p < points; ++p) {
            x[static_cast<std::size_t>(s) * points + p] = p;
            y[static_cast<std::size_t>(s) * points + p] = f(s, p);
        }
    }
    chart.SetXData(x);
    chart.SetYData(y);
}

// A two-axis chart: axis 0 shows X 0..100 and Y 0..10, axis 1 Y -180..180.
std::unique_ptr<PESGraph> TwoAxisChart() {
    auto chart = ShownChart();
    FillRamp(*chart, 2, 101, [](int s, int p) { return s == 0 ? p / 10.0 : p * 3.6 - 180.0; });
    chart->SetMultiAxesSubsets(0, 1);
    chart->SetMultiAxesSubsets(1, 1);
    chart->SetMultiAxesProportions(0, 0.75);
    chart->SetMultiAxesProportions(1, 0.25);
    chart->SetManualScaleControlX(PESGraph::kManualMinMax);
    chart->SetManualMinX(0.0);
    chart->SetManualMaxX(100.0);
    chart->SetWorkingAxis(0);
    chart->SetManualScaleControlY(PESGraph::kManualMinMax);
    chart->SetManualMinY(0.0);
    chart->SetManualMaxY(10.0);
    chart->SetWorkingAxis(1);
    chart->SetManualScaleControlY(PESGraph::kManualMinMax);
    chart->SetManualMinY(-180.0);
    chart->SetManualMaxY(180.0);
    chart->SetPEactions(PESGraph::kActionRebuild);
    return chart;
}

QRect PixelRect(const PESGraph& chart, double x1, double y1, double x2, double y2, int axis) {
    return QRectF(chart.DataToPixel(x1, y1, axis), chart.DataToPixel(x2, y2, axis))
        .normalized()
        .toRect();
}

// Tolerance of a coordinate read back through pixels: one pixel of the axis.
double PixelStep(double range, int pixels) {
    return range / std::max(pixels, 1) * 1.5;
}

}  // namespace

class PESGraphTest : public QObject {
    Q_OBJECT

private slots:
    // Data is subset-major; a short array leaves the rest undrawn, and resizing clears it.
    void dataIsSubsetMajor() {
        PESGraph chart;
        chart.SetSubsets(3);
        chart.SetPoints(4);
        std::vector<double> values(12);
        for (int i = 0; i < 12; ++i) {
            values[i] = 100.0 + i;
        }
        chart.SetXData(values);
        chart.SetYData(std::span<const double>(values).first(5));
        QCOMPARE(chart.XData(1, 2), 106.0);
        QCOMPARE(chart.XData(2, 3), 111.0);
        QCOMPARE(chart.YData(1, 0), 104.0);
        QVERIFY(std::isnan(chart.YData(1, 1)));
        QVERIFY(std::isnan(chart.XData(3, 0)));  // out of range reads as undrawn
        chart.SetPoints(2);
        QCOMPARE(chart.XData().size(), std::size_t(6));
        QVERIFY(std::isnan(chart.XData(0, 0)));
    }

    // Null values are not drawn, leave no gap in the line (no NaN handed to the plot),
    // and take no part in automatic scaling.
    void nullValuesAreSkippedWithoutGaps() {
        auto chart = ShownChart();
        FillRamp(*chart, 2, 50, [](int s, int p) { return s == 1 ? kNull : 1000.0 + p; });
        std::vector<double> y(chart->YData().begin(), chart->YData().end());
        y[10] = y[11] = y[30] = kNull;
        chart->SetYData(y);
        chart->SetPEactions(PESGraph::kActionRebuild);

        const auto drawn = chart->DrawnPoints(0);
        QCOMPARE(drawn.size(), std::size_t(47));
        for (const QPointF& p : drawn) {
            QVERIFY(std::isfinite(p.y()) && p.y() != kNull);
        }
        QCOMPARE(drawn[10].x(), 12.0);  // the line runs from point 9 straight on to 12
        QCOMPARE(chart->DrawnPointCount(1), 0);
        QVERIFY(chart->VisibleRangeY(0).min > 900.0);
        QCOMPARE(chart->YData(0, 10), kNull);  // the data read back is as handed over
    }

    // Four traces of 2,097,152 points are drawn from a few thousand points each; a
    // one-sample spike survives, the data read back is unchanged, and zooming re-reduces
    // the visible slice at full detail.
    void manyPointsAreReducedToThePixels() {
        auto chart = ShownChart();
        const int points = 2097152;
        FillRamp(*chart, 4, points, [](int s, int p) { return std::sin(p * 1e-4 + s); });
        std::vector<double> y(chart->YData().begin(), chart->YData().end());
        y[static_cast<std::size_t>(2) * points + 1234567] = 5.0;
        chart->SetYData(y);
        chart->SetZoomStyle(PESGraph::ZoomStyle::Horizontal);
        chart->SetPEactions(PESGraph::kActionRebuild);

        const int bound = std::max(chart->width(), 1024) * 4 + 2;
        for (int s = 0; s < 4; ++s) {
            QVERIFY(chart->DrawnPointCount(s) > 1000);
            QVERIFY(chart->DrawnPointCount(s) <= bound);
        }
        const auto drawn = chart->DrawnPoints(2);
        QVERIFY(
            std::any_of(drawn.begin(), drawn.end(), [](const QPointF& p) { return p.y() == 5.0; }));
        QCOMPARE(chart->VisibleRangeY(0).max > 5.0, true);
        QCOMPARE(chart->YData(2, 1234567), 5.0);
        QCOMPARE(chart->YData(3, 99), std::sin(99 * 1e-4 + 3));

        // Zoomed to about 30,000 points the slice is reduced again from the full data;
        // zoomed to 2,000 points every point of the slice is drawn.
        const QPointF start = chart->DataToPixel(1000000.0, 0.0, 0);
        chart->ZoomRectangleSelected(QRect(start.toPoint(), QSize(10, 10)));
        QVERIFY(chart->IsZoomed());
        QVERIFY(chart->DrawnPointCount(0) > 1000 && chart->DrawnPointCount(0) <= bound);
        chart->ZoomRectangleSelected(PixelRect(*chart, 1000000.0, 0.5, 1002000.0, -0.5, 0));
        const double lo = chart->VisibleRangeX().min;
        const double hi = chart->VisibleRangeX().max;
        QVERIFY(hi - lo < 2100.0);
        const int inside = static_cast<int>(std::floor(hi) - std::ceil(lo)) + 1;
        QCOMPARE(chart->DrawnPointCount(0), inside + 2);  // plus one neighbour each side
    }

    // Stacked axes split the subsets in order, take their height shares, and keep their
    // own labels, scales and ranges.
    void stackedAxesSplitSubsets() {
        auto chart = TwoAxisChart();
        chart->SetWorkingAxis(0);
        chart->SetYAxisLabel("Counts");
        chart->SetWorkingAxis(1);
        chart->SetYAxisLabel("Phase (deg)");
        chart->SetMultiAxesSeparators(true);
        chart->SetPEactions(PESGraph::kActionRebuild);

        QCOMPARE(chart->AxisCount(), 2);
        QCOMPARE(chart->AxisOfSubset(0), 0);
        QCOMPARE(chart->AxisOfSubset(1), 1);
        QCOMPARE(chart->YAxisLabel(0), QString("Counts"));
        QCOMPARE(chart->YAxisLabel(1), QString("Phase (deg)"));
        QCOMPARE(chart->VisibleRangeY(1).min, -180.0);
        QCOMPARE(chart->VisibleRangeY(1).max, 180.0);
        const double h0 = chart->DataToPixel(0, 0, 0).y() - chart->DataToPixel(0, 10, 0).y();
        const double h1 = chart->DataToPixel(0, -180, 1).y() - chart->DataToPixel(0, 180, 1).y();
        QVERIFY2(std::abs(h0 / h1 - 3.0) < 0.3, qPrintable(QString::number(h0 / h1)));
        QVERIFY(chart->DataToPixel(0, 0, 0).y() < chart->DataToPixel(0, 180, 1).y());

        // Back to one axis: every subset lands on axis 0.
        chart->SetMultiAxesSubsets(1, 0);
        chart->SetMultiAxesSubsets(0, 0);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QCOMPARE(chart->AxisCount(), 1);
        QCOMPARE(chart->AxisOfSubset(1), 0);
    }

    // Manual and automatic limits, linear and log.
    void scalingFollowsControls() {
        auto chart = ShownChart();
        FillRamp(*chart, 1, 100, [](int, int p) { return p - 20.0; });  // Y -20 .. 79
        chart->SetPEactions(PESGraph::kActionRebuild);
        QCOMPARE(chart->VisibleRangeX().min, 0.0);  // automatic X fits the data exactly
        QCOMPARE(chart->VisibleRangeX().max, 99.0);
        QVERIFY(chart->VisibleRangeY(0).min < -20.0 && chart->VisibleRangeY(0).max > 79.0);

        chart->SetManualScaleControlY(PESGraph::kManualMin);
        chart->SetManualMinY(-5.0);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QCOMPARE(chart->VisibleRangeY(0).min, -5.0);
        QVERIFY(chart->VisibleRangeY(0).max > 79.0);

        // Log Y: only the positive values count and are drawn.
        chart->SetManualScaleControlY(PESGraph::kManualNone);
        chart->SetYAxisScaleControl(PESGraph::kScaleLog);
        chart->SetXAxisScaleControl(PESGraph::kScaleLog);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QVERIFY(chart->VisibleRangeY(0).min > 0.0 && chart->VisibleRangeY(0).min <= 1.0);
        QCOMPARE(chart->VisibleRangeX().min, 1.0);
        for (const QPointF& p : chart->DrawnPoints(0)) {
            QVERIFY(p.x() > 0.0 && p.y() > 0.0);
        }
        QCOMPARE(chart->DrawnPointCount(0), 79);  // p = 21 .. 99

        // Without automatic fitting, new data keeps the old ranges.
        chart->SetYAxisScaleControl(PESGraph::kScaleLinear);
        chart->SetXAxisScaleControl(PESGraph::kScaleLinear);
        chart->SetPEactions(PESGraph::kActionRebuild);
        const auto before = chart->VisibleRangeY(0);
        chart->SetAutoScaleData(false);
        FillRamp(*chart, 1, 100, [](int, int p) { return p * 100.0; });
        chart->SetPEactions(PESGraph::kActionRebuild);
        QCOMPARE(chart->VisibleRangeY(0).max, before.max);
    }

    // A rectangle drawn on axis 1 zooms X and that axis' Y to it, clamped to the X zoom
    // limits, raises ZoomIn, and undoing it raises ZoomOut and restores the ranges.
    void zoomRectangleThroughHandler() {
        auto chart = TwoAxisChart();
        chart->SetManualScaleControlX(PESGraph::kManualNone);  // X follows the zoom
        chart->SetZoomLimitsX(0.0, 30.0);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QSignalSpy zoomIn(chart.get(), &PESGraph::ZoomIn);
        QSignalSpy zoomOut(chart.get(), &PESGraph::ZoomOut);
        const auto fullX = chart->VisibleRangeX();
        const auto fullY0 = chart->VisibleRangeY(0);

        chart->ZoomRectangleSelected(PixelRect(*chart, 20.0, -90.0, 40.0, 90.0, 1));
        QCOMPARE(zoomIn.count(), 1);
        QCOMPARE(chart->ZoomAxis(), 1);
        const double tolX = PixelStep(100.0, chart->width() / 2);
        QVERIFY(std::abs(chart->GetZoomMinX() - 20.0) < tolX);
        QCOMPARE(chart->GetZoomMaxX(), 30.0);  // clamped to the limit
        QVERIFY(std::abs(chart->GetZoomMinY() + 90.0) < PixelStep(360.0, 100));
        QVERIFY(std::abs(chart->GetZoomMaxY() - 90.0) < PixelStep(360.0, 100));
        QCOMPARE(chart->VisibleRangeX().max, 30.0);
        QCOMPARE(chart->VisibleRangeY(1).min, chart->GetZoomMinY());
        QCOMPARE(chart->VisibleRangeY(0).max, fullY0.max);  // the other axis is untouched

        // The page restores earlier Y limits through the zoom axis.
        chart->SetZoomMinY(-50.0);
        chart->SetZoomMaxY(50.0);
        QCOMPARE(chart->VisibleRangeY(1).max, 50.0);

        // A rectangle too small to mean a zoom is ignored.
        chart->ZoomRectangleSelected(
            QRect(chart->DataToPixel(25.0, 0.0, 1).toPoint(), QSize(2, 2)));
        QCOMPARE(zoomIn.count(), 1);

        chart->UndoZoom();
        QCOMPARE(zoomOut.count(), 1);
        QVERIFY(!chart->IsZoomed());
        QCOMPARE(chart->VisibleRangeX().min, fullX.min);
        QCOMPARE(chart->VisibleRangeX().max, fullX.max);
        chart->UndoZoom();  // nothing to undo: no second event
        QCOMPARE(zoomOut.count(), 1);
    }

    // With fixed X limits the chart reports the zoom but keeps showing the limits, which
    // the page moves itself; a horizontal-only zoom keeps Y.
    void zoomWithManualXLeavesXToThePage() {
        auto chart = TwoAxisChart();
        chart->SetZoomStyle(PESGraph::ZoomStyle::Horizontal);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QSignalSpy zoomIn(chart.get(), &PESGraph::ZoomIn);
        chart->ZoomRectangleSelected(PixelRect(*chart, 50.0, 2.0, 60.0, 4.0, 0));
        QCOMPARE(zoomIn.count(), 1);
        QVERIFY(std::abs(chart->GetZoomMinX() - 50.0) < 1.0);
        QCOMPARE(chart->VisibleRangeX().min, 0.0);
        QCOMPARE(chart->VisibleRangeX().max, 100.0);
        QCOMPARE(chart->GetZoomMinY(), 0.0);
        QCOMPARE(chart->GetZoomMaxY(), 10.0);
    }

    // Real mouse events: a drag zooms, a click in hot-spot mode reports the data point.
    void mouseDragZoomsAndClickRaisesHotSpot() {
        auto chart = TwoAxisChart();
        chart->SetManualScaleControlX(PESGraph::kManualNone);
        chart->SetAllowGraphHotSpots(true);
        chart->SetCursorMode(PESGraph::kCursorHotSpot);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QSignalSpy zoomIn(chart.get(), &PESGraph::ZoomIn);
        QSignalSpy hotSpot(chart.get(), &PESGraph::GraphHotSpot);
        QWidget* surface = chart->PlotSurface();

        const QPoint click = chart->DataToPixel(30.0, 5.0, 0).toPoint();
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, click);
        QCOMPARE(hotSpot.count(), 1);
        QCOMPARE(hotSpot.at(0).at(2).toInt(), 0);
        QVERIFY(std::abs(hotSpot.at(0).at(0).toDouble() - 30.0) < 1.0);

        const QPoint from = chart->DataToPixel(20.0, 8.0, 0).toPoint();
        const QPoint to = chart->DataToPixel(40.0, 2.0, 0).toPoint();
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(surface, (from + to) / 2);
        QTest::mouseMove(surface, to);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(zoomIn.count(), 1);
        QCOMPARE(hotSpot.count(), 1);  // a drag is not a click
        QVERIFY(std::abs(chart->GetZoomMinX() - 20.0) < 1.0);
        QVERIFY(std::abs(chart->GetZoomMaxX() - 40.0) < 1.0);
    }

    // A click maps to the data coordinates of the axis it lands on; without hot spots or
    // outside cursor mode 5, or off the graphs, nothing is raised.
    void hotSpotClickCarriesDataAndAxis_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("raised");
        QTest::newRow("hot spots in mode 5") << true << PESGraph::kCursorHotSpot << true;
        QTest::newRow("mode 0") << true << PESGraph::kCursorNone << false;
        QTest::newRow("not allowed") << false << PESGraph::kCursorHotSpot << false;
    }
    void hotSpotClickCarriesDataAndAxis() {
        QFETCH(bool, allowed);
        QFETCH(int, mode);
        QFETCH(bool, raised);
        auto chart = TwoAxisChart();
        chart->SetAllowGraphHotSpots(allowed);
        chart->SetCursorMode(mode);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QSignalSpy hotSpot(chart.get(), &PESGraph::GraphHotSpot);

        chart->PlotClicked(chart->DataToPixel(70.0, 45.0, 1).toPoint());
        chart->PlotClicked(QPoint(1, 1));  // on the desk, off every graph
        QCOMPARE(hotSpot.count(), raised ? 1 : 0);
        if (raised) {
            QVERIFY(std::abs(hotSpot.at(0).at(0).toDouble() - 70.0) < 1.0);
            QVERIFY(std::abs(hotSpot.at(0).at(1).toDouble() - 45.0) < 5.0);
            QCOMPARE(hotSpot.at(0).at(2).toInt(), 1);
        }
    }

    // Annotations are kept by index, grow with hidden entries, and index -1 clears them;
    // entries that cannot be drawn (bad axis, off a log axis) do not stop a rebuild.
    void annotationsByIndexAndClear() {
        auto chart = TwoAxisChart();
        chart->SetGraphAnnotation(0, {10.0, 5.0, 0, PESGraph::kAnnotationMeasure, 0, "12 mS"});
        chart->SetGraphAnnotation(2, {20.0, 90.0, 1, PESGraph::kAnnotationText, 0xFF, "note"});
        chart->SetGraphAnnotation(3, {30.0, 1.0, 7, PESGraph::kAnnotationText, 0, "bad axis"});
        chart->SetVertLineAnnotation(0, {50.0, 0, 0x0000FF, " Break 500"});
        chart->SetVertLineAnnotation(1, {60.0, 1, 0x00FF00, " 3"});
        chart->SetPEactions(PESGraph::kActionRebuild);

        QCOMPARE(chart->GraphAnnotations().size(), std::size_t(4));
        QCOMPARE(chart->GraphAnnotations()[2].text, QString("note"));
        QCOMPARE(chart->GraphAnnotations()[2].axis, 1);
        QVERIFY(std::isnan(chart->GraphAnnotations()[1].x));  // the gap stays invisible
        QCOMPARE(chart->VertLineAnnotations()[1].x, 60.0);
        chart->SetGraphAnnotation(0, {11.0, 6.0, 0, PESGraph::kAnnotationMeasure, 0, ""});
        QCOMPARE(chart->GraphAnnotations()[0].x, 11.0);

        chart->SetGraphAnnotation(-1, {});
        chart->SetVertLineAnnotation(-1, {});
        chart->SetPEactions(PESGraph::kActionRebuild);
        QVERIFY(chart->GraphAnnotations().empty());
        QVERIFY(chart->VertLineAnnotations().empty());
    }

    // Colours are 0x00BBGGRR; the legend lists the given slots until -1 closes the list.
    void coloursAndLegendSlots() {
        auto chart = ShownChart();
        FillRamp(*chart, 3, 10, [](int s, int p) { return s + p; });
        chart->SetSubsetLabels(0, "Ch 0");
        chart->SetSubsetLabels(2, "Ch 2");
        chart->SetSubsetColors(0, 0x000000FF);
        chart->SetSubsetColors(1, 0x00FF0000);
        chart->SetSubsetColors(2, 0x0000FF80);
        chart->SetPEactions(PESGraph::kActionRebuild);
        QCOMPARE(chart->SubsetDrawColor(0), QColor(255, 0, 0));
        QCOMPARE(chart->SubsetDrawColor(1), QColor(0, 0, 255));
        QCOMPARE(chart->SubsetDrawColor(2), QColor(0x80, 0xFF, 0));

        QCOMPARE(chart->LegendSubsets(), (std::vector<int>{0, 2}));  // labelled ones
        chart->SetSubsetsToLegend(0, -1);
        QVERIFY(chart->LegendSubsets().empty());
        chart->SetSubsetsToLegend(0, 2);
        chart->SetSubsetsToLegend(1, 1);
        chart->SetSubsetsToLegend(2, 0);
        chart->SetSubsetsToLegend(2, -1);
        QCOMPARE(chart->LegendSubsets(), (std::vector<int>{2, 1}));
        chart->SetPEactions(PESGraph::kActionRebuild);
    }

    // Table cells keep their place when the table is reshaped.
    void tablesKeepCellsWhenReshaped() {
        PESGraph chart;
        chart.SetWorkingTable(1);
        chart.SetTableRows(2);
        chart.SetTableColumns(3);
        chart.SetTableText(0, 2, "SNR");
        chart.SetTableText(1, 2, "+71.2");
        chart.SetTableText(5, 0, "ignored");
        chart.SetTableColumns(6);
        chart.SetTableLocation(4);
        chart.SetShowTableAnnotation(true);
        QCOMPARE(chart.TableCount(), 2);
        QCOMPARE(chart.Table(1).Text(0, 2), QString("SNR"));
        QCOMPARE(chart.Table(1).Text(1, 2), QString("+71.2"));
        QCOMPARE(chart.Table(1).columns, 6);
        QVERIFY(chart.Table(1).shown);
        QVERIFY(!chart.Table(0).shown);
        QCOMPARE(chart.Table(9).rows, 0);
    }

    // Rendering works without a display, to PNG and PDF, with tables, annotations and
    // every point type; printing goes to a PDF printer.
    void rendersToFilesAndPrinter() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto chart = ShownChart();
        const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 72, 73};
        FillRamp(*chart, 14, 200, [](int s, int p) { return s + std::sin(p * 0.1); });
        chart->SetPlottingMethod(PESGraph::PlottingMethod::Point);
        for (int s = 0; s < 14; ++s) {
            chart->SetSubsetPointTypes(s, codes[s]);
            chart->SetSubsetLabels(s, QString("Ch %1").arg(s));
        }
        chart->SetMainTitle("Q vs I");
        chart->SetSubTitle("subtitle");
        chart->SetGridBandAlpha(5);
        chart->SetGraphAnnotation(0, {50.0, 3.0, 0, PESGraph::kAnnotationText, 0, "note"});
        chart->SetWorkingTable(0);
        chart->SetTableRows(2);
        chart->SetTableColumns(2);
        chart->SetTableHeaderRows(1);
        chart->SetTableText(0, 0, "Min");
        chart->SetTableText(1, 0, "-1.0");
        chart->SetTableBorder(2);
        chart->SetShowTableAnnotation(true);
        chart->SetWorkingTable(1);
        chart->SetTableRows(1);
        chart->SetTableColumns(1);
        chart->SetTableText(0, 0, "comment");
        chart->SetTableLocation(15);
        chart->SetShowTableAnnotation(true);
        chart->SetPEactions(PESGraph::kActionRebuild);

        const QString png = dir.filePath("chart.png");
        QVERIFY(chart->RenderToFile(png, 1200, 700));
        const QImage image(png);
        QCOMPARE(image.size(), QSize(1200, 700));
        const QString pdf = dir.filePath("chart.pdf");
        QVERIFY(chart->RenderToFile(pdf, 900, 600));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QVERIFY(!chart->RenderToFile(dir.filePath("bad.png"), 0, 600));

        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        QVERIFY(chart->Print(printer));
        QVERIFY(QFileInfo(dir.filePath("printed.pdf")).size() > 1000);

        // The mouse mapping is back at the widget's size after rendering elsewhere.
        const QPointF p = chart->DataToPixel(100.0, 5.0, 0);
        QVERIFY(p.x() > 0 && p.x() < chart->width());

        // A chart that was never shown, as in a headless render, renders all the same.
        PESGraph hidden;
        FillRamp(hidden, 2, 100, [](int s, int p) { return s * 10.0 + p; });
        hidden.SetMultiAxesSubsets(0, 1);
        hidden.SetMultiAxesSubsets(1, 1);
        hidden.SetPEactions(PESGraph::kActionRebuild);
        QVERIFY(hidden.RenderToFile(dir.filePath("hidden.png"), 640, 480));
        QCOMPARE(QImage(dir.filePath("hidden.png")).size(), QSize(640, 480));
    }
};

QTEST_MAIN(PESGraphTest)
#include "pesgraph_test.moc"

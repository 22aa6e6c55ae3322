#include "viewer/chart/tracedecimation.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

using korvane::AxisScale;
using korvane::DecimateTrace;
using korvane::DecimationRequest;
using korvane::MeasureTrace;

namespace {

constexpr double kNull = 1.23456e-4;

DecimationRequest LineRequest(double lo, double hi, int columns) {
    DecimationRequest r;
    r.xScale = {lo, hi, false};
    r.yScale = {-10.0, 10.0, false};
    r.columns = columns;
    r.nullX = kNull;
    r.nullY = kNull;
    return r;
}

bool Contains(const std::vector<std::size_t>& v, std::size_t i) {
    return std::binary_search(v.begin(), v.end(), i);
}

}  // namespace

class TraceDecimationTest : public QObject {
    Q_OBJECT

private slots:
    // Every column of a large line keeps its lowest and highest point, and the whole
    // reduction is bounded by the column count whatever the input size.
    void lineKeepsEveryColumnsExtremes_data() {
        QTest::addColumn<bool>("ascending");
        QTest::newRow("point by point") << false;
        QTest::newRow("ascending X") << true;
    }
    void lineKeepsEveryColumnsExtremes() {
        QFETCH(bool, ascending);
        const std::size_t n = 200000;
        const int columns = 100;
        std::vector<double> x(n);
        std::vector<double> y(n);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = static_cast<double>(i);
            y[i] = std::sin(i * 0.001) + noise(random);
        }
        y[123457] = 9.0;  // a one-sample spike must survive
        DecimationRequest request = LineRequest(0.0, n - 1.0, columns);
        request.xAscending = ascending;
        const auto kept = DecimateTrace(x, y, request);

        QVERIFY(std::is_sorted(kept.begin(), kept.end()));
        QVERIFY(kept.size() <= static_cast<std::size_t>(columns) * 4 + 2);
        QVERIFY(Contains(kept, 123457));
        const double width = (n - 1.0) / columns;
        for (int c = 0; c < columns; ++c) {
            std::size_t lo = static_cast<std::size_t>(std::ceil(c * width));
            std::size_t hi = std::min(n, static_cast<std::size_t>(std::ceil((c + 1) * width)));
            if (c == columns - 1) {
                hi = n;
            }
            auto [mn, mx] = std::minmax_element(y.begin() + lo, y.begin() + hi);
            QVERIFY2(Contains(kept, static_cast<std::size_t>(mn - y.begin())),
                     qPrintable(QString("column %1 lost its minimum").arg(c)));
            QVERIFY2(Contains(kept, static_cast<std::size_t>(mx - y.begin())),
                     qPrintable(QString("column %1 lost its maximum").arg(c)));
        }
    }

    // Null, NaN and (on log axes) non-positive values are never kept, on the small path
    // that hands a trace over whole and on the reducing path alike.
    void undrawablePointsAreDropped_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("logY");
        QTest::newRow("small linear") << 40 << false;
        QTest::newRow("large linear") << 50000 << false;
        QTest::newRow("small log") << 40 << true;
        QTest::newRow("large log") << 50000 << true;
    }
    void undrawablePointsAreDropped() {
        QFETCH(int, size);
        QFETCH(bool, logY);
        std::vector<double> x(size);
        std::vector<double> y(size);
        for (int i = 0; i < size; ++i) {
            x[i] = i;
            y[i] = (i % 7 == 3) ? -1.0 : 1.0 + i;
        }
        y[5] = kNull;
        x[6] = kNull;
        y[7] = NAN;
        y[8] = INFINITY;
        DecimationRequest r = LineRequest(0.0, size - 1.0, 16);
        r.yScale = {0.5, size + 1.0, logY};
        const auto kept = DecimateTrace(x, y, r);
        QVERIFY(!kept.empty());
        for (std::size_t i : kept) {
            QVERIFY(i != 5 && i != 6 && i != 7 && i != 8);
            if (logY) {
                QVERIFY(y[i] > 0.0);
            }
        }
        if (!logY && size == 40) {
            QCOMPARE(kept.size(), std::size_t(36));  // the whole trace minus the four
        }
    }

    // When the X range shows a slice of the trace, the nearest point outside each end is
    // kept so the line runs to the edges; everything else kept lies inside.
    void zoomedLineKeepsEdgeNeighbours() {
        const std::size_t n = 100000;
        std::vector<double> x(n);
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = i * 0.5;
            y[i] = std::cos(i * 0.01);
        }
        const auto kept = DecimateTrace(x, y, LineRequest(1000.25, 2000.25, 50));
        QCOMPARE(kept.front(), std::size_t(2000));  // x = 1000.0, just left of the range
        QCOMPARE(kept.back(), std::size_t(4001));   // x = 2000.5, just right of it
        for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
            QVERIFY(x[kept[k]] >= 1000.25 && x[kept[k]] <= 2000.25);
        }
    }

    // The shortcut for ascending X keeps exactly what the point-by-point reduction keeps,
    // with null and non-positive values, zoomed ranges and log axes.
    void ascendingShortcutMatchesPointByPoint_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<bool>("logX");
        QTest::addColumn<bool>("logY");
        QTest::newRow("whole, linear") << -10.0 << 1000.0 << false << false;
        QTest::newRow("slice, linear") << 123.4 << 567.8 << false << false;
        QTest::newRow("slice, log Y") << 123.4 << 567.8 << false << true;
        QTest::newRow("log X") << 0.5 << 1000.0 << true << false;
        QTest::newRow("beyond the data") << 2000.0 << 3000.0 << false << false;
    }
    void ascendingShortcutMatchesPointByPoint() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(bool, logX);
        QFETCH(bool, logY);
        const std::size_t n = 60000;
        std::vector<double> x(n);
        std::vector<double> y(n);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = i / 60.0 - 5.0;  // -5 .. 995, repeated values included below
            y[i] = noise(random);
            if (i % 97 == 0) {
                y[i] = kNull;
            }
        }
        x[30001] = x[30000];
        QVERIFY(MeasureTrace(x, y, kNull, kNull).xAscending);
        DecimationRequest r = LineRequest(lo, hi, 300);
        r.xScale.log = logX;
        r.yScale = {0.01, 1.0, logY};
        const auto perPoint = DecimateTrace(x, y, r);
        r.xAscending = true;
        const auto shortcut = DecimateTrace(x, y, r);
        QCOMPARE(shortcut, perPoint);

        x[100] = kNull;  // one undrawable X and the trace no longer counts as ascending
        QVERIFY(!MeasureTrace(x, y, kNull, kNull).xAscending);
    }

    // A scatter plot keeps one point per occupied cell, only inside the ranges.
    void scatterKeepsOnePointPerCell() {
        const std::size_t n = 100000;
        std::vector<double> x(n);
        std::vector<double> y(n);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> spread(-2.0, 2.0);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = spread(random);
            y[i] = spread(random);
        }
        DecimationRequest r;
        r.scatter = true;
        r.columns = 10;
        r.rows = 10;
        r.xScale = {-1.0, 1.0, false};
        r.yScale = {-1.0, 1.0, false};
        const auto kept = DecimateTrace(x, y, r);
        QCOMPARE(kept.size(), std::size_t(100));  // every cell of the square is hit
        std::vector<int> cells;
        for (std::size_t i : kept) {
            QVERIFY(std::abs(x[i]) <= 1.0 && std::abs(y[i]) <= 1.0);
            cells.push_back(std::min(9, int((x[i] + 1.0) * 5)) * 10 +
                            std::min(9, int((y[i] + 1.0) * 5)));
        }
        std::sort(cells.begin(), cells.end());
        QVERIFY(std::adjacent_find(cells.begin(), cells.end()) == cells.end());
    }

    // Log columns are spaced by decades, so the first decade of a log X axis gets as many
    // columns as the last one.
    void logColumnsFollowDecades() {
        const std::size_t n = 90000;
        std::vector<double> x(n);
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = 1.0 + i * 0.01;  // 1 .. 901
            y[i] = (i % 2) ? 1.0 : -1.0;
        }
        DecimationRequest r = LineRequest(1.0, 1000.0, 30);
        r.xScale.log = true;
        const auto kept = DecimateTrace(x, y, r);
        const auto firstDecade =
            std::count_if(kept.begin(), kept.end(), [&](std::size_t i) { return x[i] < 10.0; });
        QVERIFY2(firstDecade >= 20, qPrintable(QString::number(firstDecade)));
    }

    void extentIgnoresNullsAndTracksPositiveMinima() {
        const std::vector<double> x = {kNull, -2.0, 0.5, 3.0, 4.0};
        const std::vector<double> y = {100.0, -5.0, kNull, 0.25, 8.0};
        const auto e = MeasureTrace(x, y, kNull, kNull);
        QVERIFY(e.any);
        QCOMPARE(e.minX, -2.0);
        QCOMPARE(e.maxX, 4.0);
        QCOMPARE(e.minY, -5.0);
        QCOMPARE(e.maxY, 8.0);
        QCOMPARE(e.minPositiveX, 3.0);
        QCOMPARE(e.minPositiveY, 0.25);
        const std::vector<double> none = {kNull, kNull};
        QVERIFY(!MeasureTrace(none, none, kNull, kNull).any);
    }
};

QTEST_GUILESS_MAIN(TraceDecimationTest)
#include "tracedecimation_test.moc"

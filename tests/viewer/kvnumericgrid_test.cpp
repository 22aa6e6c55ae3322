// The numeric grid as a widget, offscreen: its shape, its scroll bar, its cells and edits.
#include "viewer/kvnumericgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

namespace korvane {

// Each test builds a fresh grid shown offscreen, whose cells take their value from the sample
// index, so every expected text follows from position arithmetic alone.
class KvNumericGridTest : public QObject {
    Q_OBJECT

private:
    // 5 body columns and 17 body rows of cells 100 x 20; each sample's value is its index.
    std::unique_ptr<TKvNumericGrid> MakeGrid(std::uint64_t samples, QScrollBar* bar) {
        // At 600 x 360 with cells of 100 x 20, the grid has 6 columns and 18 rows. The first
        // column is the address column and the first row is the header row, which leaves the 5
        // body columns and 17 body rows the tests expect.
        auto grid = std::make_unique<TKvNumericGrid>();
        grid->SetDefaultColumnWidth(100);
        grid->SetDefaultRowHeight(20);
        grid->setFixedSize(600, 360);
        grid->SetFormat("%6d");
        grid->SetAddrFormat("%5d");
        // Each fetched cell gets its own index as an integer value, so the cell at body column c
        // and row r shows Current() + (r - 1) * 5 + (c - 1).
        grid->OnFetchCell = [](TKvNumericGrid&, KvSample& sample, std::uint64_t index) {
            sample = KvSample::FromInteger(static_cast<std::int64_t>(index));
        };
        // bar may be null; the edit test passes none.
        grid->SetScrollBar(bar);
        grid->SetSamples(samples);
        grid->show();
        if (!QTest::qWaitForWindowExposed(grid.get())) {
            qWarning("grid not exposed");
        }
        grid->repaint();
        return grid;
    }

private slots:
    void ScrollsToTheLastPageThroughItsBar() {
        QScrollBar bar(Qt::Vertical);
        auto grid = MakeGrid(1000, &bar);
        int repaints = 0;
        grid->OnRepainted = [&](TKvNumericGrid&) { ++repaints; };
        QCOMPARE(grid->Cols(), 5);
        QCOMPARE(grid->Rows(), 17);
        // A page holds all 5 x 17 = 85 body cells. The bar's maximum is 1000 - 85 = 915, the first
        // sample of the last full page.
        QCOMPARE(bar.pageStep(), 85);
        QCOMPARE(bar.maximum(), 915);

        bar.triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(grid->Current(), std::uint64_t{915});
        grid->repaint();
        QVERIFY(repaints > 0);
        // With Current at 915, the last body row starts at 915 + 16 * 5 = 995. The address column
        // uses the five-wide address format, and body cells use the six-wide %6d.
        QCOMPARE(grid->CellText(0, 17), QStringLiteral("  995"));
        QCOMPARE(grid->CellText(1, 17), QStringLiteral("   995"));
        // The last body cell is 995 + 4 = 999, the final sample. The header row shows each
        // column's offset from its row's address, padded to the address width.
        QCOMPARE(grid->CellText(5, 17), QStringLiteral("   999"));
        QCOMPARE(grid->CellText(5, 0), QStringLiteral("   +4"));
        QCOMPARE(bar.value(), 915);

        // A single step moves one row of 5 samples, from 915 to 910; a page step moves 85, from
        // 910 to 825.
        bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(grid->Current(), std::uint64_t{910});
        bar.triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(grid->Current(), std::uint64_t{825});
        bar.triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(grid->Current(), std::uint64_t{0});
        // The thumb dragged to the end of its way.
        bar.setSliderPosition(bar.maximum());
        QCOMPARE(grid->Current(), std::uint64_t{915});
    }

    void EmptySequencesFormatsAndTheCheckEvent() {
        QScrollBar bar(Qt::Vertical);
        // With no samples, every cell reads 0 and a page step leaves Current at 0.
        auto grid = MakeGrid(0, &bar);
        QCOMPARE(grid->CellText(1, 1), QStringLiteral("0"));
        QCOMPARE(grid->CellText(5, 17), QStringLiteral("0"));
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(grid->Current(), std::uint64_t{0});

        grid->SetSamples(100);
        // A format with no conversion is not applied as given. The cell at column 2, row 1 holds
        // index 1 and shows a nine-character fallback text.
        grid->SetFormat("abc");
        grid->repaint();
        QCOMPARE(grid->CellText(2, 1), QStringLiteral("        1"));
        // This format is refused and FormatRefusal holds the reason. Cells keep the fallback, so
        // column 1, row 4 (index 3 * 5 + 0 = 15) reads as shown.
        grid->SetFormat("%n%s");
        QVERIFY(!grid->FormatRefusal().empty());
        QCOMPARE(grid->CellText(1, 4), QStringLiteral("        f"));

        std::vector<std::uint64_t> checked;
        grid->OnCheckCell = [&](TKvNumericGrid&, bool& ok, const KvSample&, KvSample::Type,
                                std::uint64_t index) {
            checked.push_back(index);
            // The check sees the index of each cell read, and index 7 is made to fail.
            ok = index != 7;
        };
        bool failed = false;
        // Column 3, row 2 is index 5 + 2 = 7, so the failed flag is set; column 4, row 2 is index
        // 8 and passes.
        grid->CellText(3, 2, &failed);
        QVERIFY(failed);
        grid->CellText(4, 2, &failed);
        QVERIFY(!failed);
        QCOMPARE(checked, (std::vector<std::uint64_t>{7, 8}));
    }

    void EditsOnlyWhenAllowedAndWithTheFormatsKind() {
        // No scroll bar is attached here; the test scrolls through ScrollBarScroll instead.
        auto grid = MakeGrid(100, nullptr);
        std::vector<std::pair<double, std::uint64_t>> stored;
        std::vector<std::string> refused;
        grid->OnStoreCell = [&](TKvNumericGrid&, KvSample& sample, std::uint64_t index) {
            stored.emplace_back(sample.AsDouble(), index);
        };
        grid->OnEditRefused = [&](TKvNumericGrid&, const std::string& why) {
            refused.push_back(why);
        };
        // Column 2, row 3 is index 2 * 5 + 1 = 11. The grid is not yet editable, so the edit does
        // not start.
        grid->SetFocusCell(2, 3);
        QVERIFY(!grid->StartEdit());

        grid->SetEditable(true);
        QVERIFY(grid->StartEdit());
        // The editor opens with the cell's value without the %6d padding.
        QCOMPARE(grid->Editor()->text(), QStringLiteral("11"));
        grid->Editor()->setText(QStringLiteral("-40"));
        // Return stores the edited value into sample 11 through OnStoreCell.
        QTest::keyClick(grid->Editor(), Qt::Key_Return);
        QCOMPARE(stored, (std::vector<std::pair<double, std::uint64_t>>{{-40.0, 11}}));

        // Under an integer format 1.5 is refused and OnEditRefused is called once; after the
        // switch to a float format the same text is stored.
        QVERIFY(!grid->SetEditText(2, 3, QStringLiteral("1.5")));  // an integer format
        QCOMPARE(refused.size(), std::size_t{1});
        grid->SetFormat("%8.2f");
        QVERIFY(grid->SetEditText(2, 3, QStringLiteral("1.5")));
        QCOMPARE(stored.back(), (std::pair<double, std::uint64_t>{1.5, 11}));

        // Escape gives the edit up.
        QVERIFY(grid->StartEdit());
        grid->Editor()->setText(QStringLiteral("99"));
        // Escape closes the editor without a store, so stored keeps its two entries.
        QTest::keyClick(grid->Editor(), Qt::Key_Escape);
        QCOMPARE(stored.size(), std::size_t{2});

        // Scrolling ends the edit into the sample it was opened on, not the one the cell
        // shows next.
        QVERIFY(grid->StartEdit());
        grid->Editor()->setText(QStringLiteral("77"));
        // LineDown moves one row, taking Current from 0 to 5, and ends the open edit as it
        // scrolls.
        grid->ScrollBarScroll(ScrollCode::LineDown, 0);
        QCOMPARE(grid->Current(), std::uint64_t{5});
        QCOMPARE(stored.back(), (std::pair<double, std::uint64_t>{77.0, 11}));
        QVERIFY(!grid->Editor()->isVisible());
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::KvNumericGridTest)
#include "kvnumericgrid_test.moc"

// The Text page driven offscreen: the grid of the analysed channel, its scroll bar, the
// Real/Imag switch, the statistics strip of the rows on screen, the options panel and the
// edits written back into a recording opened for writing.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>

#include "analysis/samplestatistics.h"
#include "datasource/dataset.h"
#include "formfixture.h"
#include "viewer/kvnumericgrid.h"
#include "viewer/statsgrid.h"
#include "viewer/textform.h"
#include "viewer/textpage.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/statsstrip.h"
#include "viewmodel/userformat.h"

using namespace korvane;
using korvane::test::TestRecording;

namespace {

// Two complex channels: element e of frame f (I and Q of channel 0, then of channel 1).
int Value(int frame, int element) {
    // Values stay within -2500..2499 because the sum is never negative; for example, Value(0, 2) =
    // 2000 % 5000 - 2500 = -500 and Value(1, 2) = -493, so neighbouring frames differ by 7.
    return (frame * 7 + element * 1000) % 5000 - 2500;
}

TestRecording ComplexRecording() {
    TestRecording recording;
    recording.channels = 2;
    recording.frames = 3000;
    recording.complex = true;
    recording.value = Value;
    return recording;
}

QString Formatted(const char* format, double value) {
    // The parse result is dereferenced at once, so every format passed here must parse.
    return QString::fromStdString(UserFormat::Parse(format, kAnyNumberFormat)->Format(value));
}

// The strip's value row as the figures of element `element` over the frames on screen.
StatsRow ExpectedStrip(const TKvNumericGrid& grid, int element) {
    SampleStatistics statistics;
    // The width is set to 16 bits before any sample is added, so figures that depend on the bit
    // count match the strip's.
    statistics.SetBits(16);
    for (std::uint64_t i = 0; i < grid.PageSize(); ++i) {
        // Frames start at the grid's first shown frame, so the expected figures move with
        // scrolling; the cast to int holds for the few thousand frames these tests use.
        statistics.Add(Value(static_cast<int>(grid.Current() + i), element));
    }
    return StatsValueTexts(statistics);
}

QStringList StripValues(const TForm1& form) {
    QStringList cells;
    for (int column = 0; column < kStatsColumns; ++column) {
        // Row 0 holds the headings, such as "Min (Cnts)", so the figures are read from row 1.
        cells << form.Stats()->Cell(column, 1);
    }
    return cells;
}

QStringList Texts(const StatsRow& row) {
    QStringList cells;
    for (const std::string& text : row) {
        cells << QString::fromStdString(text);
    }
    return cells;
}

// Keeping the modification time as well as the bytes reveals a write even if it stored the same
// bytes again.
struct FileStamp {
    std::string bytes;
    timespec modified{};
};

FileStamp Stamp(const std::string& path) {
    struct stat status {};
    // A failed stat is not checked; the zero-initialised status then gives a zero time.
    stat(path.c_str(), &status);
    return {test::TempFolder::Read(path), status.st_mtim};
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
    return a.bytes == b.bytes && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

}  // namespace

// Qt Test runs init before and cleanup after each private slot, so every test gets a fresh folder,
// scripted user and window; m_user collects the messages the window shows.
class TextPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> m_folder;
    test::ScriptedUser m_user;
    std::unique_ptr<TForm1> m_form;

    // The strip's figures come from a job, as in the program.
    TForm1& Open(const TestRecording& layout, const std::function<void(Globals&)>& adjust = {}) {
        return test::OpenWindowOnPage(m_form, *m_folder, layout, TForm1::kTextPage, adjust, true);
    }
    // This is the same singleton the window reads and writes, so tests check what the window
    // stored.
    Globals& Settings() { return Globals::Instance(); }

private slots:
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() { test::EndWindowTest(m_form, m_folder); }

    void ScrollsSwitchesPartsAndTheStripFollowsTheRowsOnScreen() {
        TForm1& form = Open(ComplexRecording());
        // Choosing entry 1 and then calling the click handler switches to channel 1, whose real
        // part is element 2.
        form.AnalyzeEdit()->setCurrentIndex(1);
        form.AnalyzeEditClick();
        TKvNumericGrid& grid = *form.TextGrid();
        QToolButton* complexButton = form.TextTabSheet()->TextComplexButton();
        QVERIFY(complexButton->isVisible());
        QCOMPARE(complexButton->text(), QStringLiteral("Real"));
        grid.repaint();
        QVERIFY(grid.PageSize() > 10);
        // Column 1 of row 1 is frame 0 and column 2 is frame 1, which gives -500.0 and -493.0 in
        // "%11.1f".
        QCOMPARE(grid.CellText(1, 1), Formatted("%11.1f", Value(0, 2)));
        QCOMPARE(grid.CellText(2, 1), Formatted("%11.1f", Value(1, 2)));
        // QTRY_COMPARE polls because the strip is filled by a job, not during the repaint.
        QTRY_COMPARE(StripValues(form), Texts(ExpectedStrip(grid, 2)));

        // One page step moves the first shown frame by exactly one page, and the offset setting
        // and the Current field follow it.
        form.TextTabSheet()->TextScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        grid.repaint();
        QCOMPARE(grid.Current(), grid.PageSize());
        QCOMPARE(Settings().CurrentOffset, static_cast<double>(grid.Current()));
        QCOMPARE(form.Current()->text(), QString::number(grid.Current()));
        QCOMPARE(grid.CellText(1, 1),
                 Formatted("%11.1f", Value(static_cast<int>(grid.Current()), 2)));
        QTRY_COMPARE(StripValues(form), Texts(ExpectedStrip(grid, 2)));

        // Switching to Imag shows element 3 of the same frames, and the strip is recomputed for
        // it.
        complexButton->click();
        QCOMPARE(complexButton->text(), QStringLiteral("Imag"));
        grid.repaint();
        QCOMPARE(grid.CellText(1, 1),
                 Formatted("%11.1f", Value(static_cast<int>(grid.Current()), 3)));
        QTRY_COMPARE(StripValues(form), Texts(ExpectedStrip(grid, 3)));
        QCOMPARE(form.Stats()->Cell(0, 0), QStringLiteral("Min (Cnts)"));
    }

    void MarksTheBreakAndTakesFormatsFromTheOptionsPanel() {
        TestRecording recording;
        recording.channels = 1;
        recording.frames = 1000;
        TForm1& form = Open(recording, [](Globals& settings) { settings.Properties = true; });
        TKvNumericGrid& grid = *form.TextGrid();
        grid.repaint();
        const int cols = grid.Cols();
        bool failed = true;
        grid.CellText(1, 1, &failed);
        // The out flag is set for the cell at the break position only.
        QVERIFY(!failed);  // a break position of 0 marks nothing
        Settings().BreakIndex = 7;
        // Samples run row by row from column 1 and row 1; with 8 columns, sample 7 sits at (8, 1)
        // and sample 8 at (1, 2).
        grid.CellText(1 + 7 % cols, 1 + 7 / cols, &failed);
        QVERIFY(failed);
        grid.CellText(1 + 8 % cols, 1 + 8 / cols, &failed);
        QVERIFY(!failed);

        TTextForm* panel = form.TextForm();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->DataFormat()->text(), QStringLiteral("%11.1f"));
        panel->DataFormat()->setText(QStringLiteral("%n abc"));
        panel->DataFormat()->Commit();
        QCOMPARE(Settings().DataFormat, std::string("%n abc"));
        grid.repaint();
        // Cell (3, 1) holds sample 2 of the single channel.
        QCOMPARE(grid.CellText(3, 1), Formatted("% 9x", recording.value(2, 0)));
        QVERIFY(form.StatusPanelText(0).contains(QStringLiteral("Data Format")));

        panel->AddrFormat()->setCurrentIndex(1);
        panel->AddrFormatClick();
        QCOMPARE(Settings().AddressFormat, 1);
        grid.repaint();
        // Row r begins at sample (r - 1) * cols, so the label of row 3 is 2 * cols, here in
        // hexadecimal.
        QCOMPARE(grid.CellText(0, 3), Formatted("% 13x", 2 * cols));
        panel->AddrFormat()->setCurrentIndex(0);
        panel->AddrFormatClick();
        grid.repaint();
        QCOMPARE(grid.CellText(0, 3), Formatted("% 13d", 2 * cols));
        // Heading row 0 labels column c with the offset c - 1, so column 4 shows +3.
        QCOMPARE(grid.CellText(4, 0), Formatted("%+ 13d", 3));

        // The panel belongs to the Text page only.
        form.FormPageControl()->setCurrentIndex(TForm1::kTimePage);
        QVERIFY(!panel->isVisible());
    }

    void EditsWriteOnlyIntoARecordingOpenedForWriting() {
        TestRecording recording;
        recording.channels = 1;
        recording.frames = 200;
        TForm1& form = Open(recording);
        const std::string path = Settings().GetDataSet()->GetFileName();
        TKvNumericGrid& grid = *form.TextGrid();
        grid.repaint();
        // A recording opens read-only, so the grid starts out not editable.
        QVERIFY(!grid.Editable());
        const FileStamp before = Stamp(path);
        // Even a store that reaches the window is refused while "Read Only" is set.
        QVERIFY(grid.SetEditText(1, 1, QStringLiteral("5")));
        QCOMPARE(m_user.messages.size(), std::size_t{1});
        QVERIFY(SameStamp(Stamp(path), before));

        DataSet* dataSet = Settings().GetDataSet();
        // The read-only flag is changed between disabling and enabling the data set, and
        // RefreshView follows so the grid becomes editable.
        dataSet->SetEnabled(false);
        dataSet->SetReadOnly(false);
        dataSet->SetEnabled(true);
        form.RefreshView();
        QVERIFY(grid.Editable());
        grid.SetFocusCell(2, 1);
        QVERIFY(grid.StartEdit());
        grid.Editor()->setText(QStringLiteral("1234"));
        QTest::keyClick(grid.Editor(), Qt::Key_Return);
        QCOMPARE(grid.CellText(2, 1), QStringLiteral("     1234.0"));
        const std::string bytes = test::TempFolder::Read(path);
        // Cell (2, 1) is sample 1, stored as a 16-bit little-endian word in bytes 2 and 3: 1234
        // gives 210 and then 4.
        QCOMPARE(static_cast<unsigned char>(bytes[2]), 1234 & 0xFF);
        QCOMPARE(static_cast<unsigned char>(bytes[3]), 1234 >> 8);

        const FileStamp edited = Stamp(path);
        // 40000 draws a message naming it outside the range, and the file keeps the stamp it had
        // after the first edit.
        QVERIFY(grid.SetEditText(3, 1, QStringLiteral("40000")));
        QCOMPARE(m_user.messages.size(), std::size_t{2});
        QVERIFY(QString::fromStdString(m_user.messages.back().text)
                    .contains(QStringLiteral("outside")));
        QVERIFY(SameStamp(Stamp(path), edited));
    }

    // Counts stay whole; with scaling on the grid shows the scaled values, fraction and all.
    void ShowsScaledValuesWhileScalingIsOn() {
        TestRecording recording;
        recording.channels = 1;
        recording.frames = 100;
        TForm1& form = Open(recording, [](Globals& settings) {
            settings.DataFormat = "%8.3f";
            settings.InputSpan = 16384;  // 0.25 units per count of 16 bits
            settings.ApplyScaling();
        });
        TKvNumericGrid& grid = *form.TextGrid();
        grid.repaint();
        // Sample 1 is 10 counts; at 0.25 units per count the grid shows 2.500, and with scaling
        // off it shows 10.000.
        QCOMPARE(grid.CellText(2, 1), QStringLiteral("   2.500"));
        QCOMPARE(form.Stats()->Cell(0, 0), QStringLiteral("Min (mV)"));
        form.ScalingButton()->setChecked(false);
        form.ScalingButtonClick();
        grid.repaint();
        QCOMPARE(grid.CellText(2, 1), QStringLiteral("  10.000"));
    }

    void FollowsARecordingThatShrinks() {
        TestRecording recording;
        recording.channels = 1;
        recording.frames = 1000;
        TForm1& form = Open(recording, [](Globals& settings) { settings.CurrentOffset = 990; });
        TKvNumericGrid& grid = *form.TextGrid();
        grid.repaint();
        // An offset of 990 is pulled back so that the last page is full.
        QCOMPARE(grid.Current(), 1000 - grid.PageSize());
        // Another program cuts the file to 50 frames, less than a page, and the person
        // refreshes.
        std::filesystem::resize_file(Settings().GetDataSet()->GetFileName(), 100);
        form.RefreshButtonClick();
        grid.repaint();
        QCOMPARE(grid.GetSamples(), std::uint64_t{50});
        // With fewer frames than a page, the view restarts at frame 0.
        QCOMPARE(grid.Current(), std::uint64_t{0});
        QCOMPARE(Settings().CurrentOffset, 0.0);
        const int cols = grid.Cols();
        QCOMPARE(grid.CellText(1 + 49 % cols, 1 + 49 / cols),
                 Formatted("%11.1f", recording.value(49, 0)));
        // Past the last sample, the cells are empty.
        QCOMPARE(grid.CellText(1 + 50 % cols, 1 + 50 / cols), QString());
    }

    void PagesToTheLastRowOfTwoToTheFortySamples() {
        TestRecording recording;
        recording.channels = 1;
        recording.frames = 1;
        const std::string bin = test::WriteRecording(*m_folder, recording);
        const std::uint64_t samples = std::uint64_t{1} << 40;
        // Sparse: the file takes no room.
        std::filesystem::resize_file(bin, samples * 2);
        // The settings are started by hand because this file is written and extended here rather
        // than through Open.
        Globals& settings = test::StartSettings(bin);
        settings.ActivePage = TForm1::kTextPage;
        m_form = test::ShowForm(true);
        TKvNumericGrid& grid = *m_form->TextGrid();
        grid.repaint();
        QCOMPARE(grid.GetSamples(), samples);
        m_form->TextTabSheet()->TextScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        grid.repaint();
        QCOMPARE(grid.Current(), samples - grid.PageSize());
        // 2^40 minus one page is exactly representable as a double, so the comparison is exact.
        QCOMPARE(Settings().CurrentOffset, static_cast<double>(samples - grid.PageSize()));
        const int lastRow = grid.Rows();
        QCOMPARE(grid.CellText(0, lastRow),
                 Formatted("% 13d",
                           static_cast<double>(samples - static_cast<std::uint64_t>(grid.Cols()))));
        QCOMPARE(grid.CellText(grid.Cols(), lastRow), Formatted("%11.1f", 0));
        // The test waits here so that it ends with no statistics job running.
        QTRY_VERIFY(!m_form->IsTextStatisticsRunning());
    }
};

QTEST_MAIN(TextPageTest)
#include "textpage_test.moc"

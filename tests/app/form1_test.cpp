// The main window driven offscreen through its handlers; chart contents are read back
// through the chart adapter.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <cmath>

#include "datasource/dataset.h"
#include "formfixture.h"
#include "viewer/annotationtextform.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/sourceform.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewer/widgets/commitedit.h"

using namespace korvane;
using korvane::test::TestRecording;

namespace {

// Reads one Y value of a trace so the checks below can compare chart contents point by point.
double Y(const PESGraph& chart, int subset, int point) {
    return chart.YData(subset, point);
}

// True when every point of the subset still holds the chart's null Y value, meaning nothing of
// that trace was drawn; a chart with zero points also counts as undrawn.
bool SubsetUndrawn(const PESGraph& chart, int subset) {
    for (int p = 0; p < chart.Points(); ++p) {
        if (chart.YData(subset, p) != chart.NullDataValueY()) {
            return false;
        }
    }
    return true;
}

// Types text into an edit and commits it as Enter would.
void Enter(CommitLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->Commit();
}

// The pixel rectangle of a data rectangle on the amplitude chart's axis 0.
QRect PixelRect(const PESGraph& chart, double x1, double y1, double x2, double y2) {
    // Both corners go through DataToPixel on axis 0 and are normalized, so they may be given in
    // any order: a y1 of 900 above a y2 of 100 still gives a rectangle of positive height.
    return QRectF(chart.DataToPixel(x1, y1, 0), chart.DataToPixel(x2, y2, 0)).normalized().toRect();
}

// Answers the next modal dialog once it shows.
template <typename F>
void WhenDialogShows(F answer) {
    // The dialog runs modally and blocks the call that opens it, so the answer is queued on a zero
    // timer that fires inside the dialog's own event loop once it is up. A failing QVERIFY here
    // returns only from this lambda, and answer is then not called.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<TAnnotationTextForm*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        answer(dialog);
    });
}

}  // namespace

// Each test slot opens TForm1 through the fixture, drives it by calling its handlers or clicking
// its buttons, and then checks the settings singleton, the edits and the chart.
class Form1Test : public QObject {
    Q_OBJECT

private:
    // Temporary folder holding the recording and its description; it is handed to BeginWindowTest
    // before each test and to EndWindowTest after it.
    std::unique_ptr<test::TempFolder> m_folder;
    // Plays the user: tests set ctrlHeld, stopRequested and answer on it, and read back the beeps
    // and messages the window produced.
    test::ScriptedUser m_user;
    // The window under test. Resetting it destroys the window, which the storage tests use to make
    // it write or skip writing its settings.
    std::unique_ptr<TForm1> m_form;

    // Opens the window on a recording; adjust sets up the settings before it is built.
    TForm1& Open(const TestRecording& layout = {},
                 const std::function<void(Globals&)>& adjust = {}) {
        return test::OpenWindow(m_form, *m_folder, layout, adjust);
    }
    // Time plots run as jobs, as in the program.
    TForm1& OpenInBackground(const TestRecording& layout,
                             const std::function<void(Globals&)>& adjust) {
        // Open runs plots before the handler returns, so most tests can check the chart right
        // after a click; the background tests wait with QTRY_VERIFY instead.
        return test::OpenWindow(m_form, *m_folder, layout, adjust, true);
    }
    // The window reads and writes this shared Globals instance, so tests check values here as well
    // as in the edits.
    Globals& Settings() { return Globals::Instance(); }

private slots:
    // QtTest calls init before every test slot and cleanup after it, so each test gets a fresh
    // folder and window.
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() { test::EndWindowTest(m_form, m_folder); }

    void startShowsTheRecordingOnTheTimePage() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.GetDataSet()->SetChannel(2);
            settings.Leap = 100;
        });
        QVERIFY(form.windowTitle().endsWith("rec.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 5000"));
        // One list entry per channel of the default four-channel recording.
        QCOMPARE(form.AnalyzeEdit()->count(), 4);
        QCOMPARE(form.AnalyzeEdit()->currentText(), QString("Ch 2"));
        QCOMPARE(form.Leap()->text(), QString("100"));
        // The remembered span of 10000 is more than the set holds.
        QCOMPARE(form.DataSpan()->text(), QString("5000"));
        QCOMPARE(Settings().DataSpan, 5000.0);
        QVERIFY(form.DataSpan()->isVisible());

        PESGraph& graph = *form.Graph();
        QCOMPARE(graph.Subsets(), 4);
        // The chart keeps 2000 points per trace even though 5000 frames are shown.
        QCOMPARE(graph.Points(), 2000);
        QCOMPARE(graph.MainTitle(), QString("Amplitude vs. Time"));
        QCOMPARE(graph.XAxisLabel(), QString("mS"));
        QCOMPARE(graph.YAxisLabel(0), QString("Counts"));
        QVERIFY(graph.DrawnPointCount(3) > 0);
        QCOMPARE(form.Stats()->Cell(0, 0), QString("Min (Cnts)"));
        // The analysed channel 2 holds (frame % 100) * 10 + 2.
        QCOMPARE(form.Stats()->Cell(0, 1), QString("+2.0000000e+00"));
        // The maximum comes from frames where frame % 100 is 99: 99 * 10 + 2 = 992.
        QCOMPARE(form.Stats()->Cell(1, 1), QString("+9.9200000e+02"));
        QVERIFY(!form.GraphScrollBar()->isVisible());  // the span covers the set

        // Long hints of the controls go to the first status panel.
        QStatusTipEvent tip(form.LeapForward()->statusTip());
        QApplication::sendEvent(form.LeapForward(), &tip);
        QCOMPARE(form.StatusPanelText(0), QString("Leap Forward"));
    }

    void leapsMoveTheOffsetAndTheTimePageClampsIt() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.Leap = 100;
            settings.CurrentOffset = 4850;
            // Starting on the server page keeps the Time page's window clamp out of the first
            // leap.
            settings.ActivePage = TForm1::kServerPage;
        });
        // Away from the Time page only the leap's own limit applies.
        form.LeapForwardClick();
        // 4850 + 100 = 4900 is still inside the 5000 frames, so the leap is allowed although less
        // than a full window remains.
        QCOMPARE(Settings().CurrentOffset, 4900.0);
        QCOMPARE(form.Current()->text(), QString("4900"));
        // The Time page keeps a whole window on screen.
        form.FormPageControl()->setCurrentIndex(TForm1::kTimePage);
        // Showing the Time page pulls the offset back to 5000 - 1000 = 4000, so a whole 1000-frame
        // window fits.
        QCOMPARE(Settings().CurrentOffset, 4000.0);
        QCOMPARE(form.Current()->text(), QString("4000"));

        form.LeapBackClick();
        QCOMPARE(Settings().CurrentOffset, 3900.0);
        form.LeapFirstClick();
        QCOMPARE(Settings().CurrentOffset, 0.0);
        form.LeapLastClick();
        // Last places the window at the end: 5000 - 1000 = 4000.
        QCOMPARE(Settings().CurrentOffset, 4000.0);

        // A leap longer than the set: the last leap goes below 0 and is clamped to 0.
        form.Leap()->setText("8000");
        form.LeapLastClick();
        QCOMPARE(Settings().CurrentOffset, 0.0);
        QCOMPARE(form.Current()->text(), QString("0"));
        // The chart's visible X range follows the clamped offset down to 0.
        QCOMPARE(form.Graph()->VisibleRangeX().min, 0.0);
    }

    void aHexadecimalLeapMovesBy64AndEachEditKeepsItsRadix() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        // "0x40" is read as hexadecimal, so the leap becomes 64.
        form.Leap()->setText("0x40");
        form.LeapForwardClick();
        QCOMPARE(Settings().Leap, 64.0);
        QCOMPARE(Settings().CurrentOffset, 64.0);
        QCOMPARE(form.Current()->text(), QString("64"));

        Enter(form.Current(), "0x10");
        QCOMPARE(Settings().CurrentOffset, 16.0);
        form.LeapForwardClick();
        // 16 + 64 = 80 is shown as 0x50 because the Current edit was last given a hex value; the
        // Leap edit keeps its own hex text.
        QCOMPARE(form.Current()->text(), QString("0x50"));
        QCOMPARE(form.Leap()->text(), QString("0x40"));
    }

    void offsetEntriesTakeByteAddressesAndAreCorrected() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        // 4 channels of 2 bytes: byte 0x100 lies in frame 32.
        Enter(form.Current(), "&100");
        // 0x100 is 256 bytes, and 256 / 8 bytes per frame = 32.
        QCOMPARE(Settings().CurrentOffset, 32.0);
        // A byte-address entry is echoed back as an eight-digit hexadecimal frame number.
        QCOMPARE(form.Current()->text(), QString("0x00000020"));
        // Frame 32 at 1000 frames per millisecond starts the chart at 0.032 ms.
        QCOMPARE(form.Graph()->VisibleRangeX().min, 32 / 1000.0);

        // A negative offset is corrected to 0 with a beep.
        Enter(form.Current(), "-5");
        QCOMPARE(Settings().CurrentOffset, 0.0);
        QCOMPARE(form.Current()->text(), QString("0"));
        QCOMPARE(m_user.beeps, 1);

        // Text that is not a number leaves the offset unchanged and shows a message. It does not
        // beep, since the count reaches only 2 after the leap correction below.
        Enter(form.Current(), "12a");
        QCOMPARE(Settings().CurrentOffset, 0.0);
        QCOMPARE(m_user.messages.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(m_user.messages[0].text),
                 QString("'12a' is not a valid integer value"));

        // A leap of 0 is corrected to 1 with a beep.
        Enter(form.Leap(), "0");
        QCOMPARE(Settings().Leap, 1.0);
        QCOMPARE(form.Leap()->text(), QString("1"));
        QCOMPARE(m_user.beeps, 2);
    }

    void spanCommandsAndTheirCorrections() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 3000;
            settings.Leap = 100;
        });
        form.GraphTabSheet()->ZoomOutButton()->click();
        // 6000 is more than the 5000 frames: corrected with a beep.
        QCOMPARE(form.DataSpan()->text(), QString("5000"));
        QCOMPARE(Settings().DataSpan, 5000.0);
        QCOMPARE(m_user.beeps, 1);
        // Zoom in halves the corrected span: 5000 / 2 = 2500.
        form.ZoomInButtonClick();
        QCOMPARE(Settings().DataSpan, 2500.0);
        // Leap in narrows the span by the leap of 100 (2500 to 2400), and leap out widens it back
        // by 100.
        form.LeapInButtonClick();
        QCOMPARE(Settings().DataSpan, 2400.0);
        form.LeapOutButtonClick();
        QCOMPARE(Settings().DataSpan, 2500.0);
        // A span of 2 is raised to 4 with a second beep.
        Enter(form.DataSpan(), "2");
        QCOMPARE(Settings().DataSpan, 4.0);
        QCOMPARE(form.DataSpan()->text(), QString("4"));
        QCOMPARE(m_user.beeps, 2);
        // A 4-frame span covers only part of the 5000 frames, so the scroll bar appears.
        QVERIFY(form.GraphScrollBar()->isVisible());
    }

    void aSpanBelowAThousandRepeatsValues() {
        TestRecording layout;
        layout.channels = 1;
        // Each sample equals its frame number, so a point's Y names the frame it was taken from.
        layout.value = [](int frame, int) { return frame; };
        TForm1& form = Open(layout, [](Globals& settings) { settings.DataSpan = 500; });
        const PESGraph& graph = *form.Graph();
        // Half a frame per pair: every other pair shows the previous frame again.
        QCOMPARE(Y(graph, 0, 3), 1.0);
        QCOMPARE(Y(graph, 0, 4), 1.0);
        QCOMPARE(Y(graph, 0, 5), 1.0);
        QCOMPARE(Y(graph, 0, 7), 2.0);
    }

    void rectangleZoomsStackAndUndo() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        PESGraph& graph = *form.Graph();
        QToolButton* level = form.GraphTabSheet()->ZoomLevelButton();
        // With no rectangle zoom the level reads "(0)" and the button cannot be pressed.
        QCOMPARE(level->text(), QString("(0)"));
        QVERIFY(!level->isEnabled());

        // X is in milliseconds (1000 kHz): 0.2 .. 0.6 ms are frames 200 .. 600.
        graph.ZoomRectangleSelected(PixelRect(graph, 0.2, 900, 0.6, 100));
        // The tolerances of 2 and 3 frames allow for the rectangle being rounded to whole pixels.
        QVERIFY(std::abs(Settings().CurrentOffset - 200) <= 2);
        QVERIFY(std::abs(Settings().DataSpan - 400) <= 3);
        QCOMPARE(level->text(), QString("(1)"));
        const double firstOffset = Settings().CurrentOffset;
        const double firstSpan = Settings().DataSpan;
        // The second rectangle, 0.1 to 0.2 ms past the first offset, lies inside the first zoom's
        // window and stacks a second level.
        graph.ZoomRectangleSelected(
            PixelRect(graph, firstOffset / 1000 + 0.1, 900, firstOffset / 1000 + 0.2, 100));
        QCOMPARE(level->text(), QString("(2)"));
        QVERIFY(level->isEnabled());

        // Clicking the level button pops one zoom and restores exactly the offset and span the
        // first zoom set.
        level->click();
        QCOMPARE(level->text(), QString("(1)"));
        QCOMPARE(Settings().CurrentOffset, firstOffset);
        QCOMPARE(Settings().DataSpan, firstSpan);
        // One zoom level is still on the stack, so the chart stays zoomed.
        QVERIFY(graph.IsZoomed());

        // Typing a span forgets the zooms.
        Enter(form.DataSpan(), "1000");
        QCOMPARE(level->text(), QString("(0)"));
        QVERIFY(!level->isEnabled());
        QVERIFY(!graph.IsZoomed());
    }

    void theScrollBarMovesTheWindowUnlessTrackedWithCtrl() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        QScrollBar* bar = form.GraphScrollBar();
        QVERIFY(bar->isVisible());
        // The page step is span * 1000 / frames: 1000 * 1000 / 5000 = 200.
        QCOMPARE(bar->pageStep(), 200);

        form.GraphScrollBarScroll(ScrollCode::PageDown, 0);
        // Page down moves the offset by one span, from 0 to 1000; the bar shows that as 1000 *
        // 1000 / 5000 = 200.
        QCOMPARE(Settings().CurrentOffset, 1000.0);
        QCOMPARE(bar->value(), 200);
        QCOMPARE(form.Current()->text(), QString("1000"));

        const std::vector<double> before(form.Graph()->YData().begin(),
                                         form.Graph()->YData().end());
        m_user.ctrlHeld = true;
        // With Ctrl held, tracking the thumb leaves both the offset and the chart's visible range
        // at 1000 frames (1.0 ms).
        form.GraphScrollBarScroll(ScrollCode::Track, 750);
        QCOMPARE(Settings().CurrentOffset, 1000.0);
        QCOMPARE(form.Graph()->VisibleRangeX().min, 1.0);
        m_user.ctrlHeld = false;
        // Without Ctrl, the same track position moves the offset to 3000 and the chart with it.
        form.GraphScrollBarScroll(ScrollCode::Track, 750);
        QCOMPARE(Settings().CurrentOffset, 3000.0);
        QCOMPARE(form.Graph()->VisibleRangeX().min, 3.0);
        form.GraphScrollBarScroll(ScrollCode::Bottom, 0);
        // Bottom goes to the last whole window: 5000 - 1000 = 4000.
        QCOMPARE(Settings().CurrentOffset, 4000.0);
    }

    void aDisabledChannelStillFeedsTheStrip() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            // Bits 0, 2 and 3 are set and bit 1 is clear, so channel 1 is not drawn even though it
            // is the analysed channel.
            settings.GraphEnable = 0b1101;
            settings.GetDataSet()->SetChannel(1);
        });
        const PESGraph& graph = *form.Graph();
        QVERIFY(SubsetUndrawn(graph, 1));
        QVERIFY(!SubsetUndrawn(graph, 0));
        // The strip still shows channel 1's statistics: a minimum of 1 and a maximum of 99 * 10 +
        // 1 = 991.
        QCOMPARE(form.Stats()->Cell(0, 1), QString("+1.0000000e+00"));
        QCOMPARE(form.Stats()->Cell(1, 1), QString("+9.9100000e+02"));
        // The legend lists only the enabled channels.
        QVERIFY(graph.LegendSubsets() == (std::vector<int>{0, 2, 3}));

        // With the strip hidden it is not filled.
        form.StatisticsButtonClick();
        QVERIFY(!form.StatsPanel()->isVisible());
        QVERIFY(!Settings().Details);
    }

    void bitViewDrawsBitsInTheLineColoursAfterTheChannels() {
        TestRecording layout;
        layout.bits = 12;
        TForm1& form = Open(layout, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.EnableDigitalView = true;
            settings.DigitalViewChannel = 1;
        });
        const PESGraph& graph = *form.Graph();
        // Each of the 12 bits of channel 1 becomes its own subset after the 4 channel subsets,
        // drawn on a second axis.
        QCOMPARE(graph.Subsets(), 4 + 12);
        QCOMPARE(graph.AxisCount(), 2);
        QCOMPARE(graph.YAxisLabel(1), QString("Ch 1 Bits"));
        for (int b = 0; b < 12; ++b) {
            // Bit b takes line colour 4 + b, so the bit colours continue after the four channel
            // colours.
            QCOMPARE(graph.SubsetColor(4 + b),
                     Settings().LineColor[static_cast<std::size_t>(4 + b)]);
            QCOMPARE(graph.SubsetLabel(4 + b), QString("Bit %1").arg(b));
        }
        QVERIFY(form.GraphTabSheet()->DigitalViewButton()->isChecked());
        QVERIFY(form.GraphTabSheet()->MultiAxesScrollBar()->isVisible());

        // Clicking the checked bit-view button turns the view off and rebuilds the chart with only
        // the 4 channels on one axis.
        form.GraphTabSheet()->DigitalViewButton()->click();
        QVERIFY(!Settings().EnableDigitalView);
        QCOMPARE(form.Graph()->Subsets(), 4);
        QCOMPARE(form.Graph()->AxisCount(), 1);
    }

    void complexDataHasAPhaseAxisAndAConstellationWithoutTheDiagonal() {
        TestRecording layout;
        layout.channels = 2;
        layout.complex = true;
        // Channel 0: I = Q on even frames (never drawn), (3, 4) on odd ones.
        layout.value = [](int frame, int element) {
            if (element >= 2) {
                return 100 + element;
            }
            return frame % 2 == 0 ? 7 : (element == 0 ? 3 : 4);
        };
        TForm1& form = Open(layout, [](Globals& settings) { settings.DataSpan = 1000; });
        // The two complex channels give 4 subsets, with phase on axis 1.
        QCOMPARE(form.Graph()->Subsets(), 4);
        QCOMPARE(form.Graph()->YAxisLabel(1), QString("Phase (deg)"));
        QVERIFY(
            form.GraphTabSheet()->TimePageControl()->isTabVisible(TimePage::kConstellationPage));
        // The bit view is not offered for complex data.
        QVERIFY(!form.GraphTabSheet()->DigitalViewButton()->isVisible());
        const PESGraph& constellation = *form.ConstellationGraph();
        // The constellation has one subset per channel.
        QCOMPARE(constellation.Subsets(), 2);
        QCOMPARE(constellation.MainTitle(), QString("Q vs I"));
        int drawn = 0;
        for (int p = 0; p < constellation.Points(); ++p) {
            const double i = constellation.XData(0, p);
            // Points left at the null X value are skipped. Only odd frames are drawn, so every
            // drawn point must be (3, 4).
            if (i == constellation.NullDataValueX()) {
                continue;
            }
            ++drawn;
            QCOMPARE(i, 3.0);
            QCOMPARE(constellation.YData(0, p), 4.0);
        }
        QVERIFY(drawn > 0);
    }

    void measureClicksAnnotateTheDistance() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.TimeGraph.CursorMode = 1;
        });
        PESGraph& graph = *form.Graph();
        // A cursor mode of 1 in the settings puts the chart in hot-spot mode, so clicks reach
        // GraphGraphHotSpot.
        QCOMPARE(graph.CursorMode(), PESGraph::kCursorHotSpot);
        form.GraphGraphHotSpot(0.1, 50, 0);
        form.GraphGraphHotSpot(0.35, 80, 0);
        // Each measure click beeps once.
        QCOMPARE(m_user.beeps, 2);
        const auto& marks = graph.GraphAnnotations();
        QCOMPARE(marks.size(), std::size_t{2});
        QCOMPARE(marks[0].type, PESGraph::kAnnotationMeasure);
        // The first click only sets the start mark and has no text.
        QCOMPARE(marks[0].text, QString());
        // The second mark gives the distance from the first: 0.35 - 0.1 = 0.25 ms, 1 / 0.25 ms = 4
        // kHz, and 80 - 50 = 30 counts.
        QCOMPARE(marks[1].text, QString("0.25 mS   4 KHz   30 Counts"));
        QCOMPARE(marks[1].x, 0.35);

        // They stay through a refresh and go with the clear button.
        form.RefreshButtonClick();
        QCOMPARE(graph.GraphAnnotations().size(), std::size_t{2});
        form.GraphTabSheet()->ClearManualAnnotationsButton()->click();
        QCOMPARE(graph.GraphAnnotations().size(), std::size_t{0});
    }

    void aManualAnnotationTakesTheDialogsText() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.TimeGraph.CursorMode = 1;
        });
        QToolButton* manual = form.GraphTabSheet()->ManualTimeAnnotationButton();
        manual->setChecked(true);
        // The answer must be queued before the click, because GraphGraphHotSpot does not return
        // until the modal dialog closes.
        WhenDialogShows([](TAnnotationTextForm* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Annotation Text"));
            // The dialog opens with the clicked coordinates as its text.
            QCOMPARE(dialog->Text(), QString(" (0.25,12.5)"));
            dialog->TextEdit()->setText("spike");
            dialog->OkButton()->click();
        });
        form.GraphGraphHotSpot(0.25, 12.5, 0);
        // Manual mode covers a single click: the button unchecks itself after the annotation is
        // placed.
        QVERIFY(!manual->isChecked());
        const auto& marks = form.Graph()->GraphAnnotations();
        QCOMPARE(marks.size(), std::size_t{1});
        QCOMPARE(marks[0].text, QString("spike"));
        QCOMPARE(marks[0].type, PESGraph::kAnnotationText);

        manual->setChecked(true);
        // Cancel adds no annotation, but the manual button still unchecks.
        WhenDialogShows([](TAnnotationTextForm* dialog) { dialog->CancelButton()->click(); });
        form.GraphGraphHotSpot(0.5, 1, 0);
        QVERIFY(!manual->isChecked());
        QCOMPARE(form.Graph()->GraphAnnotations().size(), std::size_t{1});
    }

    void aBreakInTheWindowIsMarkedOnce() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        // A break at frame 600 falls inside the 0 to 1000 window.
        Settings().BreakIndex = 600;
        form.RefreshButtonClick();
        // A second refresh must not add a second line for the same break.
        form.RefreshButtonClick();
        const auto& lines = form.Graph()->VertLineAnnotations();
        QCOMPARE(lines.size(), std::size_t{1});
        QCOMPARE(lines[0].text, QString(" Break 600"));
        QCOMPARE(lines[0].color, Settings().BreakColor);
    }

    void aStopRequestLeavesTheTracesUndrawn() {
        TForm1& form = Open({}, [](Globals& settings) { settings.DataSpan = 1000; });
        // With a stop request pending the plot stops at once and draws no trace; clearing the
        // request lets the next refresh draw.
        m_user.stopRequested = true;
        form.RefreshButtonClick();
        for (int s = 0; s < 4; ++s) {
            QVERIFY(SubsetUndrawn(*form.Graph(), s));
        }
        m_user.stopRequested = false;
        form.RefreshButtonClick();
        QVERIFY(!SubsetUndrawn(*form.Graph(), 0));
    }

    // A stop (Escape or Ctrl) in the middle of a window: the plot ends soon, and what it had
    // read is drawn, the rest of every trace left undrawn; the next plot draws it whole.
    void aPlotStoppedMidWindowDrawsWhatItHadRead() {
        TestRecording layout;
        layout.frames = 20000;
        // A 20000-frame window is long enough for the plot to be caught part way through.
        TForm1& form = OpenInBackground(layout, [](Globals& settings) {
            settings.DataSpan = 20000;
            settings.Details = true;
        });
        test::PlotHold hold;
        // The hold pauses the plot job part way so the test can act while it runs; Held() reports
        // that it has stopped there.
        hold.Install(form);
        form.RefreshButtonClick();
        QTRY_VERIFY(hold.Held());
        QVERIFY(form.IsPlotting());
        QTRY_VERIFY(form.StatusPanelText(0).startsWith("Plotting... "));

        // The stop request is seen while the plot is held, and the plot ends without reading the
        // rest of the window.
        m_user.stopRequested = true;
        QTRY_VERIFY(!form.IsPlotting());
        m_user.stopRequested = false;
        QVERIFY(hold.Stopped());
        const PESGraph& graph = *form.Graph();
        for (int s = 0; s < 4; ++s) {
            // The first 4096 frames of 20000: about a fifth of each trace.
            QVERIFY(graph.DrawnPointCount(s) > 300);
            QVERIFY(graph.DrawnPointCount(s) < 1000);
            QCOMPARE(graph.YData(s, 1999), graph.NullDataValueY());
        }
        QCOMPARE(graph.VisibleRangeX().min, 0.0);
        // The X range still spans the whole requested window: 20000 frames are 20 ms.
        QCOMPARE(graph.VisibleRangeX().max, 20.0);
        // The plotting message is cleared once the plot ends.
        QVERIFY(form.StatusPanelText(0).isEmpty());
        QCOMPARE(form.Stats()->Cell(0, 1), QString("+0.0000000e+00"));

        // The next refresh starts fresh and draws the window to its last point.
        form.RefreshButtonClick();
        QTRY_VERIFY(!form.IsPlotting());
        for (int s = 0; s < 4; ++s) {
            QVERIFY(graph.YData(s, 1999) != graph.NullDataValueY());
        }
    }

    // A command while a plot runs starts the plot it needs at once; the running one is
    // stopped and never drawn.
    void aCommandDuringAPlotReplacesIt() {
        TForm1& form = OpenInBackground({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.Leap = 500;
        });
        test::PlotHold hold;
        hold.Install(form);
        form.RefreshButtonClick();
        QTRY_VERIFY(hold.Held());
        // The leap takes effect at once even though the held plot has not finished.
        form.LeapForwardClick();
        QCOMPARE(Settings().CurrentOffset, 500.0);
        QTRY_VERIFY(!form.IsPlotting());
        QVERIFY(hold.Stopped());
        // The chart shows the new window starting at 500 frames (0.5 ms), drawn to the last point,
        // so the stopped plot's partial traces never reached it.
        QCOMPARE(form.Graph()->VisibleRangeX().min, 0.5);
        for (int s = 0; s < 4; ++s) {
            QVERIFY(!SubsetUndrawn(*form.Graph(), s));
            QVERIFY(form.Graph()->YData(s, 1999) != form.Graph()->NullDataValueY());
        }
    }

    // The channel and the scaling chosen while a plot runs are what the next plot shows.
    void theChannelAndScalingChosenDuringAPlotAreShown() {
        TForm1& form = OpenInBackground({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.Details = true;
        });
        test::PlotHold hold;
        hold.Install(form);
        form.RefreshButtonClick();
        QTRY_VERIFY(hold.Held());
        // The index is set on the combo box and the click handler is then called directly, as a
        // user's choice would call it.
        form.AnalyzeEdit()->setCurrentIndex(2);
        form.AnalyzeEditClick();
        // Scaling is on before the button is cleared.
        QVERIFY(Settings().GetDataSet()->GetScalingEnabled());
        form.ScalingButton()->setChecked(false);
        form.ScalingButtonClick();
        QTRY_VERIFY(!form.IsPlotting());
        QCOMPARE(Settings().GetDataSet()->GetChannel(), 2);
        QVERIFY(!Settings().GetDataSet()->GetScalingEnabled());
        // Turning scaling off updates both the data set and the stored setting.
        QVERIFY(!Settings().EnableScaling);
        // The strip shows the channel the list names: channel 2 holds (frame % 100) * 10 + 2.
        QCOMPARE(form.Stats()->Cell(0, 1), QString("+2.0000000e+00"));
        // With scaling off, the X axis is labelled in samples rather than mS.
        QCOMPARE(form.Graph()->XAxisLabel(), QString("Sample #"));
    }

    void closingUnderRemoteControlNeedsCtrlAndYes() {
        TForm1& form = Open();
        // Without a remote controller the window may close.
        QVERIFY(form.FormCloseQuery());
        form.SetRemoteControlCount(1);
        // With one remote controller closing is refused, and the user is told with an OK-only
        // message.
        QVERIFY(!form.FormCloseQuery());
        QCOMPARE(m_user.messages.back().buttons, MessageButtons::Ok);
        m_user.ctrlHeld = true;
        m_user.answer = MessageResult::No;
        // Ctrl held asks a Yes/No question; No still refuses, and only Yes lets the window close.
        QVERIFY(!form.FormCloseQuery());
        m_user.answer = MessageResult::Yes;
        QVERIFY(form.FormCloseQuery());
        QCOMPARE(m_user.messages.back().buttons, MessageButtons::YesNo);
        // The count is reset so the window is no longer under remote control when cleanup runs.
        form.SetRemoteControlCount(0);
    }

    void theSourceDialogSwapsTheRecordingAndForgetsItsMarks() {
        TForm1& form = Open({}, [](Globals& settings) {
            settings.DataSpan = 1000;
            settings.TimeGraph.CursorMode = 1;
        });
        TestRecording other;
        other.channels = 2;
        other.frames = 3000;
        const std::string otherBin = test::WriteRecording(*m_folder, other, "other");
        form.GraphGraphHotSpot(0.1, 50, 0);
        // The auto-refresh timer is started so the test can see that the source dialog stops it.
        form.TimerUpdateButton()->click();
        QVERIFY(form.RefreshTimer()->isActive());

        // Cancel keeps the recording and the marks.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<TSourceForm*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            // Cancel leaves the current recording loaded.
            dialog->FileCancelActionExecute();
        });
        form.SourceFormButtonClick();
        // Opening the source dialog stops auto refresh and unchecks its button even when the
        // dialog is cancelled.
        QVERIFY(!form.RefreshTimer()->isActive());
        QVERIFY(!form.TimerUpdateButton()->isChecked());
        QCOMPARE(form.Graph()->GraphAnnotations().size(), std::size_t{1});
        QCOMPARE(form.AnalyzeEdit()->count(), 4);

        QTimer::singleShot(0, [otherBin] {
            auto* dialog = qobject_cast<TSourceForm*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->SelectDataFile(QString::fromStdString(otherBin));
            dialog->FileViewActionExecute();
        });
        form.SourceFormButtonClick();
        QVERIFY(form.windowTitle().endsWith("other.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 3000"));
        // Viewing the other recording rebuilds the channel list and the chart for its 2 channels
        // and 3000 frames.
        QCOMPARE(form.AnalyzeEdit()->count(), 2);
        QCOMPARE(form.Graph()->Subsets(), 2);
        QVERIFY(form.Graph()->GraphAnnotations().empty());
        // The marks of the previous recording are cleared from both the chart and the form's
        // stored list.
        QVERIFY(form.AnnotationList(TForm1::kAmplitudeMarks).empty());

        QTimer::singleShot(0, [] {
            // Exit in the source dialog ends the program, not just the dialog.
            qobject_cast<TSourceForm*>(QApplication::activeModalWidget())->FileExitActionExecute();
        });
        form.SourceFormButtonClick();
        QVERIFY(form.IsTerminating());
    }

    // The scroll bar follows the window and the recording shown: a window narrowed by a
    // rectangle zoom, or a recording chosen in the source dialog, longer than the span
    // can be scrolled through, and the thumb shows the span's share.
    void theScrollBarFollowsZoomsAndTheRecordingChosen() {
        TForm1& form = Open();
        QScrollBar* bar = form.GraphScrollBar();
        QVERIFY(!bar->isVisible());  // 5000 frames, all shown
        PESGraph& graph = *form.Graph();
        graph.ZoomRectangleSelected(PixelRect(graph, 1.0, 900, 2.0, 100));
        // The rectangle from 1 to 2 ms covers about 1000 frames; at about 10 frames per pixel the
        // result may be off by up to 25.
        QVERIFY(std::abs(Settings().DataSpan - 1000) <= 25);  // a pixel is ~10 frames
        QVERIFY(bar->isVisible());
        // The thumb shows the span's share of the recording: span * 1000 / 5000, for example 1000
        // * 1000 / 5000 = 200.
        QCOMPARE(bar->pageStep(), static_cast<int>(Settings().DataSpan * 1000 / 5000));
        // Popping the only zoom level restores the full 5000-frame span, and the bar hides again.
        form.ZoomLevelButtonClick();
        QCOMPARE(Settings().DataSpan, 5000.0);
        QVERIFY(!bar->isVisible());

        TestRecording longer;
        longer.frames = 50000;
        const std::string longerBin = test::WriteRecording(*m_folder, longer, "longer");
        QTimer::singleShot(0, [longerBin] {
            auto* dialog = qobject_cast<TSourceForm*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            dialog->SelectDataFile(QString::fromStdString(longerBin));
            dialog->FileViewActionExecute();
        });
        form.SourceFormButtonClick();
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 50000"));
        QVERIFY(Settings().DataSpan < 50000);
        QVERIFY(bar->isVisible());
        // For the 50000-frame recording the page step is span * 1000 / 50000.
        QCOMPARE(bar->pageStep(), static_cast<int>(Settings().DataSpan * 1000 / 50000));
    }

    void theAutoRefreshTimerFollowsItsButtonAndTheUpdateRate() {
        TForm1& form = Open({}, [](Globals& settings) { settings.UpdateRate = 3; });
        form.TimerUpdateButton()->click();
        QVERIFY(form.RefreshTimer()->isActive());
        // An update rate of 3 gives a 1000 ms interval.
        QCOMPARE(form.RefreshTimer()->interval(), 1000);
        form.TimerUpdateButton()->click();
        QVERIFY(!form.RefreshTimer()->isActive());
    }

    // A plot of a long window outlasts a short refresh interval: the ticks that come while
    // it runs must let it finish, or the traces are cut short at every tick, for ever.
    void autoRefreshTicksLetARunningPlotFinish() {
        TForm1& form = OpenInBackground({}, [](Globals& settings) { settings.DataSpan = 1000; });
        test::PlotHold hold;
        hold.Install(form);
        form.RefreshButtonClick();
        QTRY_VERIFY(hold.Held());
        for (int tick = 0; tick < 3; ++tick) {
            // Each tick is called directly while the plot is held, and none of them may stop or
            // restart the running plot.
            form.RefreshTimerTimer();
        }
        QVERIFY(hold.Held());
        hold.Release();
        QTRY_VERIFY(!form.IsPlotting());
        // The plot ran to its end: the hold was released, not stopped.
        QVERIFY(!hold.Stopped());
        for (int s = 0; s < 4; ++s) {
            QVERIFY(form.Graph()->YData(s, 1999) != form.Graph()->NullDataValueY());
        }
    }

    // Viewing a recording changes nothing on disk: its description keeps its bytes, its
    // inode and its mode, though the span it asks for is more than the data holds.
    void viewingAndClosingLeaveTheDescriptionAsItWas() {
        TestRecording layout;
        // The description asks for a span of 10000, more than the 5000 frames the recording holds.
        layout.extraData = "File Name=rec.bin\nData Span=10000\n";
        Open(layout);
        const std::string description = m_folder->File("rec.bdd");
        // The inode is recorded so the test can tell whether the file was replaced by a new one,
        // not only whether its bytes changed.
        struct stat before {};
        QCOMPARE(stat(description.c_str(), &before), 0);
        const std::string text = test::TempFolder::Read(description);
        // The span is corrected in memory only, and the description keeps asking for 10000.
        QCOMPARE(Settings().DataSpan, 5000.0);
        // Destroying the window is when changes to the description would be written.
        m_form.reset();
        struct stat after {};
        QCOMPARE(stat(description.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(test::TempFolder::Read(description), text);
    }

    // A change to a read-only description is not saved, and the file keeps its mode.
    void aReadOnlyDescriptionStaysAsItIs() {
        Open();
        const std::string description = m_folder->File("rec.bdd");
        // The description is made read-only before a change is made that would otherwise be saved.
        chmod(description.c_str(), 0444);
        const std::string text = test::TempFolder::Read(description);
        Enter(m_form->DataSpan(), "1000");
        // The span entry marks the description as changed, so closing the window has something to
        // save.
        QVERIFY(Settings().DescriptionChanged());
        m_form.reset();
        struct stat after {};
        QCOMPARE(stat(description.c_str(), &after), 0);
        // Only the permission bits are compared; they must still be read-only.
        QCOMPARE(after.st_mode & 07777, 0444u);
        QCOMPARE(test::TempFolder::Read(description), text);
    }

    void placementAndPagesAreStoredWhenTheWindowGoes() {
        // The previous value is kept so the environment can be restored before the next test.
        const QByteArray previous = qgetenv("KORVANE_CONFIG_HOME");
        // Pointing the config home into the temporary folder makes the stored window placement
        // land there.
        qputenv("KORVANE_CONFIG_HOME", QByteArray::fromStdString(m_folder->File("config")));
        const std::string bin = test::WriteRecording(*m_folder, {});
        test::StartSettings(bin, true);
        m_form = test::ShowForm();
        m_form->resize(700, 500);
        m_form->FormPageControl()->setCurrentIndex(TForm1::kSummaryPage);
        // The span edit is hidden away from the Time page.
        QVERIFY(!m_form->DataSpan()->isVisible());
        // Destroying the window stores its size in the settings file and its active page in the
        // description.
        m_form.reset();
        qputenv("KORVANE_CONFIG_HOME", previous);

        const std::string store =
            test::TempFolder::Read(m_folder->File("config/Zentarel/Korvane.conf"));
        QVERIFY(store.find("FormWidth=700") != std::string::npos);
        QVERIFY(store.find("FormHeight=500") != std::string::npos);
        const std::string description = test::TempFolder::Read(m_folder->File("rec.bdd"));
        // The page index is stored in the recording's description, not in the settings file.
        QVERIFY(description.find("Active Page=3") != std::string::npos);
    }
};

// QTEST_MAIN creates the application and runs every private slot with init and cleanup around it.
// Because the class is declared in this source file, its moc output is included at the end.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"

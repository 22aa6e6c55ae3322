// The Graph Options panel of the Time page, driven offscreen through the main window: its
// controls against the settings and the description, and the continuity searches.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "formfixture.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/graphform.h"
#include "viewer/timeconversions.h"
#include "viewer/widgets/commitedit.h"

using namespace korvane;
using korvane::test::Choose;
using korvane::test::Enter;
using korvane::test::TestRecording;

namespace {

// One channel stepping by 7 and wrapping by 83 (never a jump of 100, never equal
// neighbours), except a plateau of 200 at frames 3000 and 3001 and a pair of 5 at frames
// 7000 and 7001.
TestRecording Searchable(int frames = 10000) {
    // Frame f holds (f * 7) % 90 outside the two pairs, so neighbours differ by +7 or -83 and
    // never reach 100. Frame 2999 holds 23 (20993 - 233 * 90), so stepping onto the 200 at frame
    // 3000 is a jump of 177.
    TestRecording layout;
    layout.channels = 1;
    layout.frames = frames;
    layout.value = [](int frame, int) {
        if (frame == 3000 || frame == 3001) {
            return 200;
        }
        if (frame == 7000 || frame == 7001) {
            return 5;
        }
        return (frame * 7) % 90;
    };
    return layout;
}

// Looks for a vertical-line annotation on the chart whose text matches exactly, including any
// leading space.
bool HasBreakMark(const PESGraph& graph, const QString& text) {
    for (const VertLineAnnotation& line : graph.VertLineAnnotations()) {
        if (line.text == text) {
            return true;
        }
    }
    return false;
}

}  // namespace

class GraphFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> m_folder;
    test::ScriptedUser m_user;
    std::unique_ptr<TForm1> m_form;

    // Every test starts on the Time page with the panel shown ("Properties" on) and a view of
    // frames 0 to 999. Its middle is therefore 500, which the searches start from. The adjust
    // callback runs last, so a test can override any of these values.
    TForm1& Open(const TestRecording& layout, const std::function<void(Globals&)>& adjust = {}) {
        return test::OpenWindowOnPage(m_form, *m_folder, layout, TForm1::kTimePage,
                                      [&](Globals& settings) {
                                          settings.Properties = true;
                                          settings.CurrentOffset = 0;
                                          settings.DataSpan = 1000;
                                          if (adjust) {
                                              adjust(settings);
                                          }
                                      });
    }
    Globals& Settings() { return Globals::Instance(); }
    // The searches run asynchronously, so tests poll for up to ten seconds before reading
    // BreakIndex and CurrentOffset.
    void WaitForSearch(TGraphForm& panel) { QTRY_VERIFY_WITH_TIMEOUT(!panel.IsSearching(), 10000); }

private slots:
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() { test::EndWindowTest(m_form, m_folder); }

    void theControlsRoundTripThroughTheSettings() {
        // GraphEnable 0b0101 sets bits 0 and 2, so list items 0 and 2 are checked and items 1 and
        // 3 are unchecked.
        TForm1& form = Open(TestRecording{}, [](Globals& settings) {
            settings.TimeGraph.UpperLimit = 900;
            settings.Break = 42.5;
            settings.SeamSize = 512;
            settings.GraphEnable = 0b0101;
        });
        TGraphForm& panel = *form.GraphForm();
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.windowTitle(), QString("Graph Options"));
        // The panel is placed just right of the main window's frame, with its top edge level with
        // the frame's top.
        QCOMPARE(panel.pos(), QPoint(form.frameGeometry().right() + 1, form.frameGeometry().top()));
        QCOMPARE(panel.UpperLimit()->text(), QString("900"));
        QCOMPARE(panel.Break()->text(), QString("42.5"));
        QCOMPARE(panel.SeamSizeEdit()->text(), QString("512"));
        QCOMPARE(panel.GraphCheckList()->count(), 4);
        QCOMPARE(panel.GraphCheckList()->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(panel.GraphCheckList()->item(2)->checkState(), Qt::Checked);
        // The limit edits stay disabled while Y axis scaling is at index 0, and become enabled
        // once index 1 is chosen.
        QVERIFY(!panel.UpperLimit()->isEnabled());
        QVERIFY(panel.BinaryToTextConversionButton()->isEnabled());
        QVERIFY(panel.InterleaveButton()->isEnabled());
        // The page changes hide it; "Properties" off keeps it hidden.
        form.FormPageControl()->setCurrentIndex(TForm1::kFrequencyPage);
        QVERIFY(!panel.isVisible());
        form.FormPageControl()->setCurrentIndex(TForm1::kTimePage);
        QVERIFY(panel.isVisible());

        Choose(panel.YAxisScaling(), 1);
        QCOMPARE(Settings().TimeGraph.YAxisScaling, 1);
        QVERIFY(panel.UpperLimit()->isEnabled() && panel.LowerLimitLabel()->isEnabled());
        // The text 1234.9 is stored as 1234, so the fraction is truncated rather than rounded.
        Enter(panel.UpperLimit(), "1234.9");
        QCOMPARE(Settings().TimeGraph.UpperLimit, 1234);
        Enter(panel.LowerLimit(), "-1e12");  // held to what the setting stores
        QCOMPARE(Settings().TimeGraph.LowerLimit, std::numeric_limits<std::int32_t>::min());
        // The committed upper limit reaches the chart's visible Y range at once.
        QCOMPARE(form.Graph()->VisibleRangeY(0).max, 1234.0);
        Choose(panel.XAxisScale(), 1);
        Choose(panel.YAxisScale(), 1);
        Choose(panel.CursorMode(), 1);
        QCOMPARE(Settings().TimeGraph.XAxisScale, 1);
        QCOMPARE(Settings().TimeGraph.YAxisScale, 1);
        QCOMPARE(Settings().TimeGraph.CursorMode, 1);
        Enter(panel.Break(), "-75");
        QCOMPARE(Settings().Break, -75.0);

        // Text that is no number: the message, and the setting keeps its value.
        for (CommitLineEdit* edit : {panel.UpperLimit(), panel.Break()}) {
            const std::size_t shown = m_user.messages.size();
            Enter(edit, "abc");
            // Each rejected text produces exactly one message, and the loop checks this for both
            // edits.
            QCOMPARE(m_user.messages.size(), shown + 1);
            QCOMPARE(m_user.messages.back().text,
                     std::string("'abc' is not a valid floating point value"));
        }
        QCOMPARE(Settings().TimeGraph.UpperLimit, 1234);
        QCOMPARE(Settings().Break, -75.0);
        // The edit is put back to its valid text, so a later commit, such as the one when the
        // window closes, does not raise a third message.
        panel.Break()->setText("-75");

        // A seam size that is not a number stores 16384 and also rewrites the edit to show it.
        Enter(panel.SeamSizeEdit(), "many");
        QCOMPARE(Settings().SeamSize, 16384);
        QCOMPARE(panel.SeamSizeEdit()->text(), QString("16384"));
        Enter(panel.SeamSizeEdit(), "2048");
        QCOMPARE(Settings().SeamSize, 2048);
        panel.SeamsCheckBox()->click();
        QVERIFY(Settings().AnnotateSeams);
        // 2048-byte seams of one 16-bit channel in four: one every 256 frames.
        QVERIFY(HasBreakMark(*form.Graph(), " 1"));
        panel.SeamsCheckBox()->click();
        QVERIFY(!Settings().AnnotateSeams);
        // With seams switched off, the break-and-seam annotation list is empty again, so turning
        // seams off clears the seam marks as well.
        QVERIFY(form.AnnotationList(TForm1::kBreakAndSeamMarks).empty());

        panel.DisableAllClick();
        QCOMPARE(Settings().GraphEnable, std::uint64_t{0});
        panel.GraphCheckList()->item(3)->setCheckState(Qt::Checked);
        QCOMPARE(Settings().GraphEnable, std::uint64_t{0b1000});
        // A double-click on the list inverts all four bits: 0b1000 becomes 0b0111.
        panel.GraphCheckListDblClick();
        QCOMPARE(Settings().GraphEnable, std::uint64_t{0b0111});
        panel.EnableAllClick();
        // Only the low four bits are checked, because one bit exists per list item and
        // EnableAllClick may set bits beyond them.
        QCOMPARE(Settings().GraphEnable & 0xF, std::uint64_t{0xF});

        // What is typed but not committed is written back when the window goes, and the
        // next start shows what was stored.
        panel.LowerLimit()->setText("-321");
        panel.SeamSizeEdit()->setText("lots");
        // Destroying the window writes the settings into the recording's description, rec.bdd,
        // which is then searched for each key. The stored seam size is 256, not the 2048 committed
        // before, so the uncommitted "lots" counts as well.
        m_form.reset();
        const std::string description = test::TempFolder::Read(m_folder->File("rec.bdd"));
        for (const char* stored : {"Lower Limit=-321", "Upper Limit=1234", "Seam Size=256",
                                   "Break=-75", "Y Axis Scaling=1", "Cursor Mode=1"}) {
            QVERIFY2(description.find(stored) != std::string::npos,
                     qPrintable(QString(stored) + " missing:\n" + description.c_str()));
        }
        // A fresh settings start on the same recording checks that each stored value comes back
        // into its control.
        test::StartSettings(m_folder->File("rec.bin"));
        m_form = test::ShowForm();
        TGraphForm& again = *m_form->GraphForm();
        QCOMPARE(again.LowerLimit()->text(), QString("-321"));
        QCOMPARE(again.SeamSizeEdit()->text(), QString("256"));
        QCOMPARE(again.Break()->text(), QString("-75"));
        QCOMPARE(again.YAxisScaling()->currentIndex(), 1);
        QCOMPARE(again.XAxisScale()->currentIndex(), 1);
        QCOMPARE(again.YAxisScale()->currentIndex(), 1);
        QCOMPARE(again.CursorMode()->currentIndex(), 1);
    }

    void doubleClickingALimitLabelFillsTheFullScale() {
        struct Case {
            int bits;
            const char* polarity;
            QString upper, lower;
        };
        // A polarity of 1 centres the full scale on zero: 12 bits give ±2048 (2^11). A polarity of
        // 0 runs from 0 to 4096 (2^12). For 16 bits with polarity 1 the range is ±32768.
        for (const Case& c : {Case{12, "1", "2048", "-2048"}, Case{12, "0", "4096", "0"},
                              Case{16, "1", "32768", "-32768"}}) {
            TestRecording layout;
            layout.bits = c.bits;
            layout.extraData = std::string("Data Polarity=") + c.polarity + "\n";
            TForm1& form = Open(layout);
            TGraphForm& panel = *form.GraphForm();
            // Index 1 enables the limit controls, so the label double-clicks take effect.
            Choose(panel.YAxisScaling(), 1);
            const std::int32_t upperBefore = Settings().TimeGraph.UpperLimit;
            QTest::mouseDClick(panel.UpperLimitLabel(), Qt::LeftButton);
            QCOMPARE(panel.UpperLimit()->text(), c.upper);
            QCOMPARE(panel.LowerLimit()->text(), c.lower);
            QCOMPARE(Settings().TimeGraph.UpperLimit, upperBefore);  // until the edit is left
            panel.UpperLimit()->Commit();
            QCOMPARE(Settings().TimeGraph.UpperLimit, c.upper.toInt());
            // A wrong lower value is entered first, so the lower label's own double-click is seen
            // restoring the full-scale value.
            panel.LowerLimit()->setText("1");
            QTest::mouseDClick(panel.LowerLimitLabel(), Qt::LeftButton);
            QCOMPARE(panel.LowerLimit()->text(), c.lower);
            // Each case needs a recording with its own bit depth and polarity, so the window and
            // folder are torn down and rebuilt inside the loop.
            test::EndWindowTest(m_form, m_folder);
            test::BeginWindowTest(m_folder, m_user);
        }
    }

    void theSearchesCentreTheViewOnWhatTheyFind() {
        TForm1& form = Open(Searchable());
        TGraphForm& panel = *form.GraphForm();
        // From the view's middle (500): the jump onto the plateau at 3000.
        panel.NextBreak()->click();
        // The search may finish before this line runs, so either state is accepted; while it is
        // running the button must be disabled.
        QVERIFY(panel.IsSearching() || Settings().BreakIndex == 3000);
        QVERIFY(!panel.NextBreak()->isEnabled() || !panel.IsSearching());
        WaitForSearch(panel);
        QCOMPARE(Settings().BreakIndex, std::int64_t{3000});
        // A found index is centred in the 1000-frame view: 3000 - 500 gives an offset of 2500.
        QCOMPARE(Settings().CurrentOffset, 2500.0);
        QCOMPARE(form.Current()->text(), QString("2500"));
        // After a search the progress bar sits at 1000 and its timer is stopped.
        QCOMPARE(panel.ProgressBar()->value(), 1000);
        QVERIFY(!panel.ProgressTimer()->isActive());
        QVERIFY(panel.NextBreak()->isEnabled());
        QVERIFY(HasBreakMark(*form.Graph(), " Break 3000"));

        // The plateau's equal pair is too large for a duplicate at 100; the pair of 5 is one.
        panel.NextDuplicate()->click();
        WaitForSearch(panel);
        QCOMPARE(Settings().BreakIndex, std::int64_t{7001});
        // The pair of 5 is reported at its second frame, 7001, giving an offset of 7001 - 500 =
        // 6501.
        QCOMPARE(Settings().CurrentOffset, 6501.0);

        // A negative threshold acts as its magnitude; nothing more to find: the view goes
        // towards the end and the break index stays.
        Enter(panel.Break(), "-100");
        panel.NextBreak()->click();
        WaitForSearch(panel);
        QCOMPARE(Settings().BreakIndex, std::int64_t{7001});
        // The search ran to the last of the 10000 frames, and the Time page clamps the offset to
        // 10000 - 1000 = 9000.
        QCOMPARE(Settings().CurrentOffset, 9000.0);  // clamped by the Time page
        QVERIFY(m_user.messages.empty());
    }

    void aStopRecordsWhereTheSearchStood() {
        // With 200000 frames and the view starting at 9000, the search begins at the view's
        // middle, 9500, far from the end.
        TForm1& form = Open(Searchable(200000), [](Globals& settings) {
            settings.CurrentOffset = 9000;
            settings.BreakIndex = 0;
        });
        TGraphForm& panel = *form.GraphForm();
        // The scripted user reports Ctrl as held only for this click, then releases it.
        m_user.ctrlHeld = true;
        panel.NextDuplicate()->click();
        WaitForSearch(panel);
        m_user.ctrlHeld = false;
        // Ctrl held at the click: the search stops where it would have begun, the view's
        // middle, however fast the worker would have run to the end.
        const std::int64_t stop = Settings().BreakIndex;
        QCOMPARE(stop, std::int64_t{9500});
        // The stop position is centred like a find, so the offset is 9500 - 500.
        QCOMPARE(Settings().CurrentOffset, static_cast<double>(stop) - 500);
        QCOMPARE(panel.ProgressBar()->value(), 1000);

        // A threshold that is no number starts nothing: the click commits it again and
        // says why.
        panel.Break()->setText("x");
        // Clicking the search button commits the threshold first. The invalid text produces one
        // message, no search starts, and the setting keeps 100, the value it held before.
        panel.NextBreak()->click();
        QVERIFY(!panel.IsSearching());
        QCOMPARE(Settings().BreakIndex, stop);
        QCOMPARE(m_user.messages.size(), std::size_t{1});
        QCOMPARE(Settings().Break, 100.0);
    }

    void conversionButtonsWriteThroughTheirJobsAndFillTheProgressBar() {
        TForm1& form = Open(Searchable(2000));
        TGraphForm& panel = *form.GraphForm();
        panel.InterleaveButton()->click();
        // Conversions run as a job and are polled until they stop; after that the result holds the
        // status, the frame count and the paths written.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.Conversions().IsRunning(), 10000);
        const ConversionResult& interleaved = panel.Conversions().Result();
        QCOMPARE(interleaved.status, JobStatus::Complete);
        QCOMPARE(interleaved.frames, std::int64_t{2000});
        QVERIFY(std::filesystem::exists(interleaved.output));
        QVERIFY(std::filesystem::exists(interleaved.description));
        // When a job completes, the progress bar is left full at its maximum.
        QCOMPARE(panel.ProgressBar()->value(), panel.ProgressBar()->maximum());

        panel.BinaryToTextConversionButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.Conversions().IsRunning(), 10000);
        QCOMPARE(panel.Conversions().Result().status, JobStatus::Complete);
        QCOMPARE(panel.Conversions().Result().frames, std::int64_t{2000});
        QVERIFY(std::filesystem::exists(panel.Conversions().Result().output));
    }

    void viewAllShowsTheWholeRecording() {
        TForm1& form = Open(Searchable(), [](Globals& settings) { settings.CurrentOffset = 4000; });
        TGraphForm& panel = *form.GraphForm();
        // View All sets the offset to 0 and the span to the frame count, 10000. It does this
        // synchronously, so no wait is needed, and the progress bar is left at 1000 with its timer
        // stopped.
        panel.ViewAllButton()->click();
        QCOMPARE(Settings().CurrentOffset, 0.0);
        QCOMPARE(Settings().DataSpan, 10000.0);
        QCOMPARE(form.DataSpan()->text(), QString("10000"));
        QCOMPARE(panel.ProgressBar()->value(), 1000);
        QVERIFY(!panel.ProgressTimer()->isActive());
    }
};

QTEST_MAIN(GraphFormTest)
#include "graphform_test.moc"

// The Frequency and Summary pages and the FFT Options panel, driven offscreen through the
// main window's handlers; chart contents are read back through the chart adapter.
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <numbers>
#include <random>

#include "analysis/adcstats.h"
#include "analysis/formattext.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/summaryanalysis.h"
#include "datasource/dataset.h"
#include "formfixture.h"
#include "support/process.h"
#include "viewer/analysisgrid.h"
#include "viewer/annotationtextform.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/fftform.h"
#include "viewer/frequencypage.h"
#include "viewer/qtuserinterface.h"
#include "viewer/statsgrid.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/analysissettings.h"

using namespace korvane;
using korvane::test::Choose;
using korvane::test::Enter;
using korvane::test::TestRecording;

namespace {

// A tone of `cycles` per 4096 frames at amplitude, with a second harmonic 60 dB down and a
// spur of `spur` counts at 1700 cycles.
int Tone(int frame, double cycles, double amplitude, double spur = 0) {
    // The phase is in radians, so `cycles` counts whole periods per 4096 frames; in a 4096-point
    // transform a tone of 97 cycles falls on bin 97.
    const double a = 2 * std::numbers::pi * cycles * frame / 4096.0;
    // The harmonic's amplitude of amplitude / 1000 puts it at 20 x log10(1/1000) = -60 dB. The
    // spur sits at 1700 cycles whatever `cycles` is. With the default spur of 0 it adds nothing,
    // and the sum is rounded to the nearest integer count.
    return static_cast<int>(
        std::lround(amplitude * std::sin(a) + amplitude / 1000 * std::sin(2 * a) +
                    spur * std::sin(2 * std::numbers::pi * 1700 * frame / 4096.0)));
}

// Each channel gets its own tone at 12000 counts, 50 cycles above the previous one. With the four
// channels the tests see, that gives 97, 147, 197 and 247 cycles.
TestRecording FourTones() {
    TestRecording layout;
    layout.value = [](int frame, int element) { return Tone(frame, 97 + 50 * element, 12000); };
    return layout;
}

// A subset counts as undrawn only when every point holds the chart's null Y value. A chart with no
// points also returns true.
bool SubsetUndrawn(const PESGraph& chart, int subset) {
    for (int p = 0; p < chart.Points(); ++p) {
        if (chart.YData(subset, p) != chart.NullDataValueY()) {
            return false;
        }
    }
    return true;
}

// Collects the text of every annotation in the order the chart holds them, so tests can search the
// marks by their wording.
QStringList AnnotationTexts(const PESGraph& chart) {
    QStringList texts;
    for (const GraphAnnotation& annotation : chart.GraphAnnotations()) {
        texts << annotation.text;
    }
    return texts;
}

template <typename F>
void WhenDialogShows(F answer) {
    // A zero-delay timer fires once the event loop runs, which is inside the modal dialog's own
    // loop. Call this before the click that opens the dialog, since that click blocks until the
    // dialog closes. A failed QVERIFY here leaves only the lambda, so `answer` is then not called.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<TAnnotationTextForm*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        answer(dialog);
    });
}

// Row 0 of the stats table holds the captions and row 1 the figures. Columns 0 to 6 follow the
// header order checked in the first test.
QString Quality(TForm1& form, int column) {
    return form.Stats()->Cell(column, 1);
}

}  // namespace

// Each private slot is one test. QtTest calls init before it and cleanup after it, so every test
// gets a fresh folder, scripted user and window.
class FrequencyPageTest : public QObject {
    Q_OBJECT

private:
    // The temporary folder holds the recordings and their `.bdd` description files, which later
    // tests read back after the window is destroyed.
    std::unique_ptr<test::TempFolder> m_folder;
    // The scripted user stands in for the person: it counts beeps, keeps the messages shown, and
    // its `ctrlHeld` flag decides what the window sees as a held Ctrl key.
    test::ScriptedUser m_user;
    // Resetting this destroys the window. Tests do so early when they need the settings written
    // back to the description file.
    std::unique_ptr<TForm1> m_form;

    // Opens the window on the Frequency page (or another) of a recording.
    TForm1& Open(const TestRecording& layout, const std::function<void(Globals&)>& adjust = {},
                 int page = TForm1::kFrequencyPage) {
        // `adjust` receives the global settings so a test can preset them; `page` picks the page
        // the window opens on.
        return test::OpenWindowOnPage(m_form, *m_folder, layout, page, adjust);
    }
    // The window reads and writes this singleton. When a test changes it directly, it must call
    // RefreshView before the chart reflects the change.
    Globals& Settings() { return Globals::Instance(); }

private slots:
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() { test::EndWindowTest(m_form, m_folder); }

    void showsEveryEnabledChannelWithTheQualityTableAndMarks() {
        // GraphEnable is a bit mask of channels: 0b1011 turns on channels 0, 1 and 3 and leaves
        // channel 2 off.
        TForm1& form = Open(FourTones(), [](Globals& settings) { settings.GraphEnable = 0b1011; });
        PESGraph& graph = *form.FftGraph();
        // The switched-off channel keeps its subset, so the count stays at four, but its points
        // are null.
        QCOMPARE(graph.Subsets(), 4);
        // 2048 points are the one-sided bins of a 4096-point transform.
        QCOMPARE(graph.Points(), 2048);
        QCOMPARE(graph.XAxisLabel(), QString("KHz "));
        QCOMPARE(graph.YAxisLabel(0), QString("dB"));
        QCOMPARE(graph.MainTitle(), QString("Amplitude vs Frequency"));
        QCOMPARE(graph.XData(0, 1024), 250.0);  // half the bins reach half the 500 kHz
        // Channel 1's tone at 147 cycles stands out; channel 2 is switched off.
        QVERIFY(graph.YData(1, 147) > graph.YData(1, 600) + 60);
        // Channel 1's tone bin must stand more than 60 dB above bin 600.
        QVERIFY(SubsetUndrawn(graph, 2));
        // Real data hides both the two-sided complex graph and the intermodulation extent button.
        QVERIFY(!form.FFTTabSheet()->ComplexGraph()->isVisibleTo(&form));
        QVERIFY(!form.FFTTabSheet()->ImExtentButton()->isVisibleTo(&form));

        const QStringList header = {"Max S/N (dBFS)", "S/N (dBc)",  "SINAD (dBc)", "ENOB (bits)",
                                    "SFDR (dBc)",     "THD (%/dB)", "Noise (dBFS)"};
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(form.Stats()->Cell(column, 0), header[column]);
        }
        // 6.02 x 16 + 1.76 = 98.08, printed with "%5.1f" as " 98.1".
        QCOMPARE(Quality(form, 0), QString(" 98.1"));  // 16 bits
        QVERIFY(Quality(form, 5).contains("dB)"));
        QVERIFY(Quality(form, 6).endsWith("dB"));
        // The harmonic (slot 1) and the fundamental of channel 0 are marked.
        const QStringList marks = AnnotationTexts(graph);
        // The fundamental mark reads "23.4375 KHz", because 96 x 500 / 2048 = 23.4375, and exactly
        // one such mark must exist.
        QVERIFY2(marks.contains("1"), qPrintable(marks.join('|')));
        // The real view folds bin i with N - 1 - i: the tone at 97 shows at bin 96.
        QVERIFY(marks.filter(QRegularExpression("^23\\.4375 KHz \\[-\\d+dB\\]$")).size() == 1);

        // The analysed channel switched off: no figures and no automatic marks.
        form.AnalyzeEdit()->setCurrentIndex(2);
        // Index 2 selects channel 2, which the mask switched off. AnalyzeEditClick applies the
        // choice.
        form.AnalyzeEditClick();
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(Quality(form, column), QString());
        }
        // Either no annotations remain or every remaining one has blank text.
        QVERIFY(graph.GraphAnnotations().empty() ||
                AnnotationTexts(graph).join("").trimmed().isEmpty());

        // Intermodulation mode names the table's IM column and shows the second pair's button.
        Settings().ImMode = true;
        // ImMode is set behind the panel's back, so the view is refreshed by hand.
        form.RefreshView();
        // In intermodulation mode column 5 of the header changes from THD to IM.
        QCOMPARE(form.Stats()->Cell(5, 0), QString("IM (%/dB)"));
        QVERIFY(form.FFTTabSheet()->ImExtentButton()->isVisibleTo(&form));
    }

    void threeAveragesShowTheMeanOfFramesHalfAFrameApart() {
        // One channel of constant steps 64 frames long from offset 64: the DC level of a
        // 128-point frame is the mean of its two steps.
        TestRecording layout;
        layout.channels = 1;
        layout.frames = 1000;
        layout.value = [](int frame, int) {
            const int levels[] = {0, 100, 200, 400, 800};
            return frame < 320 ? levels[frame / 64] : 1600;
        };
        TForm1& form = Open(layout, [](Globals& settings) {
            // Points index n means 128 << n points: 0 gives 128, 3 gives 1024, 6 gives 8192 and 15
            // gives 4,194,304.
            settings.FftGraph.Points = 0;  // 128
            settings.FftGraph.Window = 0;  // none
            settings.CurrentOffset = 64;
        });
        // Bin 0 is the DC bin. With no window, its dB difference between two results is 20 x log10
        // of the ratio of the frame means. Three averages step half a frame (64 frames) each, so
        // the expected gap is 20 x log10(350 / 150), about 7.36 dB.
        const double single = form.FftGraph()->YData(0, 0);
        Settings().FftAverage = 3;
        form.RefreshView();
        const double averaged = form.FftGraph()->YData(0, 0);
        // Frames at 64, 128 and 192 hold 150, 300 and 600 on average: their mean is 350.
        QVERIFY2(std::abs(averaged - single - 20 * std::log10(350.0 / 150.0)) < 1e-6,
                 qPrintable(QString::number(averaged - single)));
    }

    void extentClicksRightToLeftAreStoredLeftToRight() {
        TForm1& form =
            Open(FourTones(), [](Globals& settings) { settings.FftGraph.CursorMode = 1; });
        PESGraph& graph = *form.FftGraph();
        QCOMPARE(graph.CursorMode(), PESGraph::kCursorHotSpot);
        // These are the marks drawn automatically before any click. They come back once an extent
        // pair is complete.
        const int automatic = static_cast<int>(graph.GraphAnnotations().size());
        QVERIFY(automatic > 0);

        // A real click on the plot: its point becomes the right extent-to-be.
        graph.PlotClicked(graph.DataToPixel(20, -60, 0).toPoint());
        // The click goes through the chart's pixel mapping, from 20 kHz and -60 dB on axis 0,
        // rather than straight to the handler. Extents are stored as fractions of the 500 kHz
        // range: 20 / 500 = 0.04. The loose tolerance allows for pixel rounding.
        QCOMPARE(form.FftClicks().State(), 1);
        QVERIFY(std::abs(Settings().FftGraph.Extents[0] - 0.04) < 0.002);
        // Until the second click the automatic marks are gone.
        QVERIFY(graph.GraphAnnotations().empty());

        // The second click at 5 kHz lies left of the first. The pair is sorted, so 5 / 500 = 0.01
        // becomes extents[0] and about 0.04 becomes extents[1].
        form.FftGraphHotSpot(5, -60, 0);
        QCOMPARE(form.FftClicks().State(), 0);
        const std::array<double, 4>& extents = Settings().FftGraph.Extents;
        QCOMPARE(extents[0], 0.01);
        QVERIFY(extents[1] > 0.038 && extents[1] < 0.042);
        // 0.01 x 2048 = 20.48 bins, stored as 20.
        QCOMPARE(form.Analyser().Extent(0), 20u);  // 0.01 x 2048, truncated
        // With the pair complete, the mark count is back to what it was before the first click,
        // and an "L" mark is among the marks.
        QCOMPARE(static_cast<int>(graph.GraphAnnotations().size()), automatic);
        QVERIFY(AnnotationTexts(graph).contains("L"));

        // A click off the main axis is ignored; "Clear extents" forgets the pair.
        form.FftGraphHotSpot(100, 0, 1);
        QCOMPARE(form.FftClicks().State(), 0);
        form.FFTForm()->ClearExtentsClick();
        // Clearing sets all four stored extents to zero.
        QCOMPARE(extents, (std::array<double, 4>{}));
    }

    void anExclusionRangeChangesTheFiguresUntilCleared() {
        TestRecording layout = FourTones();
        layout.channels = 1;
        // A single channel: the tone at 97 cycles plus a 30-count spur. 20 x log10(30 / 12000) is
        // about -52 dB, above the harmonic at -60 dB, so the spur sets the SFDR.
        layout.value = [](int frame, int) { return Tone(frame, 97, 12000, 30); };
        TForm1& form = Open(layout, [](Globals& settings) {
            settings.FftGraph.CursorMode = 1;
            // The seam colour is set so the exclusion marks' colour can be checked below.
            settings.SeamColor = 0x00FF00;
        });
        const QString sfdr = Quality(form, 4);
        const QString snr = Quality(form, 1);
        QToolButton* exclude = form.FFTTabSheet()->ExcludeRangeButton();
        // With this button checked, the next two hot-spot clicks define an exclusion range instead
        // of extents.
        exclude->setChecked(true);
        // Around the spur at 1700 / 4096 x 1000 kHz = 415 kHz, right to left.
        form.FftGraphHotSpot(418, -80, 0);
        // The clicks go right to left: 418 kHz first, then 412 kHz.
        form.FftGraphHotSpot(412, -80, 0);
        // The button unchecks itself once the range is complete.
        QVERIFY(!exclude->isChecked());
        QCOMPARE(form.Analyser().ExclusionRanges().size(), std::size_t{1});
        // The range is stored in bins and sorted: 412 / 500 x 2048 = 1687.5 gives 1687, and 418 /
        // 500 x 2048 = 1712.1 gives 1712.
        QCOMPARE(form.Analyser().ExclusionRanges()[0].start, 1687u);  // 412 / 500 x 2048
        QCOMPARE(form.Analyser().ExclusionRanges()[0].end, 1712u);
        // The 2nd harmonic, 60 dB down, now limits the spurious-free range.
        QVERIFY2(Quality(form, 4).toDouble() > sfdr.toDouble() + 5,
                 qPrintable(sfdr + " -> " + Quality(form, 4)));
        // With the spur excluded, the S/N figure must rise as well.
        QVERIFY(Quality(form, 1).toDouble() > snr.toDouble());
        // The range must carry exactly two marks labelled "Ex0", and both must be drawn in the
        // seam colour.
        int found = 0;
        for (const GraphAnnotation& mark : form.FftGraph()->GraphAnnotations()) {
            if (mark.text == "Ex0") {
                QCOMPARE(mark.color, ChartColor{0x00FF00});
                ++found;
            }
        }
        QCOMPARE(found, 2);

        // Clearing the manual annotations also drops the exclusion ranges. The SFDR string then
        // returns exactly to its first value.
        form.ClearFftManualAnnotationsClick();
        QVERIFY(form.Analyser().ExclusionRanges().empty());
        QCOMPARE(Quality(form, 4), sfdr);
        QVERIFY(!AnnotationTexts(*form.FftGraph()).contains("Ex0"));
    }

    void notesGoToTheClickedGraphAndLeaveTheClickState() {
        TestRecording layout;
        layout.channels = 2;
        layout.complex = true;
        // Even elements carry the cosine and odd elements the sine, so each pair rotates at +300
        // cycles. That puts the energy at the positive frequency of the two-sided view.
        layout.value = [](int frame, int element) {
            const double a = 2 * std::numbers::pi * 300 * frame / 4096.0;
            return static_cast<int>(8000 * (element % 2 == 0 ? std::cos(a) : std::sin(a)));
        };
        TForm1& form = Open(layout, [](Globals& settings) { settings.FftGraph.CursorMode = 1; });
        FrequencyPage& page = *form.FFTTabSheet();
        // Complex data: magnitudes over phases, and the two-sided graph.
        PESGraph& graph = *form.FftGraph();
        // Two complex channels give four subsets, which with two axes are magnitudes and phases.
        QCOMPARE(graph.Subsets(), 4);
        QCOMPARE(graph.AxisCount(), 2);
        QCOMPARE(graph.YAxisLabel(1), QString("Phase (deg)"));
        QVERIFY(page.MultiAxesScrollBar()->isVisibleTo(&form));
        QVERIFY(page.FrequencyPageControl()->isTabVisible(FrequencyPage::kComplexPage));
        PESGraph& complex = *form.CfftGraph();
        // The two-sided graph spans -500 to +500 kHz over 4096 points, so bin 2048 is 0 Hz. The
        // +300 bin must stand 40 dB above the -300 bin.
        QCOMPARE(complex.Points(), 4096);
        QCOMPARE(complex.XData(0, 0), -500.0);
        QVERIFY(complex.YData(0, 2048 + 300) > complex.YData(0, 2048 - 300) + 40);
        // Exactly one frequency mark is drawn on the two-sided graph.
        QVERIFY(AnnotationTexts(complex).filter(" KHz [").size() == 1);

        // The first extent click is pending while a note is placed.
        form.FftGraphHotSpot(30, -50, 0);
        // The pending click leaves the extent state at 1. Note mode makes the next hot-spot click
        // open the text dialog.
        page.ManualAnnotationButton()->setChecked(true);
        WhenDialogShows([](TAnnotationTextForm* dialog) {
            // The dialog's default text gives the clicked coordinates.
            QCOMPARE(dialog->TextEdit()->text(), QString(" (100,-20)"));
            dialog->TextEdit()->setText("spur?");
            dialog->OkButton()->click();
        });
        form.FftGraphHotSpot(100, -20, 0);
        // Note mode unchecks itself after one note, and the pending extent click stays at state 1.
        QVERIFY(!page.ManualAnnotationButton()->isChecked());
        QCOMPARE(form.FftClicks().State(), 1);
        QVERIFY(AnnotationTexts(graph).contains("spur?"));
        QCOMPARE(form.AnnotationList(TForm1::kFftManualMarks).size(), std::size_t{1});

        // The two-sided graph takes notes only.
        const std::size_t before = complex.GraphAnnotations().size();
        // Without note mode a click on the two-sided graph adds nothing; it takes no extents.
        form.CfftGraphHotSpot(-200, -30, 0);
        QCOMPARE(complex.GraphAnnotations().size(), before);
        page.ManualAnnotationButton()->setChecked(true);
        // Accepting the default text stores the coordinates as the note.
        WhenDialogShows([](TAnnotationTextForm* dialog) { dialog->OkButton()->click(); });
        form.CfftGraphHotSpot(-200, -30, 0);
        QVERIFY(AnnotationTexts(complex).contains(" (-200,-30)"));
        QCOMPARE(form.AnnotationList(TForm1::kCfftManualMarks).size(), std::size_t{1});

        // One clear removes the notes on both graphs.
        form.ClearFftManualAnnotationsClick();
        QVERIFY(!AnnotationTexts(graph).contains("spur?"));
        QVERIFY(!AnnotationTexts(complex).contains(" (-200,-30)"));
    }

    void pointsAndOffsetFitShortData() {
        TestRecording layout = FourTones();
        layout.frames = 1000;
        TForm1& form = Open(layout, [](Globals& settings) {
            // Index 15 asks for 4,194,304 points, and the offset of 500 is preset. Both must be
            // cut down to fit 1000 frames.
            settings.FftGraph.Points = 15;
            settings.CurrentOffset = 500;
        });
        QCOMPARE(Settings().FftGraph.Points, 3);  // 1024 points at most
        // The 1024-point transform gives 512 one-sided bins.
        QCOMPARE(form.FftGraph()->Points(), 512);
        // The offset is reset to 0, and the offset field shows the same value.
        QCOMPARE(Settings().CurrentOffset, 0.0);
        QCOMPARE(form.Current()->text(), QString("0"));
        QVERIFY(!form.FFTTabSheet()->ScrollBar()->isVisibleTo(&form));
    }

    void theLargestSpectrumIsDrawnReducedAndKeptWhole() {
        // 4,194,304 points: 2,097,152 bins, of which the chart draws what the pixels show.
        TestRecording layout;
        // 2^21 frames of a sine with a period of 64 frames: 1000 kHz / 64 = 15.625 kHz.
        layout.channels = 1;
        layout.frames = 1 << 21;
        layout.value = [](int frame, int) {
            return static_cast<int>(8000 * std::sin(2 * std::numbers::pi * frame / 64.0));
        };
        TForm1& form = Open(layout, [](Globals& settings) {
            settings.FftGraph.Points = 15;
            settings.FftGraph.CursorMode = 1;
        });
        PESGraph& graph = *form.FftGraph();
        QCOMPARE(graph.Points(), 2097152);
        // The chart stores all 2,097,152 bins but draws fewer than 20,000 points for subset 0.
        QVERIFY2(graph.DrawnPointCount(0) < 20000,
                 qPrintable(QString::number(graph.DrawnPointCount(0))));
        const std::vector<double>& db = form.Analyser().RealViewDb();
        // The stored Y data still equals the analyser's dB array, checked at the last bin and at
        // bin 65535, so reduced drawing does not alter the data.
        QCOMPARE(graph.YData(0, 2097151), db[2097151]);
        QCOMPARE(graph.YData(0, 65535), db[65535]);
        // The fundamental's mark sits on the undecimated peak; a click maps to its bin.
        const QStringList marks = AnnotationTexts(graph);
        // The fundamental's mark reads 15.6248 KHz.
        QVERIFY2(marks.filter(QRegularExpression("^15\\.6248 KHz")).size() == 1,
                 qPrintable(marks.join('|')));
        // These two clicks go left to right, and extent 0 is the bin of the first.
        form.FftGraphHotSpot(15.625, -50, 0);
        form.FftGraphHotSpot(16, -50, 0);
        QCOMPARE(form.Analyser().Extent(0), 65536u);  // 15.625 / 500 x 2097152
    }

    void theScrollBarMovesByLinesPagesAndTheThumb() {
        TForm1& form = Open(FourTones(), [](Globals& settings) {
            // 1024 points, three averages and an offset of 100 in the 5000-frame recording.
            settings.FftGraph.Points = 3;  // 1024
            settings.FftAverage = 3;
            settings.CurrentOffset = 100;
        });
        QScrollBar* bar = form.FFTTabSheet()->ScrollBar();
        QVERIFY(bar->isVisibleTo(&form));
        // The bar runs in thousandths of the file: the page is (3 x 512 + 1024) x 1000 / 5000 =
        // 512, and the value is 100 x 1000 / 5000 = 20.
        QCOMPARE(bar->pageStep(), 512);  // (3 x 512 + 1024) x 1000 / 5000
        QCOMPARE(bar->value(), 20);

        // A line step moves the offset by one frame, to 101, and the offset field follows.
        form.FftScrollBarScroll(ScrollCode::LineDown, 0);
        QCOMPARE(Settings().CurrentOffset, 101.0);
        QCOMPARE(form.Current()->text(), QString("101"));
        // A page step moves by 1024 frames: 101 + 1024 = 1125.
        form.FftScrollBarScroll(ScrollCode::PageDown, 0);
        QCOMPARE(Settings().CurrentOffset, 1125.0);
        // Bottom lands at 3976, which equals 5000 - 1024.
        form.FftScrollBarScroll(ScrollCode::Bottom, 0);
        QCOMPARE(Settings().CurrentOffset, 3976.0);
        m_user.ctrlHeld = true;
        // With Ctrl held, the thumb track leaves the offset unchanged.
        form.FftScrollBarScroll(ScrollCode::Track, 0);
        QCOMPARE(Settings().CurrentOffset, 3976.0);
        m_user.ctrlHeld = false;
        // The thumb scales over 0 to 3976: 250 / 1000 x 3976 = 994.
        form.FftScrollBarScroll(ScrollCode::Track, 250);
        QCOMPARE(Settings().CurrentOffset, 994.0);
    }

    void theOptionsPanelCommitsEachControl() {
        // With Properties set, the options panel is shown beside the window.
        TForm1& form = Open(FourTones(), [](Globals& settings) { settings.Properties = true; });
        TFFTForm& panel = *form.FFTForm();
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.windowTitle(), QString("FFT Options"));
        QVERIFY(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The panel sits one pixel right of the window frame and aligns with its top.
        QCOMPARE(panel.pos(), QPoint(form.frameGeometry().right() + 1, form.frameGeometry().top()));
        QCOMPARE(panel.Window()->currentText(), QString("Blackman"));
        // Alpha is shown as a mantissa and a power of ten, so 0.01 reads "1E-2".
        QCOMPARE(panel.Alpha()->text(), QString("1E-2"));
        QCOMPARE(panel.GraphCheckList()->count(), 4);
        // The limit fields stay disabled until the Y-axis scaling leaves index 0.
        QVERIFY(!panel.UpperLimit()->isEnabled());

        // Index 15 is cut to index 6: 128 << 6 = 8192 points and 4096 bins.
        Choose(panel.Points(), 15);  // limited to 8192 for 5000 frames
        QCOMPARE(panel.Points()->currentText(), QString("8192"));
        QCOMPARE(Settings().FftGraph.Points, 6);
        QCOMPARE(form.FftGraph()->Points(), 4096);

        // 0 averages is refused: the value becomes 1, the field is rewritten and one beep sounds.
        Enter(panel.Averages(), "0");
        QCOMPARE(Settings().FftAverage, 1);
        QCOMPARE(panel.Averages()->text(), QString("1"));
        QCOMPARE(m_user.beeps, 1);
        // Text that is not a number shows a message and leaves the stored value alone.
        Enter(panel.Averages(), "two");
        QCOMPARE(m_user.messages.back().text, std::string("'two' is not a valid integer value"));
        QCOMPARE(Settings().FftAverage, 1);
        // An empty entry leaves Harmonics at 6.
        Enter(panel.Harmonics(), "");
        QCOMPARE(Settings().Harmonics, 6);
        Enter(panel.Harmonics(), "3");
        QCOMPARE(Settings().Harmonics, 3);
        // Invalid text leaves BinsPerHarmonic at 2 and puts "2" back in the field.
        Enter(panel.BinsPerHarmonic(), "x");
        QCOMPARE(Settings().BinsPerHarmonic, 2);
        QCOMPARE(panel.BinsPerHarmonic()->text(), QString("2"));
        Enter(panel.Alpha(), "0.0125");
        QCOMPARE(Settings().FftGraph.Alpha, 0.0125);
        QCOMPARE(panel.Alpha()->text(), QString("1.25E-2"));

        // Scaling index 1 enables the limit fields, and the entered limits become axis 0's visible
        // range.
        Choose(panel.YAxisScaling(), 1);
        QVERIFY(panel.UpperLimit()->isEnabled());
        Enter(panel.UpperLimit(), "-10");
        Enter(panel.LowerLimit(), "-90");
        QCOMPARE(form.FftGraph()->VisibleRangeY(0).max, -10.0);
        QCOMPARE(form.FftGraph()->VisibleRangeY(0).min, -90.0);
        // Combo index 1 is stored as the value 2 and gives the chart's log scale.
        Choose(panel.XAxisScale(), 1);
        QCOMPARE(Settings().FftGraph.XAxisScale, 2);
        QCOMPARE(form.FftGraph()->XAxisScaleControl(), PESGraph::kScaleLog);
        Choose(panel.CursorMode(), 1);
        QCOMPARE(form.FftGraph()->CursorMode(), PESGraph::kCursorHotSpot);
        // One click turns KeepDc from on to off.
        panel.KeepDc()->click();
        QVERIFY(!Settings().KeepDc);
        // Intermodulation mode hides the power-spectrum control.
        panel.InterModulation()->click();
        QVERIFY(Settings().ImMode);
        QVERIFY(!panel.PowerSpectrum()->isVisibleTo(&panel));

        // The threshold and the criterion are only stored.
        Enter(panel.Threshold(), "60.5");
        // Neither the threshold nor the criterion changes the chart; the criteria search reads
        // them.
        Choose(panel.Criteria(), 4);
        QCOMPARE(Settings().CriteriaThreshold, 60.5);
        QCOMPARE(Settings().Criteria, 4);

        // Disable all clears the whole mask, unchecks every list item and leaves subset 0 undrawn.
        panel.DisableAllClick();
        QCOMPARE(Settings().GraphEnable, std::uint64_t{0});
        QCOMPARE(panel.GraphCheckList()->item(3)->checkState(), Qt::Unchecked);
        QVERIFY(SubsetUndrawn(*form.FftGraph(), 0));
        // Checking item 1 sets only bit 1 of the mask.
        panel.GraphCheckList()->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(Settings().GraphEnable, std::uint64_t{0b10});
        QVERIFY(!SubsetUndrawn(*form.FftGraph(), 1));
        panel.EnableAllClick();
        // Only the low four bits are compared, one per listed channel.
        QCOMPARE(Settings().GraphEnable & 0xF, std::uint64_t{0xF});

        // What is typed but not committed is written back when the window goes.
        panel.Harmonics()->setText("9");
        // Destroying the window writes the settings, including the uncommitted field, to rec.bdd.
        m_form.reset();
        const std::string description = test::TempFolder::Read(m_folder->File("rec.bdd"));
        QVERIFY2(description.find("Harmonics=9") != std::string::npos, description.c_str());
        // The Points index of 6 chosen earlier is written as well.
        QVERIFY(description.find("FFT Points=6") != std::string::npos);
    }

    void theOptionsPanelLeavesAnotherRecordingsSettingsAlone() {
        // The panel loads as the window opens and is not reloaded while hidden (the Time
        // page is showing). A recording opened meanwhile keeps its own FFT settings when
        // the window goes: the panel has nothing of the person's to write back.
        TForm1& form = Open(FourTones(), {}, TForm1::kTimePage);
        // Opened on the Time page, the panel is hidden.
        QVERIFY(!form.FFTForm()->isVisible());
        TestRecording other = FourTones();
        // The extra lines go into the other recording's description. They give FFT settings that
        // differ from the defaults, so any overwrite would show.
        other.extraData =
            "Im Mode=1\nCriteria Threshold=60.5\n"
            "[Graph]\nHarmonics=3\nBinsPerHarmonic=4\nFFT Window=4\nFFT Average=2\n"
            "FFT Points=3\nFFT Alpha=0.5\n";
        const std::string path = test::WriteRecording(*m_folder, other, "other");
        // Switching the source, then refilling the channel list, loads the other description's
        // settings into the globals.
        Settings().OpenSource(path, Settings().Source);
        form.FillChannelList();
        QCOMPARE(Settings().Harmonics, 3);
        // Destroying the window writes back; each key below must keep its value from the other
        // description.
        m_form.reset();
        const std::string description = test::TempFolder::Read(m_folder->File("other.bdd"));
        for (const char* kept :
             {"Harmonics=3", "BinsPerHarmonic=4", "FFT Window=4", "FFT Average=2", "FFT Points=3",
              "FFT Alpha=0.5", "Im Mode=1", "Criteria Threshold=60.5"}) {
            QVERIFY2(description.find(kept) != std::string::npos,
                     qPrintable(QString(kept) + " lost:\n" + description.c_str()));
        }
    }

    void theCriteriaSearchStopsAtTheFirstFailingFrame() {
        // One channel whose noise rises 50 dB halfway through.
        TestRecording layout;
        layout.channels = 1;
        layout.frames = 64 * 256;
        layout.value = [](int frame, int) {
            // The generator is static with seed 11, so the noise repeats from run to run but
            // depends on the order of calls.
            static std::mt19937 random(11);
            // The noise rises from 1 to 300 counts at frame 8192: 20 x log10(300) is about 49.5
            // dB. The tone of 61 cycles per 256 frames falls on bin 61 of a 256-point frame.
            std::normal_distribution<double> noise(0.0, frame < 32 * 256 ? 1.0 : 300.0);
            return static_cast<int>(std::lround(
                8000 * std::sin(2 * std::numbers::pi * 61 * frame / 256.0) + noise(random)));
        };
        TForm1& form = Open(layout, [](Globals& settings) {
            // Index 1 gives 256 points. Leap sets the step between the frames the search examines.
            // Criterion 0 with a threshold of 50 is checked below against column 1, the S/N.
            settings.FftGraph.Points = 1;  // 256
            settings.Leap = 256;
            settings.Criteria = 0;
            settings.CriteriaThreshold = 50;
        });
        TFFTForm& panel = *form.FFTForm();
        // The first frame passes, with S/N above 50.
        QVERIFY(Quality(form, 1).toDouble() > 50);
        panel.FindNextButton()->click();
        // The search runs asynchronously: the find button is disabled meanwhile, and QTRY_VERIFY
        // spins the event loop until the search ends.
        QVERIFY(panel.IsSearching());
        QVERIFY(!panel.FindNextButton()->isEnabled());
        QTRY_VERIFY(!panel.IsSearching());
        // 8192 = 32 x 256, the first frame in the noisy half.
        QCOMPARE(Settings().CurrentOffset, 8192.0);
        // At the end the progress bar reads 1000, and its timer is stopped.
        QCOMPARE(panel.ProgressBar()->value(), 1000);
        QVERIFY(!panel.ProgressTimer()->isActive());
        QVERIFY(panel.FindNextButton()->isEnabled());
        // The page shows the frame found, and it fails there.
        QCOMPARE(form.Current()->text(), QString("8192"));
        QVERIFY(Quality(form, 1).toDouble() < 50);

        // Held Ctrl stops after the first frame examined.
        Settings().CurrentOffset = 0;
        // Starting again from offset 0 with Ctrl held, only one frame is examined, at 0 + 256.
        m_user.ctrlHeld = true;
        panel.FindNextButton()->click();
        QTRY_VERIFY(!panel.IsSearching());
        QCOMPARE(Settings().CurrentOffset, 256.0);
    }

    void escapeStopsTheCriteriaSearch() {
        TestRecording layout;
        layout.channels = 1;
        layout.frames = 64 * 256;
        layout.value = [](int frame, int) {
            return static_cast<int>(8000 * std::sin(2 * std::numbers::pi * 61 * frame / 256.0));
        };
        TForm1& form = Open(layout, [](Globals& settings) {
            settings.FftGraph.Points = 1;
            settings.Leap = 256;
            // With a threshold of 0 no frame fails, so only a stop request can end the search
            // early.
            settings.CriteriaThreshold = 0;  // nothing fails
        });
        TFFTForm& panel = *form.FFTForm();
        // The hook holds the search's reader on the worker after the first frame, until the search
        // is stopped.
        test::PlotHold hold;
        panel.SetSearchReadHook(hold.Hook());
        {
            // While this object is in scope it replaces the scripted user, so a real Escape key
            // event acts as the stop request.
            QtUserInterface ui;  // the program's own: Escape is a stop request
            panel.FindNextButton()->click();
            // Held on its worker after the first frame: the window goes on meanwhile, and
            // the offset shown stays until the search ends.
            QTRY_VERIFY(hold.Held());
            QVERIFY(panel.IsSearching());
            QCOMPARE(Settings().CurrentOffset, 0.0);
            // The Escape press is posted to the window's queue, and QTRY_VERIFY processes it.
            QApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
            QTRY_VERIFY(!panel.IsSearching());
        }
        // The scripted user is restored once the program's interface has gone out of scope.
        SetUserInterface(&m_user);
        QVERIFY(hold.Stopped());
        // Stopped mid-file: the page moves to the last frame examined, not the end.
        QCOMPARE(Settings().CurrentOffset, 256.0);
        // The find button is enabled again, and the offset field shows 256.
        QVERIFY(panel.FindNextButton()->isEnabled());
        QCOMPARE(form.Current()->text(), QString("256"));
    }

    // In the program the Summary reads on a worker (the span may be the whole file); the
    // grid it fills holds what the synchronous analysis gives, with the page's analyser
    // options (harmonics, intermodulation, exclusions) carried over to the worker's copy.
    void theSummaryReadOnAWorkerFillsTheSameGrid() {
        TForm1& form = test::OpenWindow(
            m_form, *m_folder, FourTones(),
            [](Globals& settings) {
                // The span of 3000 frames from offset 500, three harmonics and intermodulation
                // mode are the options the worker's copy must carry.
                settings.ActivePage = TForm1::kSummaryPage;
                settings.DataSpan = 3000;
                settings.CurrentOffset = 500;
                settings.Harmonics = 3;
                settings.ImMode = true;
            },
            true);
        // The exclusion is added to the page's analyser after opening. RefreshView then starts a
        // worker read, so the reading flag is set at once.
        form.Analyser().AddExclusionRange(140, 150);
        form.RefreshView();
        QVERIFY(form.IsSummaryReading());
        QTRY_VERIFY(!form.IsSummaryReading());

        // An independent analyser, built from the same settings and exclusion, reads through a
        // fresh frame reader in the foreground to give the expected figures.
        AdcStats analyser;
        ConfigureFrequencyAnalyser(analyser, FrequencyOptionsFromSettings(Settings()));
        analyser.AddExclusionRange(140, 150);
        const SummaryResult expected =
            AnalyseSummary(analyser, *Settings().GetDataSet()->MakeFrameReader(),
                           SummaryOptionsFromSettings(Settings()));
        // The expected result has one column per channel of the four-channel recording.
        QCOMPARE(expected.columns.size(), std::size_t{4});
        const AnalysisGrid& grid = *form.SummaryGrid();
        for (const SummaryChannelFigures& figures : expected.columns) {
            for (int row = 0; row < kSummaryRows; ++row) {
                // Grid column 0 holds the captions, so a channel's figures sit one column to its
                // right.
                QCOMPARE(grid.CellText(figures.channel + 1, row),
                         QString::fromStdString(SummaryCellText(row, figures)));
            }
        }
    }

    void theQualityTableAgreesWithTheCommandLine() {
        const std::string demo = m_folder->File("demo.bin");
        // KORVANE_DEMOGEN and KORVANE_CLI are executables named at build time. The generator
        // writes 65536 frames, and the command line prints its analysis as JSON.
        const auto generated = test::RunProcess(KORVANE_DEMOGEN, {demo, "--frames", "65536"});
        QCOMPARE(generated.exitCode, 0);
        const auto analysed = test::RunProcess(KORVANE_CLI, {"analyze", demo});
        QCOMPARE(analysed.exitCode, 0);
        // Output that does not parse gives an empty object, which the next check rejects.
        const QJsonObject cli =
            QJsonDocument::fromJson(QByteArray::fromStdString(analysed.out)).object();
        QVERIFY(!cli.isEmpty());

        // The settings for the demo file are set to the Frequency page before the window is shown.
        test::StartSettings(demo).ActivePage = TForm1::kFrequencyPage;
        m_form = test::ShowForm();
        TForm1& form = *m_form;
        // A missing key reads as 0.
        const auto number = [&](const char* key) { return cli.value(key).toDouble(); };
        // The same formats the table uses: one decimal for five figures, THD as a percentage with
        // its dB, and noise with a "dB" suffix.
        const QStringList expected = {
            QString::fromStdString(FormatText("%5.1f", number("ideal_snr"))),
            QString::fromStdString(FormatText("%5.1f", number("snr"))),
            QString::fromStdString(FormatText("%5.1f", number("sinad"))),
            QString::fromStdString(FormatText("%5.1f", number("enob"))),
            QString::fromStdString(FormatText("%5.1f", number("sfdr"))),
            QString::fromStdString(
                FormatText("%1.6f (%.1fdB)", number("thd_percent"), number("thd_db"))),
            QString::fromStdString(FormatText("%.1fdB", number("noise_dbfs")))};
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(Quality(form, column), expected[column]);
        }
        // The demo file gives four subsets.
        QCOMPARE(form.FftGraph()->Subsets(), 4);
    }

    void theSummaryTabulatesEveryChannel() {
        TestRecording layout;
        layout.channels = 2;
        // Channel 0 ramps over the 100 frames of the span, then a tone at 5000 counts.
        layout.value = [](int frame, int element) {
            if (element == 0 && frame < 100) {
                return frame;
            }
            return Tone(frame, 97, element == 0 ? 5000 : 3000);
        };
        TForm1& form = Open(
            layout,
            [](Globals& settings) {
                settings.DataSpan = 100;
                // Only channel 0 is enabled, yet both channels get a column.
                settings.GraphEnable = 0b01;  // the summary shows every channel anyway
                // Colours are given as 0x00BBGGRR, so 0x0000FFFF is red plus green, the yellow
                // checked below.
                settings.GridMarginColor = 0x00C0C0C0;
                settings.GridOddColor = 0x0000FFFF;
            },
            TForm1::kSummaryPage);
        AnalysisGrid& grid = *form.SummaryGrid();
        // One caption column plus two channels. One header row plus twelve figure rows.
        QCOMPARE(grid.columnCount(), 3);
        QCOMPARE(grid.rowCount(), 13);
        QCOMPARE(grid.CellText(0, 0), QString("Channel"));
        QCOMPARE(grid.CellText(1, 0), QString("          0"));
        QCOMPARE(grid.CellText(2, 0), QString("          1"));
        QCOMPARE(grid.CellText(0, 1), QString("Minimum (Cnts)"));
        QCOMPARE(grid.CellText(0, 12), QString("THD (%)"));
        // The span is 100 frames; the figures come from a whole frame of 4096.
        QCOMPARE(grid.CellText(1, 1), QString(" 0.0000000e+00"));
        // Minimum and maximum come from the 100-frame span: the ramp's 0 and 99.
        QCOMPARE(grid.CellText(1, 2), QString(" 9.9000000e+01"));
        // Row 7 shows 98.08 to two decimals.
        QCOMPARE(grid.CellText(1, 7), QString("      98.08"));
        QVERIFY(grid.CellText(2, 8).toDouble() > 40);
        // The THD cell is padded to 11 characters with four decimals.
        QCOMPARE(grid.CellText(2, 12).size(), 11);
        QVERIFY(grid.CellText(2, 12).contains(QRegularExpression("^ +0\\.\\d{4}$")));

        // Owner-drawn in the preference colours, fixed-pitch 8-point text.
        QCOMPARE(grid.CellBackground(0, 5), QColor(0xC0, 0xC0, 0xC0));
        // The margin column takes the margin colour, row 1 takes the odd-row colour and row 2
        // stays white.
        QCOMPARE(grid.CellBackground(1, 1), QColor(0xFF, 0xFF, 0x00));  // odd row
        QCOMPARE(grid.CellBackground(1, 2), QColor(Qt::white));
        // Only the header row is bold.
        QVERIFY(grid.CellBold(1, 0));
        QVERIFY(!grid.CellBold(1, 1));
        QCOMPARE(grid.font().pointSize(), 8);
        QVERIFY(QFontInfo(grid.font()).fixedPitch());
        QCOMPARE(grid.columnWidth(1), 110);

        // Engineering units in the captions when scaled.
        Settings().InputSpan = 2000;
        // With an input span set, the count captions change to millivolts.
        form.RefreshView();
        QCOMPARE(grid.CellText(0, 4), QString("Mean (mV)"));
        grid.setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
        // Selected cells copy as tab-separated columns, with one line per row and a trailing
        // newline.
        QCOMPARE(grid.SelectedText(), QString("Channel\t0\nMinimum (mV)\t0.0000000e+00\n"));
    }
};

// Creates the application object the offscreen window needs and runs every slot. The moc include
// supplies the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(FrequencyPageTest)
#include "frequencypage_test.moc"

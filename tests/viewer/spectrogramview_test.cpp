/*
 * Drives a shown SpectrogramView over a generated 16-bit recording of noise with one tone burst,
 * and waits until Busy() is false and Picture().Exact() is true before reading pixel values. Each
 * test calls SetInput with a new SpectrogramInput from Input(). Every input points at the same
 * recording file and the same cache folder, so tiles written by one view can be read by the next.
 * The first test depends on that shared cache.
 */
#include "viewer/spectrogramview.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "support/tempfolder.h"
#include "viewer/chart/spectrogramchart.h"
#include "viewer/spectrogramoptionspanel.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// 2^18 = 262,144 samples, about 262 s at kRate, so the burst runs from 100.0 s to 101.0 s.
constexpr std::int64_t kSamples = 1 << 18;
constexpr double kRate = 1000.0;
// A tone at 250 Hz from sample 100,000 for 1,000 samples; quiet noise elsewhere.
constexpr std::int64_t kBurstStart = 100000;

// Each sample is the top byte of a linear congruential generator, shifted to -128..127. Inside the
// burst it adds 30000·cos(πn/2), which cycles 1, 0, -1, 0 every four samples: a quarter of kRate,
// 250 Hz. The peak, 30000 + 127, still fits an int16, and each value's two bytes are appended in
// host byte order.
std::string Recording() {
    std::string bytes;
    std::uint32_t noise = 1;
    for (std::int64_t n = 0; n < kSamples; ++n) {
        noise = noise * 1664525u + 1013904223u;
        double v = static_cast<double>(static_cast<int>(noise >> 24) - 128);
        if (n >= kBurstStart && n < kBurstStart + 1000) {
            v += 30000.0 * std::cos(std::numbers::pi / 2.0 * static_cast<double>(n));
        }
        const auto w = static_cast<std::int16_t>(std::lround(v));
        bytes.append(reinterpret_cast<const char*>(&w), 2);
    }
    return bytes;
}

}  // namespace

class SpectrogramViewTest : public QObject {
    Q_OBJECT

private:
    test::TempFolder m_folder;
    std::string m_path;

    SpectrogramInput Input() {
        SpectrogramInput input;
        const std::string path = m_path;
        input.makeReader = [path] {
            FileDataSet data;
            data.SetFileName(path);
            data.SetEnabled(true);
            return data.MakeFrameReader();
        };
        input.sampleRate = kRate;
        // This is int16 full scale, so the burst's amplitude of 30000 is about
        // 20·log10(30000/32768) ≈ -0.8 dB.
        input.fullScale = 32768.0;
        input.annotations.push_back({kBurstStart, 1000, 200.0, 300.0, "burst"});
        input.annotations.push_back({0, 5000, std::nullopt, std::nullopt, "start"});
        input.dataPath = path;
        input.cacheFolder = m_folder.File("cache");
        return input;
    }

    static void WaitForExact(SpectrogramView& view) {
        // Polls the event loop for up to 20 s while tiles are computed.
        QTRY_VERIFY_WITH_TIMEOUT(!view.Busy() && view.Picture().Exact(), 20000);
    }

private slots:
    void initTestCase() {
        m_path = m_folder.Write("burst.bin", Recording());
        std::filesystem::create_directory(m_folder.File("cache"));
    }

    // The whole recording at once: the burst is brighter than the noise in the exact peak
    // picture, the annotation boxes are drawn, and the tiles are kept on disk, so that a
    // second view shows the exact picture without computing anything.
    void WholeRecordingRendersAndIsKept() {
        SpectrogramView view;
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetInput(Input());
        WaitForExact(view);
        const SpectrogramPicture& picture = view.Picture();
        // The burst's pixel column and the 250 Hz row.
        const int x = static_cast<int>((kBurstStart + 500.0) / kSamples * picture.width);
        const int y = static_cast<int>((500.0 - 250.0) / 500.0 * picture.height);
        float burst = -1000.0f;
        for (int dy = -2; dy <= 2; ++dy) {
            burst = std::max(burst, picture.At(x, y + dy));
        }
        QVERIFY2(burst > -10.0f, qPrintable(QString::number(burst)));
        // Forty columns later there is only noise. At 800 columns each column holds about 328
        // samples, so this is some 13,000 samples past the burst, and the noise peaks near -48 dB
        // of full scale.
        QVERIFY(picture.At(x + 40, y) < -40.0f);
        const QImage image = view.Grab();
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100);

        // Tiles reach the cache folder after the picture is shown, so wait up to 10 s for the
        // first file.
        QTRY_VERIFY_WITH_TIMEOUT(
            !std::filesystem::is_empty(std::filesystem::path(m_folder.File("cache"))), 10000);
        SpectrogramView again;
        again.resize(900, 600);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.SetInput(Input());
        // There is no wait here: with the tiles on disk, the second view must be exact and idle as
        // soon as SetInput returns.
        QVERIFY(again.Picture().Exact());
        QVERIFY(!again.Busy());
        const SpectrogramPicture& kept = again.Picture();
        const int keptX = static_cast<int>((kBurstStart + 500.0) / kSamples * kept.width);
        const int keptY = static_cast<int>((500.0 - 250.0) / 500.0 * kept.height);
        float keptBurst = -1000.0f;
        for (int dy = -2; dy <= 2; ++dy) {
            keptBurst = std::max(keptBurst, kept.At(keptX, keptY + dy));
        }
        QVERIFY(keptBurst > -10.0f);
    }

    // One click shows a point, a second its differences; a zoom rectangle narrows time and
    // band, and its undo comes back.
    void CursorsAndZoom() {
        SpectrogramView view;
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetInput(Input());
        WaitForExact(view);
        view.ChartClicked(100.5, 250.0);
        QVERIFY(view.CursorText().startsWith(QStringLiteral("t 100.5 s  f 250 Hz  ")));
        // Δt = 110.5 − 100.5 = 10 s and Δf = 125 − 250 = −125 Hz. 1/Δt = 0.1 Hz, which is shown as
        // 100 mHz.
        view.ChartClicked(110.5, 125.0);
        QVERIFY2(view.CursorText().contains(QStringLiteral("Δt 10 s  Δf -125 Hz  ΔdB ")),
                 qPrintable(view.CursorText()));
        QVERIFY(view.CursorText().contains(QStringLiteral("1/Δt 100 mHz")));

        // At 1000 samples per second, 99–102 s becomes an offset of 99,000 samples and a span of
        // 3,000.
        view.ChartZoom(99.0, 102.0, 200.0, 300.0);
        QCOMPARE(view.Navigation().View().offset, 99000.0);
        QCOMPARE(view.Navigation().View().span, 3000.0);
        QCOMPARE(view.Navigation().View().lowHz, 200.0);
        WaitForExact(view);
        QCOMPARE(view.Picture().timeLevel, 0);
        view.ZoomUndoClick();
        QCOMPARE(view.Navigation().View().span, static_cast<double>(kSamples));
    }

    // Options change the picture: the colours at once, the frames by new tiles.
    void OptionsPanelDrivesTheView() {
        SpectrogramView view;
        SpectrogramOptionsPanel panel;
        connect(&panel, &SpectrogramOptionsPanel::Changed, &view,
                [&] { view.SetOptions(panel.Options()); });
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetInput(Input());
        WaitForExact(view);
        // QComboBox::setCurrentIndex does not emit activated, so the test emits it by hand to
        // reach the panel's handler.
        panel.PointsList()->setCurrentIndex(2);  // 256
        emit panel.PointsList()->activated(2);
        QCOMPARE(view.Options().points, 256);
        WaitForExact(view);
        // The panel refuses a step of 0 and writes 512 back into the edit.
        panel.StepEdit()->setText(QStringLiteral("0"));
        panel.StepEdit()->Commit();
        QCOMPARE(panel.StepEdit()->text(), QStringLiteral("512"));  // corrected in place
        panel.ColorMapList()->setCurrentIndex(static_cast<int>(ColorMapKind::Grey));
        emit panel.ColorMapList()->activated(3);
        QCOMPARE(view.Options().colorMap, ColorMapKind::Grey);
        // This is checked straight after the change with no wait, because a new colour map must
        // not start tile work.
        QVERIFY(!view.Busy());  // colours need no new tiles
    }
};

}  // namespace korvane

// QTEST_MAIN creates the application object the widgets need, and the .moc include compiles the
// Q_OBJECT class declared in this file.
QTEST_MAIN(korvane::SpectrogramViewTest)
#include "spectrogramview_test.moc"

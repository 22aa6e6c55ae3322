// The headless render of the korvane program, run as a process.
#include <QImage>
#include <QPdfDocument>
#include <QtTest>

#include "app/render.h"
#include "formfixture.h"
#include "support/process.h"
#include "support/sigmffiles.h"
#include "support/wavefile.h"

using namespace korvane;

class RenderTest : public QObject {
    Q_OBJECT

private slots:
    void writesAPngOfTheTimePage() {
        test::TempFolder folder;
        test::TestRecording layout;
        // Each channel is a sine of amplitude 1000 whose frequency grows with the channel index,
        // so every trace varies within the 400-frame span.
        layout.value = [](int frame, int element) {
            return static_cast<int>(1000 * std::sin(frame * 0.05 * (element + 1)));
        };
        const std::string bin = test::WriteRecording(folder, layout);
        const std::string description = test::TempFolder::Read(folder.File("rec.bdd"));
        const std::string png = folder.File("time.png");
        // The program is run as a separate process and checked through its exit code and the file
        // it writes, without a window.
        const auto result = test::RunProcess(
            KORVANE_PROGRAM, {"--render", "time", "--out", png, "--span", "400", bin});
        QCOMPARE(result.exitCode, 0);
        QImage image(QString::fromStdString(png));
        // Every page rendered to PNG is 1200 by 700 pixels here, whatever the span.
        QCOMPARE(image.size(), QSize(1200, 700));
        // Red (channel 0) is drawn somewhere.
        bool red = false;
        // Rows are sampled two apart to keep the scan short, and both loops stop at the first
        // strongly red pixel.
        for (int y = 0; y < image.height() && !red; y += 2) {
            for (int x = 0; x < image.width() && !red; ++x) {
                const QColor c = image.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        }
        QVERIFY(red);
        // Neither the description nor the settings were rewritten.
        QCOMPARE(test::TempFolder::Read(folder.File("rec.bdd")), description);

        const std::string pdf = folder.File("time.pdf");
        QCOMPARE(
            test::RunProcess(KORVANE_PROGRAM, {"--render", "time", "--out", pdf, bin}).exitCode, 0);
        // rfind with a start position of 0 only matches at the beginning, so this checks that the
        // file starts with the PDF signature.
        QVERIFY(test::TempFolder::Read(pdf).rfind("%PDF", 0) == 0);
        // The statistics table travels with the chart, as on a print.
        QPdfDocument document;
        QCOMPARE(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
        // Only the first page's text is searched, so the statistics table must print on the same
        // page as the chart.
        const QString text = document.getAllText(0).text();
        for (const char* header : {"Min (Cnts)", "Max (Cnts)", "Std Dev (Cnts)", "Range (dB)"}) {
            QVERIFY2(text.contains(QLatin1String(header)), header);
        }
    }

    void writesTheFrequencyAndSummaryPages() {
        test::TempFolder folder;
        test::TestRecording layout;
        layout.value = [](int frame, int element) {
            return static_cast<int>(8000 * std::sin(frame * 0.1 * (element + 1)));
        };
        const std::string bin = test::WriteRecording(folder, layout);
        const std::string png = folder.File("frequency.png");
        const auto frequency =
            test::RunProcess(KORVANE_PROGRAM, {"--render", "frequency", "--out", png, bin});
        QCOMPARE(frequency.exitCode, 0);
        QImage image(QString::fromStdString(png));
        QCOMPARE(image.size(), QSize(1200, 700));
        // Channel 1 (blue) drawn, and the quality table (black text on white) above it.
        int blue = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // This counts the strongly blue pixels; more than 50 are required so that a few
                // stray blue pixels of anti-aliasing cannot satisfy the test.
                blue += c.blue() > 200 && c.red() < 80 && c.green() < 80 ? 1 : 0;
            }
        }
        QVERIFY(blue > 50);

        const std::string summary = folder.File("summary.png");
        QCOMPARE(test::RunProcess(KORVANE_PROGRAM, {"--render", "summary", "--out", summary, bin})
                     .exitCode,
                 0);
        // A caption column and four channel columns of 110 pixels, 13 rows.
        const QImage grid(QString::fromStdString(summary));
        // Five columns of 110 pixels give 550, and the test allows up to 40 pixels more for
        // borders and margins.
        QVERIFY2(grid.width() >= 5 * 110 && grid.width() < 5 * 110 + 40,
                 qPrintable(QString::number(grid.width())));
        // Thirteen rows need more than 12 pixels each.
        QVERIFY(grid.height() > 13 * 12);
        const std::string pdf = folder.File("summary.pdf");
        QCOMPARE(
            test::RunProcess(KORVANE_PROGRAM, {"--render", "summary", "--out", pdf, bin}).exitCode,
            0);
        QVERIFY(test::TempFolder::Read(pdf).rfind("%PDF", 0) == 0);
    }

    void writesTheTextPageWithItsStrip() {
        test::TempFolder folder;
        test::TestRecording layout;
        // Channel c of frame f holds 4f + c, so at an offset of 100, channel 0 starts at 400.
        layout.value = [](int frame, int element) { return frame * 4 + element; };
        const std::string bin = test::WriteRecording(folder, layout);
        const std::string description = test::TempFolder::Read(folder.File("rec.bdd"));
        const std::string png = folder.File("text.png");
        QCOMPARE(
            test::RunProcess(KORVANE_PROGRAM, {"--render", "text", "--out", png, bin}).exitCode, 0);
        // The page under the window's tool bar, with the strip and the bottom panel.
        const QImage image(QString::fromStdString(png));
        QCOMPARE(image.width(), 1200);
        // The text page is as wide as the other renders but can be shorter, anywhere from 501 to
        // 700 pixels high.
        QVERIFY(image.height() > 500 && image.height() <= 700);
        const std::string pdf = folder.File("text.pdf");
        QCOMPARE(test::RunProcess(KORVANE_PROGRAM,
                                  {"--render", "text", "--offset", "100", "--out", pdf, bin})
                     .exitCode,
                 0);
        QPdfDocument document;
        QCOMPARE(document.load(QString::fromStdString(pdf)), QPdfDocument::Error::None);
        const QString text = document.getAllText(0).text();
        // The first row starts at the offset; the strip shows the rows on screen, from
        // channel 0's first value there.
        QVERIFY2(text.contains(QLatin1String("400.0")), qPrintable(text.left(400)));
        QVERIFY(text.contains(QLatin1String("Min (Cnts)")));
        // The same first value, 400, appears in scientific notation with seven decimals in the
        // strip.
        QVERIFY(text.contains(QLatin1String("+4.0000000e+02")));
        QCOMPARE(test::TempFolder::Read(folder.File("rec.bdd")), description);
    }

    // A name that is not UTF-8 is drawn as any other; a description asking for two
    // billion harmonics draws the ones the spectrum has, within bounded time and memory.
    void drawsWhatItIsGivenWithinBounds() {
        test::TempFolder folder;
        test::TestRecording layout;
        layout.channels = 1;
        layout.frames = 4096;
        layout.value = [](int frame, int) {
            return static_cast<int>(1000 * std::sin(frame * 0.3));
        };
        // Both counts are set to the largest 32-bit int, and the render must still finish within
        // the process limits below.
        layout.extraData = "[Graph]\nHarmonics=2147483647\nFFT Average=2147483647\n";
        // The literal is split because a hex escape would otherwise swallow the following c as
        // another hex digit.
        const std::string bin = test::WriteRecording(folder, layout,
                                                     "r\xe9"
                                                     "c");
        const std::string png = folder.File("spectrum.png");
        test::ProcessLimits limits;
        limits.cpuSeconds = 60;
        // The address space is capped at 4 GiB (4 shifted left by 30), and CPU time at 60 seconds.
        // Breaking either limit fails the run.
        limits.addressSpaceBytes = rlim_t{4} << 30;
        const auto result = test::RunProcessLimited(
            KORVANE_PROGRAM, {"--render", "frequency", "--out", png, bin}, limits);
        QVERIFY2(result.exitCode == 0, result.err.c_str());
        QVERIFY(QImage(QString::fromStdString(png)).width() > 0);
    }

    // Recordings that describe themselves render as they say, and nothing is written
    // beside them; one that states what cannot be read is refused with the reason.
    void rendersAWaveFileAndASigmfRecordingWithoutADescription() {
        test::TempFolder folder;
        std::string samples;
        for (int i = 0; i < 2000; ++i) {
            const auto value = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
            // Each 16-bit sample is written low byte first, in little-endian order, which matches
            // the ri16_le type the SigMF metadata names.
            samples += static_cast<char>(value & 0xFF);
            samples += static_cast<char>((value >> 8) & 0xFF);
        }
        const std::string wav = folder.Write("tone.wav", test::WaveBytes(1, 1, 8000, 16, samples));
        test::WritePair(folder, "take", test::Metadata("ri16_le", "\"core:sample_rate\": 8000"),
                        samples);
        for (const std::string& path : {wav, folder.File("take.sigmf-meta")}) {
            const std::string png = folder.File("page.png");
            const auto result =
                test::RunProcess(KORVANE_PROGRAM, {"--render", "time", "--out", png, path});
            QVERIFY2(result.exitCode == 0, result.err.c_str());
            QCOMPARE(QImage(QString::fromStdString(png)).size(), QSize(1200, 700));
            // The PNG is removed after each run, so the size check on the next path cannot pass on
            // the previous file.
            QFile::remove(QString::fromStdString(png));
        }
        // No description is created next to either recording.
        QVERIFY(!QFile::exists(QString::fromStdString(folder.File("tone.bdd"))));
        QVERIFY(!QFile::exists(QString::fromStdString(folder.File("take.bdd"))));

        // A 64-bit float sample type is refused with exit code 1, its reason goes to stderr, and
        // no output file is left behind.
        test::WritePair(folder, "wide", test::Metadata("rf64_le"), std::string(16, '\0'));
        const auto refused = test::RunProcess(
            KORVANE_PROGRAM,
            {"--render", "time", "--out", folder.File("x.png"), folder.File("wide.sigmf-data")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.find("64-bit IEEE values") != std::string::npos, refused.err.c_str());
        QVERIFY(!QFile::exists(QString::fromStdString(folder.File("x.png"))));
    }

    void refusesWhatItCannotDo() {
        test::TempFolder folder;
        const auto missing = test::RunProcess(
            KORVANE_PROGRAM,
            {"--render", "time", "--out", folder.File("x.png"), folder.File("none.bin")});
        QCOMPARE(missing.exitCode, 1);
        // The message names the program, the missing path and the system's reason.
        QVERIFY(missing.err.find("korvane: Can't open data source! " + folder.File("none.bin") +
                                 ": No such file") != std::string::npos);
        QVERIFY(!QFile::exists(QString::fromStdString(folder.File("x.png"))));

        // A description is never drawn as the samples of its missing data file, and a
        // layout the data cannot hold is refused.
        folder.Write("r.bdd", "[Data]\nSignificant Bits=12\n");
        folder.Write("wide.bin", std::string(1000, '\1'));
        // A channel count of 2147483647 cannot fit the 1000 bytes of wide.bin, and the refusal
        // quotes the offending line.
        folder.Write("wide.bdd", "[Data]\nNumber of Channels=2147483647\n");
        const std::pair<std::string, const char*> refused[] = {
            {folder.File("r.bin"), "No such file or directory"},
            {folder.File("r.bdd"), "No such file or directory"},
            {folder.File("wide.bin"), "Number of Channels=2147483647"},
        };
        for (const auto& [path, reason] : refused) {
            const auto result = test::RunProcess(
                KORVANE_PROGRAM, {"--render", "time", "--out", folder.File("x.png"), path});
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.find(reason) != std::string::npos, result.err.c_str());
            QVERIFY(!QFile::exists(QString::fromStdString(folder.File("x.png"))));
        }

        struct Case {
            QStringList arguments;
            const char* error;
        };
        const Case cases[] = {
            {{"--render", "spectrum", "--out", "a.png", "p"}, "the page to render"},
            {{"--render", "time", "--out", "a.jpg", "p"}, ".png or .pdf"},
            {{"--render", "time", "--out", "a.png"}, "no recording"},
            {{"--render", "time", "--out", "a.png", "--span", "x", "p"}, "not a valid integer"},
            {{"--render", "time", "--out", "a.png", "--zoom", "p"}, "unknown option"},
            {{"--render", "time", "--out"}, "needs a value"},
        };
        for (const Case& c : cases) {
            QString error;
            // These cases are checked by calling the argument parser in-process, with no program
            // run. Each one fails and must put the expected phrase into the error.
            QVERIFY(!ParseRenderArguments(c.arguments, &error));
            QVERIFY2(error.contains(c.error), qPrintable(error));
        }
        QString error;
        const auto request = ParseRenderArguments(
            {"--render", "time", "--out", "a.PDF", "--offset", "0x10", "--span", "300", "p.bin"},
            &error);
        QVERIFY(request);
        QCOMPARE(*request->offset, 16);
        QCOMPARE(*request->span, 300);
        QCOMPARE(request->path, QString("p.bin"));
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"

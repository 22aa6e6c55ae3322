// The time options panel's conversions, driven through their handlers offscreen.
#include "viewer/timeconversions.h"

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/globals.h"
#include "settings/storeenvironment.h"
#include "viewer/recordingui.h"

namespace korvane {

using test::RecordingLauncher;
using test::RecordingUi;

class TimeConversionsTest : public QObject {
    Q_OBJECT

private:
    // Created in init and dropped in cleanup, so each test has its own store folder.
    std::unique_ptr<test::StoreEnvironment> m_store;
    RecordingUi m_ui;
    RecordingLauncher m_launcher;

    std::string FilePath(const std::string& name) const { return m_store->Folder().File(name); }

    // Two channels of 16-bit samples, frames of them, opened as the program opens a file.
    Globals& Open(std::size_t frames) {
        // Each frame is four bytes: two channels of two bytes. The low byte of each sample holds
        // that sample's index and the high byte stays zero. On a little-endian host, 3 frames read
        // as 0 1 / 2 3 / 4 5. For large counts the index wraps as a char.
        std::string bytes(frames * 4, '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            bytes[i] = static_cast<char>(i / 2);
        }
        m_store->Folder().Write("run.bdd", "[Data]\nNumber of Channels=2\n");
        const std::string data = m_store->Folder().Write("run.bin", bytes);
        // Globals is released first, so Instance() builds it again from the new startup options,
        // which name the data file to open.
        Globals::Release();
        StartupOptions options;
        options.Arguments = {data};
        options.WriteDescriptionAtExit = false;
        Globals::SetStartupOptions(options);
        Globals& globals = Globals::Instance();
        // Q_ASSERT checks only in debug builds.
        Q_ASSERT(globals.GetDataSet() != nullptr && globals.GetDataSet()->GetEnabled());
        return globals;
    }

private slots:
    // New recorders for each test, installed as the user interface so that message boxes are
    // recorded and not shown.
    void init() {
        m_store = std::make_unique<test::StoreEnvironment>();
        m_ui = RecordingUi();
        m_launcher = RecordingLauncher();
        SetUserInterface(&m_ui);
    }

    // Globals is released before its options and the user interface are cleared, and the store and
    // its folder go last.
    void cleanup() {
        Globals::Release();
        Globals::SetStartupOptions({});
        SetUserInterface(nullptr);
        m_store.reset();
    }

    void binaryToTextWritesTheTableAndOffersToOpenIt() {
        Globals& globals = Open(3);
        // Each sample is printed with this format and each frame ends with a newline, as the
        // expected text shows.
        globals.BinaryToTextFormat = "%g ";
        TimeConversions conversions;
        conversions.SetLauncher(&m_launcher);
        QSignalSpy progress(&conversions, &TimeConversions::ProgressChanged);
        QSignalSpy finished(&conversions, &TimeConversions::Finished);
        // Yes accepts the offer to open the finished table, so the launcher records run.txt.
        m_ui.answer = MessageResult::Yes;

        conversions.BinaryToTextConversionButtonClick();
        QVERIFY(finished.wait());
        QCOMPARE(conversions.Result().status, JobStatus::Complete);
        QCOMPARE(test::TempFolder::Read(FilePath("run.txt")), std::string("0 1 \n2 3 \n4 5 \n"));
        QCOMPARE(progress.first().first().toInt(), 0);
        QCOMPARE(progress.last().first().toInt(), 100);
        QCOMPARE(m_ui.Texts(),
                 QStringList{"Text file created.  View it using shell association now?"});
        QCOMPARE(m_launcher.opened, QStringList{QString::fromStdString(FilePath("run.txt"))});

        // An existing table is kept when the person says No.
        m_ui.answer = MessageResult::No;
        // run.txt exists now, and answering No to the overwrite question stops the job before it
        // starts.
        conversions.BinaryToTextConversionButtonClick();
        QVERIFY(!conversions.IsRunning());
        QCOMPARE(m_ui.Texts().last(), QString::fromStdString("File " + FilePath("run.txt") +
                                                             " already exists.  Overwrite?"));
    }

    void aRefusedFormatSaysWhyAndWritesNothing() {
        Globals& globals = Open(3);
        TimeConversions conversions;
        // Each of these formats is refused with a single error message that names the setting, and
        // no job starts.
        for (const char* format : {"%n", "%s %f", "%f%f", "%99999f"}) {
            m_ui.messages.clear();
            globals.BinaryToTextFormat = format;
            conversions.BinaryToTextConversionButtonClick();
            QVERIFY(!conversions.IsRunning());
            QCOMPARE(m_ui.messages.size(), std::size_t{1});
            QCOMPARE(m_ui.messages.front().icon, MessageIcon::Error);
            QVERIFY(m_ui.Texts().first().contains("Binary To Text Format"));
        }
        QVERIFY(!std::filesystem::exists(FilePath("run.txt")));
    }

    void interleaveWritesTheCopyAndStartsAViewerOnIt() {
        Open(3);
        TimeConversions conversions;
        std::vector<std::string> started;
        conversions.SetViewerStarter([&started](const std::string& description) {
            started.push_back(description);
            return true;
        });
        QSignalSpy finished(&conversions, &TimeConversions::Finished);
        m_ui.answer = MessageResult::Yes;

        conversions.InterleaveButtonClick();
        QVERIFY(finished.wait());
        QCOMPARE(conversions.Result().status, JobStatus::Complete);
        // 3 frames × 2 channels × 2 bytes = 12 bytes. The copy is named with a trailing underscore
        // beside the original.
        QCOMPARE(std::filesystem::file_size(FilePath("run_.bin")), std::uintmax_t{12});
        QVERIFY(std::filesystem::exists(FilePath("run_.bdd")));
        QCOMPARE(m_ui.Texts(), QStringList{"Interleaved data set created.  View it now?"});
        QCOMPARE(started, std::vector<std::string>{FilePath("run_.bdd")});
    }

    void aCancelledConversionLeavesNoFile() {
        // 2,000,000 frames, 8,000,000 bytes of samples, so Cancel arrives while the job is still
        // running.
        Open(2'000'000);
        TimeConversions conversions;
        QSignalSpy finished(&conversions, &TimeConversions::Finished);
        QSignalSpy hint(&conversions, &TimeConversions::Hint);
        conversions.BinaryToTextConversionButtonClick();
        conversions.Cancel();
        QVERIFY(finished.wait(20000));
        QCOMPARE(conversions.Result().status, JobStatus::Cancelled);
        // Said on the status bar, not in a box that would wait for someone.
        QVERIFY(m_ui.messages.empty());
        QCOMPARE(hint.size(), 1);
        QCOMPARE(hint.front().front().toString(), QString("Conversion stopped: nothing was written"));
        // Neither the table nor any .tmp file may be left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(m_store->Folder().Path())) {
            QVERIFY2(entry.path().extension() != ".txt" && entry.path().extension() != ".tmp",
                     entry.path().c_str());
        }
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::TimeConversionsTest)
#include "timeconversions_test.moc"

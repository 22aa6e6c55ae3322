/*
 * Drives the data source dialog, TSourceForm, through its public slots and named child controls.
 * It checks what the dialog shows, what it puts into Globals, and which description files it
 * reads, writes or leaves alone. Each test gets a new store environment whose folder also becomes
 * the working folder, plus a RecordingUi that collects messages and beeps and answers every
 * question with a set result. Start rebuilds Globals from a command line naming one data file
 * before each form is made, and the form shows that file when it opens. cleanup undoes all of
 * this.
 */
#include "viewer/sourceform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/globals.h"
#include "settings/pathtext.h"
#include "settings/storeenvironment.h"
#include "sigmf/sigmfdatatype.h"
#include "support/sigmffiles.h"
#include "support/wavefile.h"
#include "viewer/convertform.h"
#include "viewer/documentlauncher.h"
#include "viewer/recordingui.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

using test::RecordingLauncher;
using test::RecordingUi;

// Finds a child control by object name. A missing name stops the whole run with qFatal rather than
// failing one test, since every later step would use the pointer.
template <typename T>
T* Control(const TSourceForm& form, const char* name) {
    T* control = form.findChild<T*>(name);
    if (control == nullptr) {
        qFatal("no control %s", name);
    }
    return control;
}

// Types text into a field and leaves it.
void Type(const TSourceForm& form, const char* field, const QString& text) {
    // The field checks tested here run on Commit, which does what leaving the field does, so beeps
    // and replaced values appear as soon as this returns.
    auto* edit = Control<CommitLineEdit>(form, field);
    edit->setText(text);
    edit->Commit();
}

QString Text(const TSourceForm& form, const char* field) {
    return Control<QLineEdit>(form, field)->text();
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A format group whose background matches the form's base colour is the state the tests read as
// asking for the layout by hand. A match with the button colour means the layout came from a
// description or a file header.
bool FormatGroupIsWhite(const TSourceForm& form) {
    return Control<QGroupBox>(form, "FormatGroup")->palette().color(QPalette::Window) ==
           form.palette().color(QPalette::Base);
}

bool FormatGroupIsButtonFace(const TSourceForm& form) {
    return Control<QGroupBox>(form, "FormatGroup")->palette().color(QPalette::Window) ==
           form.palette().color(QPalette::Button);
}

using test::WaveBytes;

}  // namespace

class SourceFormTest : public QObject {
    Q_OBJECT

private:
    // Made anew in init and dropped in cleanup, so each test has its own folder and user store.
    std::unique_ptr<test::StoreEnvironment> m_store;
    std::filesystem::path m_previousFolder;
    // Reset in each init, so messages, beeps and the answer (Ok) never carry over from one test to
    // the next.
    RecordingUi m_ui;

    std::string FilePath(const std::string& name) const { return m_store->Folder().File(name); }
    // A data file of frames 16-bit frames of one channel, or of the bytes given.
    std::string WriteData(const std::string& name, std::size_t frames) const {
        // Two bytes per frame, each byte the low eight bits of its offset times 7, so a copy can
        // be compared byte for byte; 100 frames make 200 bytes.
        std::string bytes(frames * 2, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7);
        }
        return m_store->Folder().Write(name, bytes);
    }
    std::string WriteText(const std::string& name, const std::string& text) const {
        return m_store->Folder().Write(name, text);
    }
    static std::string Read(const std::string& path) { return test::TempFolder::Read(path); }

    // The settings as the program starts them with file on its command line; descriptions
    // are written only when they are asked for.
    Globals& Start(const std::string& file, bool writeDescriptions = false) {
        // Release comes first, so Instance builds a new Globals from these options instead of
        // returning the previous test's one.
        Globals::Release();
        StartupOptions options;
        options.Arguments = {file};
        options.WriteDescriptionAtExit = writeDescriptions;
        Globals::SetStartupOptions(options);
        return Globals::Instance();
    }

private slots:
    void init() {
        m_store = std::make_unique<test::StoreEnvironment>();
        m_previousFolder = std::filesystem::current_path();
        // The test folder becomes the working folder for the test; the previous one is saved above
        // and restored in cleanup.
        std::filesystem::current_path(m_store->Folder().Path());
        m_ui = RecordingUi();
        SetUserInterface(&m_ui);
    }

    void cleanup() {
        // Globals goes first, then the UI is cleared, and the working folder is moved back before
        // the store and its folder are released.
        Globals::Release();
        Globals::SetStartupOptions({});
        SetUserInterface(nullptr);
        std::filesystem::current_path(m_previousFolder);
        m_store.reset();
    }

    void showClosesTheDataSetAndCentresOnTheMainWindow() {
        // Starting on a file enables the data set; showing the form disables it again.
        Globals& globals = Start(WriteData("run.bin", 100));
        QVERIFY(globals.GetDataSet()->GetEnabled());
        globals.FormLeft = 100;
        globals.FormTop = 50;
        globals.FormWidth = 1200;
        globals.FormHeight = 900;

        TSourceForm form;
        form.show();
        QVERIFY(!globals.GetDataSet()->GetEnabled());
        // The form is centred on the stored main window: with left 100 and width 1200, its x is
        // 100 + (1200 - width) / 2, and y follows the same rule.
        QCOMPARE(form.pos(),
                 QPoint(100 + (1200 - form.width()) / 2, 50 + (900 - form.height()) / 2));
        QCOMPARE(Control<QComboBox>(form, "DataFile")->currentText(), Q(FilePath("run.bin")));
        // The title names the description beside the data, run.bdd, not run.bin.
        QCOMPARE(form.windowTitle(), Q("Data Source - " + FilePath("run.bdd")));
        QVERIFY(Control<QAction>(form, "ToolsConvertAction")->isEnabled());
        QVERIFY(Control<QWidget>(form, "BinaryConversionButton")->isEnabled());
    }

    void hintsShowInTheStatusArea() {
        Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        // Entering the Header field puts that field's hint into the status bar.
        QEnterEvent enter{QPointF(), QPointF(), QPointF()};
        QApplication::sendEvent(Control<QWidget>(form, "Header"), &enter);
        QCOMPARE(Control<QStatusBar>(form, "StatusArea")->currentMessage(),
                 QString("Header bytes at beginning of dataset"));
    }

    void choosingAFileAdoptsTheDescriptionBesideIt() {
        Globals& globals = Start(WriteData("run.bin", 100));
        const std::string run2 = WriteData("run2.bin", 100);
        WriteText("run2.bdd",
                  "[Data]\nNumber of Channels=3\nSignificant Bits=12\nHeader Bytes=8\n"
                  "Sample Rate=44100\n[Comments]\nCommentLines=1\nCommentLine0=second run\n");
        const std::string run3 = WriteData("run3.bin", 100);
        TSourceForm form;
        form.show();

        // run2.bdd supplies every field. The file moves to item 0 of the list, and its description
        // becomes Globals' BddFileName.
        form.SelectDataFile(Q(run2));
        QCOMPARE(Text(form, "Channels"), QString("3"));
        QCOMPARE(Control<QLabel>(form, "ChannelsLabel")->text(), QString("channels"));
        QCOMPARE(Text(form, "SignificantBits"), QString("12"));
        QCOMPARE(Text(form, "Header"), QString("8"));
        QCOMPARE(Text(form, "SampleRate"), QString("44100"));
        QCOMPARE(Control<QPlainTextEdit>(form, "Comments")->toPlainText(), QString("second run"));
        QCOMPARE(Control<QComboBox>(form, "DataFile")->itemText(0), Q(run2));
        QCOMPARE(Q(globals.BddFileName), Q(FilePath("run2.bdd")));
        QVERIFY(FormatGroupIsButtonFace(form));

        // No description beside it: the group asks for the layout, the fields stay.
        form.SelectDataFile(Q(run3));
        QVERIFY(FormatGroupIsWhite(form));
        // The fields keep run2's values, such as 3 channels, and choosing the file alone writes no
        // run3.bdd.
        QCOMPARE(Text(form, "Channels"), QString("3"));
        QCOMPARE(Control<QComboBox>(form, "DataFile")->currentText(), Q(run3));
        QVERIFY(!std::filesystem::exists(FilePath("run3.bdd")));
    }

    void aWaveFileIsDescribedFromItsHeader_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wave");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("sampleRate");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<int>("polarity");
        QTest::addColumn<int>("dataType");
        // The value of the last channel in the second frame, when it is an integer.
        QTest::addColumn<int>("value");
        // Wraps WaveBytes (format code, channels, rate, bits per sample, data bytes). Every row
        // carries two frames: 8 bytes of 16-bit stereo, 2 bytes of 8-bit mono, 2 A-law bytes, 8
        // bytes of one 32-bit float channel, and 4 bytes of 16-bit mono.
        const auto wave = [](std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits, const std::string& data) {
            return QByteArray::fromStdString(WaveBytes(format, channels, rate, bits, data));
        };
        // 16-bit stereo frames (-1000, 2000), (-3, 4).
        QTest::newRow("16-bit stereo PCM")
            << "stereo.wav"
            << wave(1, 2, 44100, 16, std::string("\x18\xFC\xD0\x07\xFD\xFF\x04\x00", 8)) << "2"
            << "44.1"
            << "16" << 1 << 0 << 4;
        // The rate shows in kHz, so 8000 shows as 8 and 44100 as 44.1. 8-bit PCM takes polarity
        // index 0 and every other row takes index 1.
        QTest::newRow("8-bit PCM is unsigned")
            << "byte.wav" << wave(1, 1, 8000, 8, "\x10\xC8") << "1"
            << "8"
            << "8" << 0 << 0 << 200;
        // A value of -1 means no sample is read back, so the A-law and float rows skip that check.
        QTest::newRow("A-law reads as 16 signed bits")
            << "alaw.wav" << wave(6, 1, 8000, 8, "\xD5\x55") << "1"
            << "8"
            << "16" << 1 << 3 << -1;
        QTest::newRow("IEEE float")
            << "float.wav" << wave(3, 1, 48000, 32, std::string(8, '\0')) << "1"
            << "48"
            << "32" << 1 << 1 << -1;
        QTest::newRow("upper-case extension")
            << "LOUD.WAV" << wave(1, 1, 22050, 16, std::string("\x01\x00\x02\x00", 4)) << "1"
            << "22.05"
            << "16" << 1 << 0 << 2;
    }

    void aWaveFileIsDescribedFromItsHeader() {
        QFETCH(QString, name);
        QFETCH(QByteArray, wave);
        QFETCH(QString, channels);
        QFETCH(QString, sampleRate);
        QFETCH(QString, bits);
        QFETCH(int, polarity);
        QFETCH(int, dataType);
        QFETCH(int, value);
        Globals& globals = Start(WriteData("run.bin", 100));
        // The wave file is written under its row's name, so the case of the extension is part of
        // what each row checks.
        const std::string path = WriteText(name.toStdString(), wave.toStdString());
        TSourceForm form;
        form.show();

        form.SelectDataFile(Q(path));
        // Choosing a wave file writes a description with the wave's own name and the .bdd
        // extension.
        const std::string description = ChangeFileExt(path, ".bdd");
        QCOMPARE(Q(globals.BddFileName), Q(description));
        QVERIFY(FormatGroupIsButtonFace(form));
        QCOMPARE(Text(form, "Channels"), channels);
        QCOMPARE(Text(form, "SampleRate"), sampleRate);
        QCOMPARE(Text(form, "SignificantBits"), bits);
        // Every row's wave file has a 44-byte header before its data.
        QCOMPARE(Text(form, "Header"), QString("44"));
        QCOMPARE(Control<QComboBox>(form, "DataPolarity")->currentIndex(), polarity);
        QCOMPARE(Control<QComboBox>(form, "DataType")->currentIndex(), dataType);
        const std::string text = Read(description);
        // The written description names the wave file itself as its data.
        QVERIFY(text.find("File Name=" + path + "\n") != std::string::npos);
        QVERIFY(text.find("Server Slot Name=Korvane") != std::string::npos);

        // View opens the wave through the written description and finds two frames in every row.
        form.FileViewActionExecute();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        DataSet* dataSet = globals.GetDataSet();
        QCOMPARE(dataSet->SampleCount(), std::int64_t{2});
        if (value != -1) {
            // The last channel, with Seek(1) picking the second frame, is the sample each row's
            // value names.
            dataSet->SetChannel(dataSet->GetChannels() - 1);
            dataSet->Seek(1);
            QCOMPARE(dataSet->GetSample().I().GetInt(), value);
        }
    }

    void aWaveImportKeepsItsOwnDescriptionAndNothingOfTheLast() {
        Start(WriteData("run.bin", 100));
        const std::string data = std::string("\x01\x00\x02\x00", 4);
        // first.wav has a first.bdd beside it that sets a DC offset and a comment; second.wav has
        // no description.
        const std::string first = WriteText("first.wav", WaveBytes(1, 1, 8000, 16, data));
        WriteText("first.bdd",
                  "[Data]\nDc Offset=5\n[Comments]\nCommentLines=1\n"
                  "CommentLine0=take three\n");
        const std::string second = WriteText("second.wav", WaveBytes(1, 2, 8000, 16, data));
        // Its name says WAV, its contents do not: its own description stays as it is.
        const std::string notWave = WriteData("capture.wave1.bin", 10);
        const std::string notWaveDescription =
            WriteText("capture.wave1.bdd", "[Data]\nNumber of Channels=3\n");
        TSourceForm form;
        form.show();

        form.SelectDataFile(Q(first));
        QCOMPARE(Control<QPlainTextEdit>(form, "Comments")->toPlainText(), QString("take three"));
        QCOMPARE(Text(form, "DcOffsetEdit"), QString("5"));
        // Nothing of first's description carries over: the comment is empty, the DC offset is back
        // to 0, and second.bdd holds no trace of it.
        form.SelectDataFile(Q(second));
        QCOMPARE(Text(form, "Channels"), QString("2"));
        QCOMPARE(Control<QPlainTextEdit>(form, "Comments")->toPlainText(), QString());
        QCOMPARE(Text(form, "DcOffsetEdit"), QString("0"));
        QVERIFY(Read(FilePath("second.bdd")).find("take three") == std::string::npos);

        // The description is read but not rewritten, and its 3 channels show; the status bar gives
        // the reason the file was not read as a wave.
        form.SelectDataFile(Q(notWave));
        QCOMPARE(Read(notWaveDescription), std::string("[Data]\nNumber of Channels=3\n"));
        QCOMPARE(Text(form, "Channels"), QString("3"));
        // The reason shows in the status area.
        QVERIFY(Control<QStatusBar>(form, "StatusArea")
                    ->currentMessage()
                    .startsWith(Q(notWave + ": Couldn't")));
    }

    // Chosen by its metadata file, a SigMF recording shows the layout its metadata states
    // and gets a description beside it; one stating what cannot be read asks for the
    // layout by hand and says why.
    void aSigmfRecordingIsDescribedFromItsMetadata() {
        // The second argument is WriteDescriptionAtExit, and this test alone turns it on.
        Globals& globals = Start(WriteData("run.bin", 100), true);
        std::string reason;
        // Parsed here so the values below are encoded in exactly the layout the metadata's ci16_le
        // states.
        const SigmfFormat format = *ParseSigmfDatatype("ci16_le", reason);
        // WritePair returns the data file's path. The data starts with 8 filler bytes, matching
        // core:header_bytes, followed by eight encoded values.
        const std::string data = test::WritePair(
            m_store->Folder(), "take",
            test::Metadata("ci16_le", "\"core:sample_rate\": 48000, \"core:num_channels\": 2",
                           R"({"core:sample_start": 0, "core:header_bytes": 8})"),
            std::string(8, 'H') + test::EncodeValues(format, {1, 2, 3, 4, 5, 6, 7, 8}));
        test::WritePair(m_store->Folder(), "wide", test::Metadata("rf64_le"),
                        std::string(16, '\0'));
        {
            TSourceForm form;
            form.show();
            // Chosen by its .sigmf-meta file, the recording shows its data file in the list
            // instead.
            form.SelectDataFile(Q(FilePath("take.sigmf-meta")));
            QCOMPARE(Control<QComboBox>(form, "DataFile")->currentText(), Q(data));
            QVERIFY(FormatGroupIsButtonFace(form));
            QCOMPARE(Text(form, "Channels"), QString("2"));
            // 48000 shows as 48, the rate in kHz as for wave files.
            QCOMPARE(Text(form, "SampleRate"), QString("48"));
            QCOMPARE(Text(form, "Header"), QString("8"));
            QVERIFY(Control<QCheckBox>(form, "ComplexCheckBox")->isChecked());
            QVERIFY(std::filesystem::exists(FilePath("take.bdd")));

            form.FileViewActionExecute();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            // Eight values, taken as complex pairs over 2 channels, make 8 / (2 x 2) = 2 frames.
            QCOMPARE(globals.GetDataSet()->SampleCount(), std::int64_t{2});
        }
        TSourceForm form;
        form.show();
        // rf64_le cannot be read: the group asks for the layout, the status bar names the type,
        // and no description is written.
        form.SelectDataFile(Q(FilePath("wide.sigmf-meta")));
        QVERIFY(FormatGroupIsWhite(form));
        QVERIFY(Control<QStatusBar>(form, "StatusArea")->currentMessage().contains("64-bit IEEE"));
        QVERIFY(!std::filesystem::exists(FilePath("wide.bdd")));
    }

    void descriptionsNamingEachOtherAreAdoptedOnce() {
        Start(WriteData("run.bin", 10));
        const std::string a = WriteData("a.bin", 10);
        const std::string b = WriteData("b.bin", 10);
        // a.bdd names b.bin as its data and b.bdd names a.bin, so following File Name would go
        // round in a loop.
        WriteText("a.bdd", "[Data]\nNumber of Channels=2\nFile Name=" + b + "\n");
        WriteText("b.bdd", "[Data]\nNumber of Channels=4\nFile Name=" + a + "\n");
        TSourceForm form;
        form.show();

        form.SelectDataFile(Q(a));
        QCOMPARE(Control<QComboBox>(form, "DataFile")->currentText(), Q(a));
        // a's own description is the one adopted: 2 channels, not b's 4, and the list stays on a.
        QCOMPARE(Text(form, "Channels"), QString("2"));
    }

    void fieldChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("beeps");
        // Bits outside 1 to 32 beep and become 16, written in the base that was typed. 050 octal
        // is 40 and shows 020, 0x40 is 64 and shows 0x10, while 040 octal is 32 and stays.
        QTest::newRow("bits 40") << "SignificantBits"
                                 << "40"
                                 << "16" << 1;
        QTest::newRow("bits 050 octal") << "SignificantBits"
                                        << "050"
                                        << "020" << 1;
        QTest::newRow("bits 040 octal is 32") << "SignificantBits"
                                              << "040"
                                              << "040" << 0;
        QTest::newRow("bits 0x40") << "SignificantBits"
                                   << "0x40"
                                   << "0x10" << 1;
        QTest::newRow("bits 0") << "SignificantBits"
                                << "0"
                                << "16" << 1;
        QTest::newRow("bits 1") << "SignificantBits"
                                << "1"
                                << "1" << 0;
        // Negative header, trailer and event header sizes become 0, and a positive event trailer
        // is kept as typed.
        QTest::newRow("header -1") << "Header"
                                   << "-1"
                                   << "0" << 1;
        QTest::newRow("trailer -8") << "Trailer"
                                    << "-8"
                                    << "0" << 1;
        QTest::newRow("event header -1") << "EventHeader"
                                         << "-1"
                                         << "0" << 1;
        QTest::newRow("event trailer 7") << "EventTrailer"
                                         << "7"
                                         << "7" << 0;
        // Zero channels becomes 1, again written in the base that was typed.
        QTest::newRow("channels 0") << "Channels"
                                    << "0"
                                    << "1" << 1;
        QTest::newRow("channels 0x0") << "Channels"
                                      << "0x0"
                                      << "0x1" << 1;
        // A negative sample rate becomes 0 while a fraction such as 0.5 stays; a negative input
        // span also becomes 0.
        QTest::newRow("sample rate -1.5") << "SampleRate"
                                          << "-1.5"
                                          << "0" << 1;
        QTest::newRow("sample rate 0.5") << "SampleRate"
                                         << "0.5"
                                         << "0.5" << 0;
        QTest::newRow("input span -2") << "InputSpan"
                                       << "-2"
                                       << "0" << 1;
    }

    void fieldChecks() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, beeps);
        Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        // The rows hold object names as QString, so each goes through toLatin1 to reach Control.
        Type(form, field.toLatin1().constData(), typed);
        QCOMPARE(Text(form, field.toLatin1().constData()), shown);
        // Out-of-range values get a beep only, never a message box.
        QCOMPARE(m_ui.beeps, beeps);
        QVERIFY(m_ui.messages.empty());
    }

    void channelsLabelFollowsTheCount() {
        Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        auto* label = Control<QLabel>(form, "ChannelsLabel");
        Type(form, "Channels", "1");
        QCOMPARE(label->text(), QString("channel"));
        // The label reads channel for a count of 1 and channels otherwise, and it changes in both
        // directions.
        Type(form, "Channels", "3");
        QCOMPARE(label->text(), QString("channels"));
        Type(form, "Channels", "1");
        QCOMPARE(label->text(), QString("channel"));
    }

    void textThatIsNoNumberIsReported() {
        Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        Type(form, "Header", "12a");
        // Text that is not a number gets a message but stays in the field as typed, unlike an
        // out-of-range number, which is replaced.
        QCOMPARE(m_ui.Texts(), QStringList{"'12a' is not a valid integer value"});
        QCOMPARE(Text(form, "Header"), QString("12a"));

        // View reads every field; the error ends it with the dialog still up.
        Type(form, "Header", "0");
        // Set without Commit, so no check runs until View reads every field.
        Control<QLineEdit>(form, "SampleRate")->setText("fast");
        // Cleared so the text compared below is only what View reports.
        m_ui.messages.clear();
        form.FileViewActionExecute();
        QCOMPARE(m_ui.Texts(), QStringList{"'fast' is not a valid floating point value"});
        // View stops on the bad sample rate and the dialog stays open.
        QVERIFY(form.isVisible());
    }

    void viewAppliesTheControls() {
        Globals& globals = Start(WriteData("run.bin", 1000));
        TSourceForm form;
        form.show();
        Type(form, "Channels", "2");
        Type(form, "SignificantBits", "12");
        Type(form, "InputSpan", "2000");
        Control<QLineEdit>(form, "Units")->setText("V");
        Control<QPlainTextEdit>(form, "Comments")->setPlainText("line one\nline two\n");
        Control<QComboBox>(form, "DataUpdateRate")->setCurrentIndex(3);
        // Called by hand after the index changes; UpdateRate takes the combo index, 3.
        form.DataUpdateRateChange();
        QCOMPARE(globals.UpdateRate, 3);

        form.FileViewActionExecute();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        DataSet* dataSet = globals.GetDataSet();
        QVERIFY(dataSet->GetEnabled());
        QCOMPARE(dataSet->GetChannels(), 2);
        QCOMPARE(dataSet->GetBits(), 12);
        // The scale factor is the input span over 2^bits: 2000 / 4096 with 12 bits.
        QCOMPARE(globals.ScaleFactor, 2000.0 / 4096);
        QCOMPARE(globals.Units, std::string("V"));
        // The comment text is split on line ends, and the trailing newline adds no empty line.
        QCOMPARE(globals.Comments, (std::vector<std::string>{"line one", "line two"}));
        // The main caption names the description, run.bdd.
        QCOMPARE(Q(globals.Caption), Q("Korvane - " + FilePath("run.bdd")));
        const std::string description = Read(FilePath("run.bdd"));
        // View writes run.bdd, which did not exist before, with the channel count and the comment
        // lines numbered from 0.
        QVERIFY(description.find("Number of Channels=2") != std::string::npos);
        QVERIFY(description.find("CommentLine1=line two") != std::string::npos);
        QVERIFY(m_ui.messages.empty());
    }

    // View without a change leaves the description alone, though the view was fitted to
    // the data; a change is reported, not forced, into a read-only description.
    void viewWritesOnlyChangesAndNeverIntoAReadOnlyDescription() {
        const std::string data = WriteData("run.bin", 100);
        const std::string description =
            WriteText("run.bdd", "[Data]\nFile Name=run.bin\nData Span=10000\n");
        // The inode taken here shows below whether View replaced the file.
        struct stat before {};
        QCOMPARE(stat(description.c_str(), &before), 0);
        Globals& globals = Start(data);
        {
            TSourceForm form;
            form.show();
            form.FileViewActionExecute();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            // Data Span 10000 is fitted to the 100 frames in Globals but is not written back.
            QCOMPARE(globals.DataSpan, 100.0);
        }
        struct stat after {};
        QCOMPARE(stat(description.c_str(), &after), 0);
        // The same inode and the same bytes show the description was neither rewritten nor
        // replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(Read(description), std::string("[Data]\nFile Name=run.bin\nData Span=10000\n"));

        // Read-only from here on; the Units change below gives View something to save.
        chmod(description.c_str(), 0444);
        TSourceForm form;
        QSignalSpy notSaved(&form, &TSourceForm::DescriptionNotSaved);
        form.show();
        Control<QLineEdit>(form, "Units")->setText("V");
        form.FileViewActionExecute();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        const QString said = Q("cannot save " + description + ": read-only");
        // The failure comes through DescriptionNotSaved and the status bar with the same text,
        // never as a message box, and the new units still apply.
        QVERIFY(notSaved.size() >= 1);
        QCOMPARE(notSaved.front().front().toString(), said);
        QCOMPARE(Control<QStatusBar>(form, "StatusArea")->currentMessage(), said);
        QCOMPARE(Read(description), std::string("[Data]\nFile Name=run.bin\nData Span=10000\n"));
        QCOMPARE(globals.Units, std::string("V"));
        QVERIFY(m_ui.messages.empty());
    }

    void viewFitsSpanAndOffsetToTheData_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("fittedSpan");
        QTest::addColumn<double>("fittedOffset");
        // Span and offset are fitted to the data. 5000 frames cut a 100000 span to 5000; with
        // 10000 frames and a span of 2000, an offset of 9000 moves back to 10000 - 2000 = 8000.
        QTest::newRow("span beyond the data") << 5000 << 100000.0 << 0.0 << 5000.0 << 0.0;
        QTest::newRow("two frames") << 2 << 100000.0 << 0.0 << 4.0 << 0.0;
        QTest::newRow("offset past the end") << 10000 << 2000.0 << 9000.0 << 2000.0 << 8000.0;
    }

    void viewFitsSpanAndOffsetToTheData() {
        QFETCH(int, frames);
        QFETCH(double, span);
        QFETCH(double, offset);
        QFETCH(double, fittedSpan);
        QFETCH(double, fittedOffset);
        const std::string data = WriteData("run.bin", static_cast<std::size_t>(frames));
        WriteText("run.bdd", "[Data]\nData Span=" + std::to_string(span) +
                                 "\nCurrent Offset=" + std::to_string(offset) + "\n");
        Globals& globals = Start(data);
        TSourceForm form;
        form.show();
        form.FileViewActionExecute();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(globals.DataSpan, fittedSpan);
        QCOMPARE(globals.CurrentOffset, fittedOffset);
    }

    void emptyDataFileIsReportedAndStillViewed() {
        Globals& globals = Start(WriteData("empty.bin", 0));
        TSourceForm form;
        form.show();
        form.FileViewActionExecute();
        // An empty data file is reported, yet the dialog still closes as accepted and leaves the
        // data set disabled.
        QCOMPARE(m_ui.Texts(), QStringList{"Invalid dataset!  Dataset is empty."});
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!form.isVisible());
        QVERIFY(!globals.GetDataSet()->GetEnabled());
    }

    void unopenableFileKeepsTheDialogOpen() {
        Globals& globals = Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        // A file that does not exist, typed into the list's edit field.
        Control<QComboBox>(form, "DataFile")->setEditText(Q(FilePath("missing.bin")));
        form.FileViewActionExecute();
        // One beep and one error message, and the dialog stays up for another choice.
        QCOMPARE(m_ui.beeps, 1);
        QCOMPARE(m_ui.messages.size(), std::size_t{1});
        QVERIFY(m_ui.Texts().front().startsWith("Can't open data source!"));
        QCOMPARE(m_ui.messages.front().icon, MessageIcon::Error);
        QVERIFY(form.isVisible());
        QVERIFY(!globals.GetDataSet()->GetEnabled());
    }

    // A description that exists and cannot be read is said, is not adopted (its fields
    // would be defaults), and View over it changes nothing.
    void aDescriptionThatCannotBeReadIsSaid() {
        Globals& globals = Start(WriteData("run.bin", 10));
        const std::string locked = WriteData("locked.bin", 10);
        // A folder where locked.bdd should be makes a description that exists but cannot be read.
        std::filesystem::create_directory(FilePath("locked.bdd"));
        TSourceForm form;
        form.show();
        Control<QLineEdit>(form, "Channels")->setText("3");
        form.SelectDataFile(Q(locked));
        const QString reason =
            Q("cannot read description " + FilePath("locked.bdd") + ": Is a directory");
        QCOMPARE(m_ui.Texts(), QStringList{reason});
        QVERIFY(FormatGroupIsWhite(form));
        // Globals keeps the description of the file it was started with.
        QCOMPARE(Q(globals.BddFileName), Q(FilePath("run.bdd")));

        form.FileViewActionExecute();
        // View meets the same unreadable description and gives the same reason again. The dialog
        // stays open, the folder is untouched, and the data set remains on run.bin.
        QCOMPARE(m_ui.Texts(), (QStringList{reason, reason}));
        QVERIFY(form.isVisible());
        QVERIFY(std::filesystem::is_directory(FilePath("locked.bdd")));
        QCOMPARE(Q(globals.GetDataSet()->GetFileName()), Q(FilePath("run.bin")));
    }

    void cancelReopensTheSourceShownAtFirst() {
        Globals& globals = Start(WriteData("run.bin", 10));
        const std::string other = WriteData("other.bin", 20);
        WriteText("other.bdd", "[Data]\nNumber of Channels=2\n");
        TSourceForm form;
        form.show();
        auto* sources = Control<QListWidget>(form, "SourceListBox");

        form.SelectDataFile(Q(other));
        sources->setCurrentRow(2);  // runs SourceListBoxClick
        // The list click sets Globals' Source to the chosen row.
        QCOMPARE(globals.Source, std::uint8_t{2});
        QCOMPARE(sources->currentRow(), 2);

        form.reject();  // Escape and the close box cancel as the Cancel button does
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
        // Cancel restores everything seen at first: source 0, and run.bin enabled again with 1
        // channel even though other.bdd stated 2.
        QCOMPARE(globals.Source, std::uint8_t{0});
        QCOMPARE(sources->currentRow(), 0);
        QCOMPARE(Q(globals.GetDataSet()->GetFileName()), Q(FilePath("run.bin")));
        QVERIFY(globals.GetDataSet()->GetEnabled());
        QCOMPARE(globals.GetDataSet()->GetChannels(), 1);
        QCOMPARE(Control<QComboBox>(form, "DataFile")->currentText(), Q(FilePath("run.bin")));
    }

    void sourceClickWritesTheDescriptionOfTheFileOnScreen() {
        const std::string run = WriteData("run.bin", 10);
        WriteText("run.bdd", "[Data]\nNumber of Channels=3\n");
        // Kept to show that run.bdd is untouched by what follows.
        const std::string before = Read(FilePath("run.bdd"));
        Globals& globals = Start(run);
        TSourceForm form;
        form.show();

        form.SelectDataFile(Q(WriteData("new.bin", 10)));
        QVERIFY(FormatGroupIsWhite(form));
        Type(form, "Channels", "2");
        // The list click writes the description of the file on screen, new.bin, with the channels
        // typed, and adopts it.
        form.SourceListBoxClick();
        QCOMPARE(Read(FilePath("run.bdd")), before);
        const std::string written = Read(FilePath("new.bdd"));
        QVERIFY(written.find("Number of Channels=2") != std::string::npos);
        QVERIFY(written.find("File Name=" + FilePath("new.bin")) != std::string::npos);
        QCOMPARE(Q(globals.BddFileName), Q(FilePath("new.bdd")));
        QVERIFY(FormatGroupIsButtonFace(form));
    }

    void saveAsAsksBeforeReplacingAndCopiesTheDescription() {
        const std::string run = WriteData("run.bin", 50);
        WriteText("run.bdd", "[Data]\nNumber of Channels=2\nFile Name=/elsewhere/run.bin\n");
        const std::string copy = WriteText("copy.bin", "old");
        Globals& globals = Start(run);
        TSourceForm form;
        form.show();

        // The name without an extension still finds copy.bin, so the question is asked. Answered
        // No, nothing is copied and no copy.bdd appears.
        m_ui.answer = MessageResult::No;
        form.SaveDataFileAs(Q(FilePath("copy")));
        QCOMPARE(m_ui.Texts(), QStringList{"Overwrite existing file?"});
        QCOMPARE(m_ui.messages.front().icon, MessageIcon::Warning);
        QCOMPARE(m_ui.messages.front().buttons, MessageButtons::OkNo);
        QCOMPARE(Read(copy), std::string("old"));
        QVERIFY(!std::filesystem::exists(FilePath("copy.bdd")));

        m_ui.answer = MessageResult::Ok;
        // Answered Ok, the data is copied and its description is written beside it, with File Name
        // pointing at the copy rather than /elsewhere/run.bin.
        form.SaveDataFileAs(Q(FilePath("copy.bin")));
        QCOMPARE(Read(copy), Read(run));
        const std::string description = Read(FilePath("copy.bdd"));
        QVERIFY(description.find("File Name=" + copy + "\n") != std::string::npos);
        QVERIFY(description.find("Number of Channels=2") != std::string::npos);
        // The copy becomes the current file: first in the list and the description in Globals.
        QCOMPARE(Control<QComboBox>(form, "DataFile")->itemText(0), Q(copy));
        QCOMPARE(Q(globals.BddFileName), Q(FilePath("copy.bdd")));
        QCOMPARE(Text(form, "Channels"), QString("2"));
        QVERIFY(FormatGroupIsButtonFace(form));
    }

    // A description can stand without a ".bin" beside it (it may describe a WAV file or
    // a data file of another extension): saving over it asks first all the same.
    void saveAsAsksBeforeReplacingADescriptionOfAnotherFile() {
        const std::string run = WriteData("run.bin", 50);
        WriteText("run.bdd", "[Data]\nNumber of Channels=2\n");
        // other.bdd has no other.bin beside it.
        const std::string other =
            WriteText("other.bdd", "[Data]\nNumber of Channels=3\nFile Name=other.dat\n");
        const std::string before = Read(other);
        Start(run);
        TSourceForm form;
        form.show();

        m_ui.answer = MessageResult::No;
        // The question is asked because of other.bdd alone.
        form.SaveDataFileAs(Q(FilePath("other")));
        QCOMPARE(m_ui.Texts(), QStringList{"Overwrite existing file?"});
        QCOMPARE(Read(other), before);
        QVERIFY(!std::filesystem::exists(FilePath("other.bin")));

        m_ui.answer = MessageResult::Ok;
        form.SaveDataFileAs(Q(FilePath("other")));
        // Ok writes other.bin and replaces other.bdd with run's 2 channels.
        QCOMPARE(Read(FilePath("other.bin")), Read(run));
        QVERIFY(Read(other).find("Number of Channels=2") != std::string::npos);
    }

    void saveAsWithoutADescriptionDescribesTheCopyFromTheScreen() {
        const std::string run = WriteData("run.bin", 50);
        Globals& globals = Start(run);
        TSourceForm form;
        form.show();
        Type(form, "Channels", "2");
        Type(form, "Header", "4");

        // No run.bdd exists, so the copy's description comes from the fields on screen, and none
        // is written for the original.
        form.SaveDataFileAs(Q(FilePath("copy.bin")));
        QVERIFY(m_ui.messages.empty());
        QCOMPARE(Read(FilePath("copy.bin")), Read(run));
        const std::string description = Read(FilePath("copy.bdd"));
        QVERIFY(description.find("Number of Channels=2") != std::string::npos);
        QVERIFY(description.find("Header Bytes=4") != std::string::npos);
        QVERIFY(description.find("File Name=" + FilePath("copy.bin")) != std::string::npos);
        QVERIFY(!std::filesystem::exists(FilePath("run.bdd")));
        QCOMPARE(Text(form, "Channels"), QString("2"));
        QCOMPARE(Q(globals.BddFileName), Q(FilePath("copy.bdd")));
    }

    void recentFilesNeverExceedEightInTheStore() {
        Globals& globals = Start(WriteData("f0.bin", 10));
        TSourceForm form;
        form.show();
        // Ten more files after f0 make 11 entries in the list.
        for (int i = 1; i <= 10; ++i) {
            form.SelectDataFile(Q(WriteData("f" + std::to_string(i) + ".bin", 10)));
        }
        QCOMPARE(Control<QComboBox>(form, "DataFile")->count(), 11);
        form.FileViewActionExecute();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // View keeps only the 8 newest, with f10 first.
        QCOMPARE(globals.NumHistory, 8);
        QCOMPARE(globals.History.size(), std::size_t{8});
        QCOMPARE(Q(globals.History.front()), Q(FilePath("f10.bin")));

        globals.WriteUserStore();
        const std::string store = Read(m_store->UserStorePath());
        QVERIFY(store.find("NumHistory=8") != std::string::npos);
        // The store numbers them History0 to History7, and History8 never appears.
        QVERIFY(store.find("History7=") != std::string::npos);
        QVERIFY(store.find("History8=") == std::string::npos);
    }

    void exitClearsTheStoreAndAsksTheOwnerToEnd() {
        Globals& globals = Start(WriteData("run.bin", 10));
        TSourceForm form;
        QSignalSpy exit(&form, &TSourceForm::ExitRequested);
        form.show();
        // Exit emits ExitRequested once, hides the dialog and turns off saving the user store.
        form.FileExitActionExecute();
        QCOMPARE(exit.count(), 1);
        QVERIFY(!form.isVisible());
        QVERIFY(!globals.SaveUserStore);
    }

    void seeAlsoIsKeptRelativeAndOpenedWithOneRetry() {
        std::filesystem::create_directories(FilePath("data"));
        std::filesystem::create_directories(FilePath("docs"));
        Start(WriteData("data/run.bin", 10));
        const std::string notes = WriteText("docs/notes.txt", "notes");
        TSourceForm form;
        RecordingLauncher launcher;
        form.SetLauncher(&launcher);
        form.show();

        // The path is kept relative to the data's folder: from data/ the notes are at
        // ../docs/notes.txt.
        form.SetSeeAlsoFile(Q(notes));
        QCOMPARE(Text(form, "SeeAlsoFile"), QString("../docs/notes.txt"));

        // The desktop refuses it: one retry with a text editor.
        launcher.openWorks = false;
        // The launcher refuses, so the file goes once to the text editor, with no message.
        form.OpenSeeAlsoButtonClick();
        QCOMPARE(launcher.opened, QStringList{Q(notes)});
        QCOMPARE(launcher.edited, QStringList{Q(notes)});
        QVERIFY(m_ui.messages.empty());

        // Neither works: one error, no second retry.
        launcher.opened.clear();
        launcher.edited.clear();
        launcher.editorWorks = false;
        // When both fail there is one editor attempt and one message.
        form.OpenSeeAlsoButtonClick();
        QCOMPARE(launcher.edited.size(), 1);
        QCOMPARE(m_ui.messages.size(), std::size_t{1});

        // Without a "See Also" file the text file beside the data is created and opened.
        launcher.opened.clear();
        launcher.edited.clear();
        launcher.openWorks = true;
        Control<QLineEdit>(form, "SeeAlsoFile")->clear();
        // An empty field creates run.txt beside run.bin and opens it through the desktop, not the
        // editor.
        form.OpenSeeAlsoButtonClick();
        QCOMPARE(launcher.opened, QStringList{Q(FilePath("data/run.txt"))});
        QVERIFY(launcher.edited.isEmpty());
        QVERIFY(std::filesystem::exists(FilePath("data/run.txt")));
    }

    // Tools, Convert writes the numbers of a text file in the data set's format, in the
    // conversion window, and reports the outcome; an existing output is replaced only
    // when the person agrees, and a failure says why.
    void convertWritesATextFileInTheDataSetsFormat() {
        // run.bdd sets 12 bits and polarity 0, which the conversion window lists as Integer, 12,
        // Unsigned.
        WriteText("run.bdd", "[Data]\nSignificant Bits=12\nData Polarity=0\n");
        Start(WriteData("run.bin", 10));
        TSourceForm form;
        form.show();
        // Commas, semicolons, letters and spaces all separate numbers here, so the five values
        // make a 10-byte output of two bytes each.
        const std::string text = WriteText("values.dat", "1,2;3a4 -1");

        form.ConvertTextFile(Q(text));
        // The same window is returned by the later conversions below.
        TConvertForm* window = form.ConvertForm();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), Q("Creating " + text));
        const QStringList grid = {
            window->Grid()->item(0, 0)->text(), window->Grid()->item(1, 0)->text(),
            window->Grid()->item(0, 1)->text(), window->Grid()->item(1, 1)->text(),
            window->Grid()->item(0, 2)->text(), window->Grid()->item(1, 2)->text()};
        QCOMPARE(grid,
                 QStringList({"Format", "Integer", "Precision", "12", "Polarity", "Unsigned"}));
        // The conversion runs while the window shows, the window hides when it is done, and the
        // status bar starts with Created.
        QTRY_VERIFY(!window->IsRunning());
        QVERIFY(!window->isVisible());
        QCOMPARE(Read(FilePath("values.bin")),
                 std::string("\x01\x00\x02\x00\x03\x00\x04\x00\xFF\x0F", 10));
        QVERIFY(Control<QStatusBar>(form, "StatusArea")->currentMessage().startsWith("Created "));

        // Kept when the person says No.
        WriteText("values.dat", "9");
        // values.bin exists now, so answering No leaves it at 10 bytes and starts nothing.
        m_ui.answer = MessageResult::No;
        form.ConvertTextFile(Q(text));
        QVERIFY(!window->IsRunning());
        QCOMPARE(m_ui.Texts().last(),
                 Q("File " + FilePath("values.bin") + " already exists.  Overwrite?"));
        QCOMPARE(Read(FilePath("values.bin")).size(), std::size_t{10});

        m_ui.messages.clear();
        // A missing input gives one error message naming the file once the window stops.
        form.ConvertTextFile(Q(FilePath("missing.txt")));
        QTRY_VERIFY(!window->IsRunning());
        QCOMPARE(m_ui.messages.size(), std::size_t{1});
        QVERIFY(m_ui.Texts().first().contains("missing.txt"));
        QCOMPARE(m_ui.messages.front().icon, MessageIcon::Error);
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::SourceFormTest)
#include "sourceform_test.moc"

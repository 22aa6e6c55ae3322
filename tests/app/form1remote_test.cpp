// Remote control of the main window over real sockets: a TCP client on loopback and a
// mail slot client in a private runtime folder drive a window shown offscreen.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "datasource/dataset.h"
#include "datasource/packetwriter.h"
#include "formfixture.h"
#include "platform/tcpclient.h"
#include "remote/kvmailslot.h"
#include "remote/remotecontrol.h"
#include "sigmf/sigmfdatatype.h"
#include "support/sigmffiles.h"
#include "support/wavefile.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/fftform.h"
#include "viewer/graphform.h"
#include "viewer/serverpage.h"

using namespace korvane;
using korvane::test::TestRecording;

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

// One exchange with the command server: what arrived before the server closed, or
// nothing when it did not close in time.
std::optional<std::string> Exchange(uint16_t port, const std::string& text) {
    TcpClient client;
    if (!client.Connect("127.0.0.1", port, kTimeout) || !client.Send(text)) {
        return std::nullopt;
    }
    return client.ReceiveUntilClosed(kTimeout);
}

const std::optional<std::string> kAck = std::string("ACK\r\n");

// The lowest and highest value drawn of a subset.
std::pair<double, double> Extremes(const PESGraph& chart, int subset) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (int p = 0; p < chart.Points(); ++p) {
        const double y = chart.YData(subset, p);
        if (y == chart.NullDataValueY()) {
            continue;
        }
        low = any ? std::min(low, y) : y;
        high = any ? std::max(high, y) : y;
        any = true;
    }
    return {low, high};
}

// The recording "other": 2 channels of 3000 frames holding -(frame % 50) on both.
std::string WriteOther(const test::TempFolder& folder) {
    TestRecording other;
    other.channels = 2;
    other.frames = 3000;
    other.value = [](int frame, int /*element*/) { return -(frame % 50); };
    test::WriteRecording(folder, other, "other");
    return folder.File("other.bdd");
}

}  // namespace

class Form1RemoteTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> m_folder;
    QByteArray m_previousRuntime;
    test::ScriptedUser m_user;
    std::unique_ptr<TForm1> m_form;

    // The window on the recording "rec" (4 channels, 5000 frames), serving TCP on a free
    // port unless told otherwise; adjust sets up the settings before it is built.
    // Time plots as in the program, the first held on its worker once it has read its
    // first frames: a request comes while it really runs. Wait for hold.Held().
    TForm1& OpenWithARunningPlot(test::PlotHold& hold) {
        TForm1& form = Open({}, 0, true);
        hold.Install(form);
        form.RefreshButtonClick();
        return form;
    }

    TForm1& Open(const std::function<void(Globals&)>& adjust = {}, std::optional<uint16_t> port = 0,
                 bool backgroundPlots = false) {
        Globals& settings = test::StartSettings(test::WriteRecording(*m_folder, {}));
        settings.DataSpan = 1000;
        if (adjust) {
            adjust(settings);
        }
        TForm1::Options options;
        options.tcpPort = port;
        options.backgroundPlots = backgroundPlots;
        m_form = std::make_unique<TForm1>(nullptr, options);
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get())) {
            qWarning("main window not exposed");
        }
        return *m_form;
    }
    uint16_t Port() const { return m_form->Remote()->TcpPort(); }
    QStringList Log() const { return m_form->ServerTab()->Lines(); }

private slots:
    void init() {
        test::BeginWindowTest(m_folder, m_user);
        // Mail slots of this test live in a runtime folder of its own.
        const std::string runtime = m_folder->File("run");
        mkdir(runtime.c_str(), 0700);
        m_previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    void cleanup() {
        // The window closes its slot before the runtime folder is put back.
        test::EndWindowTest(m_form, m_folder);
        qputenv("XDG_RUNTIME_DIR", m_previousRuntime);
    }

    void aRefreshIsLoggedCountedAnsweredAndRereadsTheData() {
        TForm1& form = Open();
        QCOMPARE(Log(), QStringList({"TCP/IP server open", "     Ok.  TCP/IP server active"}));
        QVERIFY(form.FormCloseQuery());
        // Channel 0 peaks at 990; the file changes under the viewer.
        QCOMPARE(Extremes(*form.Graph(), 0), std::make_pair(0.0, 990.0));
        std::string bytes = test::TempFolder::Read(m_folder->File("rec.bin"));
        bytes[0] = '\xFF';
        bytes[1] = '\x7F';
        m_folder->Write("rec.bin", bytes);

        QCOMPARE(Exchange(Port(), "refresh\r\n\r\n"), kAck);
        QTRY_COMPARE(Log().last(), QString("refresh()"));
        QCOMPARE(form.ServerTab()->ServerPanel()->text(), QString("Refreshed: 1"));
        QTRY_COMPARE(Extremes(*form.Graph(), 0), std::make_pair(0.0, 32767.0));

        // Now under remote control: closing by hand warns and stays open.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(m_user.messages.back().text,
                 std::string("This instance of Korvane is under remote control and will be "
                             "closed by the host program.  "));
    }

    void aPlotShowsTheNamedRecordingWithoutTheMarksOfThePrevious() {
        TForm1& form = Open([](Globals& settings) { settings.TimeGraph.CursorMode = 1; });
        form.GraphGraphHotSpot(0.1, 50, 0);
        QCOMPARE(form.Graph()->GraphAnnotations().size(), std::size_t{1});
        const std::string other = WriteOther(*m_folder);

        QCOMPARE(Exchange(Port(), "PLOT\n" + other + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        QCOMPARE(Log().mid(2), QStringList({QString::fromStdString("PLOT(" + other + ")"),
                                            "    Plotting data set"}));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 3000"));
        QCOMPARE(form.AnalyzeEdit()->count(), 2);
        QCOMPARE(form.Graph()->Subsets(), 2);
        QCOMPARE(Extremes(*form.Graph(), 1), std::make_pair(-49.0, 0.0));
        QVERIFY(form.Graph()->GraphAnnotations().empty());
        QCOMPARE(form.RemoteControlCount(), 1);
    }

    // A host's plot of something that cannot be opened asks nothing of the person and
    // takes nothing away: the recording shown stays, the reason goes to the log and the
    // status bar, and later requests are carried out.
    void aPlotThatCannotBeOpenedKeepsTheRecordingAndAsksNothing() {
        TForm1& form = Open();
        const std::string folder = m_folder->File("folder");
        mkdir(folder.c_str(), 0700);
        const std::string pipe = m_folder->File("pipe");
        QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
        const std::string longName = m_folder->File(std::string(300, 'x'));
        const struct {
            std::string path;
            std::string reason;
        } cases[] = {
            {m_folder->File("missing.bin"), "No such file or directory"},
            {folder, "Is a directory"},
            {pipe, "Illegal seek"},
            {longName, "File name too long"},
        };
        for (const auto& c : cases) {
            QCOMPARE(Exchange(Port(), "PLOT\n" + c.path + "\n"), kAck);
            const QString said =
                QString::fromStdString("Can't open data source! " + c.path + ": " + c.reason);
            QTRY_COMPARE(Log().last(), "    " + said);
            QVERIFY(form.StatusPanelText(0).startsWith("Hint: Can't open data source! "));
            QVERIFY(form.windowTitle().endsWith("rec.bdd"));
            QCOMPARE(form.StatusPanelText(1), QString("Samples: 5000"));
            QCOMPARE(form.AnalyzeEdit()->count(), 4);
            QCOMPARE(form.Graph()->Subsets(), 4);
        }
        // The long path is cut for the status bar, not for the log.
        QVERIFY(form.StatusPanelText(0).size() < 300);
        QVERIFY(m_user.messages.empty());

        const std::string other = WriteOther(*m_folder);
        QCOMPARE(Exchange(Port(), "PLOT\n" + other + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 3000"));
        QCOMPARE(Exchange(Port(), "QUIT\n\n"), kAck);
        QTRY_VERIFY(!form.isVisible());
        QVERIFY(m_user.messages.empty());
    }

    // A plot reads the recording as its own description says, whatever kind is shown
    // now, and showing it leaves its description as it was.
    void aPlotReadsTheRecordingAsItsOwnDescriptionSays() {
        TForm1& form = Open();
        // Three packets of stream 1 holding 1000s: read as raw bytes, the packet headers
        // would show as samples of other values.
        test::PacketWriter packets(2);
        for (int p = 0; p < 3; ++p) {
            packets.Packet(1, test::PackValues16(std::vector<std::uint16_t>(100, 1000)));
        }
        m_folder->Write("packets.bin", packets.Bytes());
        const std::string description = m_folder->Write(
            "packets.bdd", "[System]\nSource=2\n[Data]\nNumber of Channels=1\nData Span=300\n");
        struct stat before {};
        QCOMPARE(stat(description.c_str(), &before), 0);

        QCOMPARE(Exchange(Port(), "PLOT\n" + description + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("packets.bdd"));
        QCOMPARE(int(Globals::Instance().Source), 2);
        QTRY_COMPARE(Extremes(*form.Graph(), 0), std::make_pair(1000.0, 1000.0));

        QCOMPARE(Exchange(Port(), "QUIT\n\n"), kAck);
        QTRY_VERIFY(!form.isVisible());
        m_form.reset();
        struct stat after {};
        QCOMPARE(stat(description.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(test::TempFolder::Read(description),
                 std::string("[System]\nSource=2\n[Data]\nNumber of Channels=1\nData Span=300\n"));
    }

    // A host plots recordings that describe themselves, whatever kind was shown before: a
    // WAV file reads as its header says and gets no description; a SigMF recording shows
    // its annotations as notes and keeps a description beside it.
    void aPlotOfARecordingThatDescribesItselfReadsItsOwnLayout() {
        TForm1& form = Open([](Globals& settings) { settings.Source = 2; });
        const std::string wav = m_folder->Write(
            "tone.wav", test::WaveBytes(1, 2, 8000, 16, std::string(4 * 300, '\x01')));
        QCOMPARE(Exchange(Port(), "PLOT\n" + wav + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("tone.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 300"));
        QCOMPARE(form.Graph()->Subsets(), 2);
        QCOMPARE(Globals::Instance().Source, std::uint8_t{0});

        std::string reason;
        const SigmfFormat format = *ParseSigmfDatatype("ri16_le", reason);
        std::vector<double> values(1000, 5);
        const std::string data = test::WritePair(
            *m_folder, "take",
            test::Metadata("ri16_le", "\"core:sample_rate\": 1000", "{\"core:sample_start\": 0}",
                           R"({"core:sample_start": 250, "core:label": "click",
                               "core:comment": "door"})"),
            test::EncodeValues(format, values));
        QCOMPARE(Exchange(Port(), "PLOT\n" + m_folder->File("take.sigmf-meta") + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("take.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 1000"));
        QTRY_VERIFY(!form.Graph()->VertLineAnnotations().empty());
        const VertLineAnnotation& note = form.Graph()->VertLineAnnotations().back();
        QCOMPARE(note.text, QString("click: door"));
        QCOMPARE(note.x, 250.0);  // milliseconds at 1 kHz
        QVERIFY(QFile::exists(QString::fromStdString(m_folder->File("take.bdd"))));

        // One that states what cannot be read leaves the recording shown as it is.
        test::WritePair(*m_folder, "wide", test::Metadata("rf64_le"), std::string(16, '\0'));
        QCOMPARE(Exchange(Port(), "PLOT\n" + m_folder->File("wide.sigmf-data") + "\n"), kAck);
        QTRY_VERIFY(Log().last().contains("64-bit IEEE values"));
        QVERIFY(Log().last().startsWith("    Can't open data source! " +
                                        QString::fromStdString(m_folder->File("wide.sigmf-meta"))));
        QVERIFY(form.windowTitle().endsWith("take.bdd"));
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 1000"));
        QVERIFY(m_user.messages.empty());

        m_form.reset();
        Globals::Release();
        QVERIFY(!QFile::exists(QString::fromStdString(m_folder->File("tone.bdd"))));
    }

    void anUnknownCommandIsLoggedAndCountedButNotAnswered() {
        TForm1& form = Open();
        QCOMPARE(Exchange(Port(), "HELLO\nx\n"), std::optional<std::string>(""));
        QTRY_COMPARE(Log().last(), QString("HELLO(x)"));
        QCOMPARE(form.RemoteControlCount(), 1);
        QVERIFY(!form.FormCloseQuery());
        QCOMPARE(m_user.messages.back().buttons, MessageButtons::Ok);
    }

    void theLogKeepsTheLatestHundredLines() {
        TForm1& form = Open();
        for (int i = 0; i < 150; ++i) {
            QCOMPARE(Exchange(Port(), "ACK\n" + std::to_string(i) + "\n"), kAck);
        }
        // Two lines a command: the last 50 commands fill the log.
        QTRY_COMPARE(Log().last(), QString("    Sending Acknowledgment"));
        QTRY_COMPARE(form.RemoteControlCount(), 150);
        QCOMPARE(Log().size(), 100);
        QCOMPARE(Log().first(), QString("ACK(100)"));
        QCOMPARE(Log().at(98), QString("ACK(149)"));
    }

    void withRemoteControlOffRequestsAreAnsweredButOnlyLogged() {
        TForm1& form = Open([](Globals& settings) { settings.RemoteControl = false; });
        const std::string other = WriteOther(*m_folder);
        const struct {
            std::string exchange;
            QString logged;
        } requests[] = {
            {"PLOT\n" + other + "\n", "    Replot: Disabled"},
            {"REFRESH\n\n", "    Refresh: Disabled"},
            {"QUIT\n\n", "    Terminate: Disabled"},
        };
        for (const auto& request : requests) {
            QCOMPARE(Exchange(Port(), request.exchange), kAck);
            QTRY_COMPARE(Log().last(), request.logged);
        }
        QVERIFY(form.windowTitle().endsWith("rec.bdd"));
        QCOMPARE(form.AnalyzeEdit()->count(), 4);
        QVERIFY(form.ServerTab()->ServerPanel()->text() == "Refreshed: 1");
        QVERIFY(form.isVisible());
    }

    void aHostsQuitClosesTheWindowWithoutAsking() {
        TForm1& form = Open();
        QCOMPARE(Exchange(Port(), "QUIT\n\n"), kAck);
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(Log().last(), QString("    Terminating Korvane"));
        QVERIFY(m_user.messages.empty());
    }

    void aPlotAskedForDuringAPlotIsShownAtOnce() {
        test::PlotHold hold;
        TForm1& form = OpenWithARunningPlot(hold);
        QTRY_VERIFY(hold.Held());
        const std::string other = WriteOther(*m_folder);
        QCOMPARE(Exchange(Port(), "PLOT\n" + other + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        QTRY_VERIFY(hold.Stopped());
        QTRY_VERIFY(!form.IsPlotting());
        QCOMPARE(form.Graph()->Subsets(), 2);
        QVERIFY(form.Graph()->YData(1, 1999) != form.Graph()->NullDataValueY());
    }

    // A host asking whether a viewer listens (ACK), or a stranger's word, asks for nothing
    // to be done: the plot running meanwhile goes on and is drawn whole.
    void anAckDuringAPlotLetsItFinish() {
        test::PlotHold hold;
        TForm1& form = OpenWithARunningPlot(hold);
        QTRY_VERIFY(hold.Held());
        QCOMPARE(Exchange(Port(), "ACK\n\n"), kAck);
        QCOMPARE(Exchange(Port(), "HELLO\nx\n"), std::optional<std::string>(""));
        QTRY_VERIFY(Log().contains("HELLO(x)"));
        QVERIFY(Log().contains("    Sending Acknowledgment"));
        QVERIFY(form.IsPlotting());
        hold.Release();
        QTRY_VERIFY(!form.IsPlotting());
        QVERIFY(!hold.Stopped());
        for (int s = 0; s < 4; ++s) {
            QVERIFY(form.Graph()->YData(s, 1999) != form.Graph()->NullDataValueY());
        }
    }

    // The window on "rec" with a criteria search held on its worker after its first frame.
    TForm1& OpenWithARunningSearch(test::PlotHold& hold) {
        // 128-point frames: the search has thousands of frames of "rec" to go through.
        TForm1& form = Open([](Globals& settings) { settings.FftGraph.Points = 0; });
        form.FFTForm()->SetSearchReadHook(hold.Hook());
        form.FFTForm()->FindNextCriteriaViolationClick();
        return form;
    }

    // The search reads through a reader and an analyser of its own: a host's PLOT stops it
    // and is shown at once, and what the search would have found is never applied.
    void aPlotAskedForDuringACriteriaSearchStopsItAndIsShownAtOnce() {
        test::PlotHold hold;
        TForm1& form = OpenWithARunningSearch(hold);
        QTRY_VERIFY(hold.Held());
        const std::string other = WriteOther(*m_folder);
        QCOMPARE(Exchange(Port(), "PLOT\n" + other + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        QVERIFY(!form.FFTForm()->IsSearching());
        QVERIFY(form.FFTForm()->FindNextButton()->isEnabled());
        QTRY_VERIFY(hold.Stopped());
        QCOMPARE(Globals::Instance().CurrentOffset, 0.0);
        QCOMPARE(form.AnalyzeEdit()->count(), 2);
    }

    // The same for the Time options panel's continuity search: a host's PLOT stops it, is
    // shown at once, and neither the view nor the break index takes what it reached.
    void aPlotAskedForDuringAContinuitySearchStopsItAndIsShownAtOnce() {
        test::PlotHold hold;
        // No jump of this size in "rec": the search would run to the end.
        TForm1& form = Open([](Globals& settings) { settings.Break = 1e9; });
        TGraphForm& panel = *form.GraphForm();
        panel.SetSearchReadHook(hold.Hook());
        panel.NextBreakClick();
        QTRY_VERIFY(hold.Held());
        QVERIFY(panel.IsSearching());
        const std::string other = WriteOther(*m_folder);
        QCOMPARE(Exchange(Port(), "PLOT\n" + other + "\n"), kAck);
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        QTRY_VERIFY(hold.Stopped());
        QTRY_VERIFY(!panel.IsSearching());
        QVERIFY(panel.NextBreak()->isEnabled());
        QCOMPARE(Globals::Instance().CurrentOffset, 0.0);
        QCOMPARE(Globals::Instance().BreakIndex, std::int64_t{0});
        QCOMPARE(form.AnalyzeEdit()->count(), 2);
    }

    // QUIT while a plot or a criteria search runs: the window closes at once and the job's
    // worker is stopped and joined as the window goes.
    void aQuitDuringAPlotOrASearchClosesTheWindowAndStopsIt() {
        for (const bool search : {false, true}) {
            test::PlotHold hold;
            TForm1& form = search ? OpenWithARunningSearch(hold) : OpenWithARunningPlot(hold);
            QTRY_VERIFY(hold.Held());
            QCOMPARE(Exchange(Port(), "QUIT\n\n"), kAck);
            QTRY_VERIFY(!form.isVisible());
            QTRY_VERIFY(hold.Stopped());
            m_form.reset();
            QVERIFY(!hold.Held());
            Globals::Release();
        }
    }

    void theMailSlotCarriesTheSameCommands() {
        TForm1& form = Open([](Globals& settings) { settings.ServerSlotName = "KvTest"; });
        QCOMPARE(Log().last(), QString("Mail slot server KvTest opened ok"));
        const std::string other = WriteOther(*m_folder);
        TKvMailSlot client;
        QVERIFY(client.OpenClient("KvTest"));
        QVERIFY(client.Write("HELLO there"));
        QVERIFY(client.Write("refresh"));
        QVERIFY(client.Write("PLOT " + other));
        QTRY_VERIFY(form.windowTitle().endsWith("other.bdd"));
        // Strangers' messages leave no trace; no reply goes anywhere.
        QCOMPARE(Log().mid(3),
                 QStringList({"refresh()", QString::fromStdString("PLOT(" + other + ")"),
                              "    Plotting data set"}));
        QCOMPARE(form.ServerTab()->ServerPanel()->text(), QString("Refreshed: 1"));
        QCOMPARE(form.RemoteControlCount(), 2);
        QCOMPARE(form.AnalyzeEdit()->count(), 2);
    }

    void aSecondViewerRunsWithoutTheChannelsTheFirstHolds() {
        // The first viewer's remote control holds the port and the slot "Korvane".
        RemoteControl first;
        QVERIFY(first.StartTcpServer(0));
        QVERIFY(first.OpenMailSlotServer("Korvane"));
        const auto deliverFirst = [&first](std::chrono::milliseconds time) {
            const auto end = std::chrono::steady_clock::now() + time;
            while (std::chrono::steady_clock::now() < end) {
                first.DeliverAll();
                QTest::qWait(10);
            }
        };

        TForm1& form =
            Open([](Globals& settings) { settings.ServerSlotName = "Korvane"; }, first.TcpPort());
        QCOMPARE(Log(), QStringList({"TCP/IP server open", "     Failed.  TCP/IP server inactive!",
                                     "    Address already in use",
                                     "Mail slot server Korvane open failure"}));
        QCOMPARE(form.Graph()->Subsets(), 4);

        // Messages to the slot reach the first viewer...
        TKvMailSlot client;
        QVERIFY(client.OpenClient("Korvane"));
        QVERIFY(client.Write("ACK"));
        deliverFirst(std::chrono::milliseconds(500));
        QCOMPARE(first.Log().Lines().back(), std::string("    Sending Acknowledgment"));
        // ...and the second one going away tells it nothing.
        m_form.reset();
        deliverFirst(std::chrono::milliseconds(800));
        QCOMPARE(first.Log().Lines().back(), std::string("    Sending Acknowledgment"));
        QCOMPARE(first.RemoteControlCount(), 1);
    }
};

QTEST_MAIN(Form1RemoteTest)
#include "form1remote_test.moc"

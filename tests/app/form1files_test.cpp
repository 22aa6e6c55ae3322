// The main window and the files it shows: a recording that changes between refreshes, a
// name that is not UTF-8, a recording that cannot be opened at start, a layout of more
// channels than the window lists. Offscreen, through the window's handlers.
#include <QComboBox>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "app/form1.h"
#include "datasource/dataset.h"
#include "formfixture.h"
#include "viewer/sourceform.h"

using namespace korvane;
using test::TestRecording;

namespace {

// Closes the source dialog the window opens when it has nothing to show, once it shows.
void DismissSourceDialog() {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto* dialog = qobject_cast<TSourceForm*>(QApplication::activeModalWidget())) {
            dialog->done(QDialog::Rejected);
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

}  // namespace

class Form1FilesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> m_folder;
    test::ScriptedUser m_user;
    std::unique_ptr<TForm1> m_form;

    Globals& Settings() { return Globals::Instance(); }

private slots:
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() { test::EndWindowTest(m_form, m_folder); }

    // Cut, lengthened, then replaced by a rename while shown: every refresh (the button,
    // the timer) shows what the file holds now, and nothing past its end.
    void aRefreshFollowsTheFileShown() {
        TForm1& form = test::OpenWindow(m_form, *m_folder, {}, [](Globals& settings) {
            settings.CurrentOffset = 4000;
            settings.DataSpan = 1000;
        });
        const std::string bin = m_folder->File("rec.bin");
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 5000"));

        std::filesystem::resize_file(bin, 1000 * 4 * 2);
        form.RefreshButtonClick();
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 1000"));
        QCOMPARE(Settings().CurrentOffset + Settings().DataSpan, 1000.0);
        QCOMPARE(form.TimeExtent(), 1.0);

        std::filesystem::resize_file(bin, 3000 * 4 * 2);
        form.RefreshTimerTimer();
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 3000"));

        TestRecording other;
        other.frames = 200;
        other.value = [](int, int) { return 7; };
        const std::string replacement = test::WriteRecording(*m_folder, other, "other");
        std::filesystem::rename(replacement, bin);
        form.RefreshButtonClick();
        QCOMPARE(form.StatusPanelText(1), QString("Samples: 200"));
        QCOMPARE(Settings().GetDataSet()->GetElement(199).I().GetInt(), 7);
        QVERIFY(m_user.messages.empty());
    }

    // A file name is bytes: one that is not UTF-8 opens as any other.
    void aNameThatIsNotUtf8Opens() {
        const std::string bin = test::WriteRecording(*m_folder, {},
                                                     "r\xe9"
                                                     "c");
        test::StartSettings(bin);
        m_form = test::ShowForm();
        QCOMPARE(Settings().GetDataSet()->GetFileName(), bin);
        QCOMPARE(m_form->StatusPanelText(1), QString("Samples: 5000"));
        QVERIFY(m_user.messages.empty());
    }

    // What cannot be opened at start is said before another recording is asked for.
    void theReasonARecordingCannotBeOpenedIsShown() {
        const std::string bin = test::WriteRecording(*m_folder, {});
        std::filesystem::remove(m_folder->File("rec.bdd"));
        std::filesystem::create_directory(m_folder->File("rec.bdd"));
        test::StartSettings(bin);
        DismissSourceDialog();
        m_form = test::ShowForm();
        QCOMPARE(m_user.messages.size(), std::size_t{1});
        QCOMPARE(m_user.messages[0].text,
                 "cannot read description " + m_folder->File("rec.bdd") + ": Is a directory");
    }

    // A description of many channels: the list offers a stated number of them and says so.
    // The most channels a recording may have are all listed.
    void theChannelListHoldsEveryChannelUpToTheLimit() {
        TestRecording wide;
        wide.channels = DataSet::kMaxChannels;
        wide.frames = 2;
        test::OpenWindow(m_form, *m_folder, wide, [](Globals& settings) {
            // A page that draws nothing: every channel would be a trace.
            settings.ActivePage = TForm1::kServerPage;
        });
        QCOMPARE(m_form->AnalyzeEdit()->count(), 4096);
        QCOMPARE(m_form->AnalyzeEdit()->itemText(4095), QString("Ch 4095"));
    }
};

QTEST_MAIN(Form1FilesTest)
#include "form1files_test.moc"

// The main window's smaller windows driven offscreen: the preferences, printing with the
// print comments, the help button, the splash window and the about box.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <optional>
#include <vector>

#include "formfixture.h"
#include "settings/storeenvironment.h"
#include "viewer/aboutboxform.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/frequencypage.h"
#include "viewer/kvlaunchhelp.h"
#include "viewer/preferencesform.h"
#include "viewer/printcommentsform.h"
#include "viewer/qtuserinterface.h"
#include "viewer/splashform.h"
#include "viewer/statsgrid.h"
#include "viewer/timepage.h"
#include "viewer/widgets/colorcombobox.h"

using namespace korvane;
using korvane::test::TestRecording;

namespace {

TestRecording EightChannels() {
    TestRecording recording;
    recording.channels = 8;
    recording.frames = 2048;
    return recording;
}

// Answers the colour dialog with the given colours in turn (nullopt: cancel).
void ScriptColors(std::vector<std::optional<QColor>> answers) {
    // The queue is held through a shared pointer, so every copy of the chooser lambda pops from
    // the same list. Each call takes the front answer, and once the list is empty every call
    // cancels.
    auto remaining = std::make_shared<std::vector<std::optional<QColor>>>(std::move(answers));
    SetColorChooser([remaining](const QColor&, QWidget*) -> std::optional<QColor> {
        if (remaining->empty()) {
            return std::nullopt;
        }
        const std::optional<QColor> answer = remaining->front();
        remaining->erase(remaining->begin());
        return answer;
    });
}

QString PdfText(const QString& path) {
    QPdfDocument document;
    // An empty string is returned both when loading fails and when the file has no pages, so
    // callers check for emptiness.
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        return {};
    }
    return document.getAllText(0).text();
}

}  // namespace

class SmallWindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempFolder> m_folder;
    test::ScriptedUser m_user;
    std::unique_ptr<TForm1> m_form;

    TForm1& Open(const TestRecording& layout = EightChannels(),
                 const std::function<void(Globals&)>& adjust = {}) {
        return test::OpenWindow(m_form, *m_folder, layout, adjust);
    }
    Globals& Settings() { return Globals::Instance(); }
    // The button toggles the preferences window, so a second call hides it again. A timeout only
    // warns, because a reference must be returned either way.
    TPreferencesForm& ShowPreferences(TForm1& form) {
        form.PreferencesButtonClick();
        TPreferencesForm& preferences = *form.PreferencesForm();
        if (!QTest::qWaitFor([&] { return preferences.isVisible(); })) {
            qWarning("the preferences did not show");
        }
        return preferences;
    }

private slots:
    void init() { test::BeginWindowTest(m_folder, m_user); }
    void cleanup() {
        // The scripted chooser is removed after each test, so leftover answers cannot reach the
        // next one.
        SetColorChooser({});
        test::EndWindowTest(m_form, m_folder);
    }

    void openingDoesNotRefreshButTheFirstColourChangeDoes() {
        TForm1& form = Open();
        QSignalSpy refreshes(form.PreferencesForm(), &TPreferencesForm::ViewChanged);
        TPreferencesForm& preferences = ShowPreferences(form);
        // Opening the window alone emits no ViewChanged.
        QCOMPARE(refreshes.count(), 0);
        TKvColorComboBox* back = preferences.ColorList("GraphBackColor");
        QVERIFY(back != nullptr);
        QCOMPARE(back->ColorValue(), 0xFFFFFFu);

        emit back->activated(back->findText("Yellow"));
        QCOMPARE(refreshes.count(), 1);
        // Colours are stored with blue in the high byte (0xBBGGRR), so yellow, which is full red
        // and full green, reads 0x00FFFF.
        QCOMPARE(Settings().GraphBackColor, 0x00FFFFu);
        QCOMPARE(form.Graph()->GraphBackColor(), 0x00FFFFu);

        // A custom colour comes from the colour dialog.
        ScriptColors({QColor(0x12, 0x34, 0x56)});
        emit back->activated(back->CustomItemIndex());
        // 0x12, 0x34, 0x56 as red, green and blue is stored as 0x563412, while the list shows the
        // custom colour as #123456.
        QCOMPARE(Settings().GraphBackColor, 0x563412u);
        QCOMPARE(back->currentText(), QString("#123456"));
        QCOMPARE(refreshes.count(), 2);
    }

    void swatchColourReachesTheTraceAndDefaultRestoresTheTable() {
        TForm1& form = Open();
        TPreferencesForm& preferences = ShowPreferences(form);
        preferences.PageControl()->setCurrentWidget(preferences.LineColorsPage());
        QTRY_VERIFY(preferences.LineColorsPage()->isVisible());

        ScriptColors({QColor(Qt::blue)});
        preferences.LineColorPanelContextPopup(preferences.LineColorPanel(5)->geometry().center());
        // Qt::blue is stored as 0xFF0000 in the same byte order, and the chart's trace 5 is
        // redrawn in it.
        QCOMPARE(Settings().LineColor[5], 0xFF0000u);
        QCOMPARE(form.Graph()->SubsetDrawColor(5), QColor(Qt::blue));

        // On the edge two swatches share, cancelling the first offers the second.
        const QRect four = preferences.LineColorPanel(4)->geometry();
        QCOMPARE(preferences.LineColorPanel(5)->geometry().left(), four.right() + 1);
        ScriptColors({std::nullopt, QColor(Qt::green)});
        // The first answer is a cancel, so swatch 4 keeps its default, and the green answer then
        // goes to swatch 5.
        preferences.LineColorPanelContextPopup(QPoint(four.right() + 1, four.center().y()));
        QCOMPARE(Settings().LineColor[4], kDefaultLineColors[4]);
        QCOMPARE(Settings().LineColor[5], 0x00FF00u);

        // Outside every swatch nothing is asked.
        ScriptColors({QColor(Qt::red)});
        preferences.LineColorPanelContextPopup(QPoint(-5, -5));
        QCOMPARE(Settings().LineColor, [] {
            auto expected = kDefaultLineColors;
            expected[5] = 0x00FF00;
            return expected;
        }());

        preferences.DefaultButtonClick();
        QCOMPARE(Settings().LineColor, kDefaultLineColors);
        // The default colour for swatch 5 is navy (0, 0, 0x80), and it is restored both in the
        // chart and in the swatch's palette.
        QCOMPARE(form.Graph()->SubsetDrawColor(5), QColor(0, 0, 0x80));
        QCOMPARE(preferences.LineColorPanel(5)->palette().color(QPalette::Window),
                 QColor(0, 0, 0x80));
    }

    void nullValueAndRemoteSettingsAreStoredWhenHidden() {
        TForm1& form = Open();
        TPreferencesForm& preferences = ShowPreferences(form);
        // The setting 0.0001234567 is shown with four significant digits, as 1.235E-4.
        QCOMPARE(preferences.NullDataValueEdit()->text(), QString("1.235E-4"));
        // Showing the rounded value never changes the setting.
        form.PreferencesButtonClick();
        QCOMPARE(Settings().NullDataValue, 0.0001234567);

        ShowPreferences(form);
        preferences.NullDataValueEdit()->setText("abc");
        preferences.ListenAddressEdit()->setText(" any ");
        preferences.AllowedPeersEdit()->setText("10.0.0.0/8, 192.168.1.7");
        preferences.RemoteControlCheck()->setChecked(false);
        // Hiding the window stores the remote settings and trims the listen address to "any". The
        // bad number only reaches the window's label and a status hint, never a message box, so
        // m_user.messages stays empty.
        form.PreferencesButtonClick();
        QCOMPARE(Settings().NullDataValue, 0.0001234567);
        QVERIFY(preferences.MessageLabel()->text().contains("\"abc\" is not a number"));
        QVERIFY(form.StatusPanelText(0).startsWith("Hint: "));
        QCOMPARE(Settings().RemoteListen, std::string("any"));
        QCOMPARE(Settings().RemoteAllowedPeers, std::string("10.0.0.0/8, 192.168.1.7"));
        QVERIFY(!Settings().RemoteControl);
        QVERIFY(m_user.messages.empty());

        ShowPreferences(form);
        QCOMPARE(preferences.NullDataValueEdit()->text(), QString("1.235E-4"));
        preferences.NullDataValueEdit()->setText("2.5E-3");
        // Closing the window by its own means stores the new value (2.5E-3 becomes 0.0025) and
        // clears both the tool bar button and the Preferences setting.
        preferences.close();
        QCOMPARE(Settings().NullDataValue, 0.0025);
        // Closed by its own button: the tool bar button pops up.
        QVERIFY(!form.PreferencesButton()->isChecked());
        QVERIFY(!Settings().Preferences);
    }

    void associateWritesTheDesktopFilesOrSaysWhyNot() {
        test::TempFolder desktop;
        // The XDG variables point at a temporary folder, so the association files are written
        // there and the test can read them back.
        test::ScopedEnvironment data("XDG_DATA_HOME", desktop.File("data"));
        test::ScopedEnvironment config("XDG_CONFIG_HOME", desktop.File("config"));
        test::ScopedEnvironment dirs("XDG_DATA_DIRS", desktop.File("system"));
        TForm1& form = Open();
        TPreferencesForm& preferences = ShowPreferences(form);
        preferences.AssociateButton()->click();
        QVERIFY2(preferences.MessageLabel()->text().startsWith("Associated"),
                 qPrintable(preferences.MessageLabel()->text()));
        const std::string entry =
            test::TempFolder::Read(desktop.File("data/applications/korvane.desktop"));
        // The desktop entry runs this test binary's path in quotes, with %f for the file to open.
        QVERIFY(entry.find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                           "\" %f") != std::string::npos);
        QVERIFY(
            std::filesystem::exists(desktop.File("data/icons/hicolor/scalable/apps/korvane.svg")));
        QVERIFY(std::filesystem::exists(desktop.File("config/mimeapps.list")));
        QVERIFY(m_user.messages.empty());

        // A file where the data folder should be: the failure is told, not swallowed.
        desktop.Write("blocked", "");
        // XDG_DATA_HOME now points at a plain file, so the data folders cannot be created. The
        // failure shows one message box and the same text in the label.
        test::ScopedEnvironment blocked("XDG_DATA_HOME", desktop.File("blocked"));
        preferences.AssociateButton()->click();
        QCOMPARE(m_user.messages.size(), std::size_t{1});
        QVERIFY(m_user.messages.front().text.find("Couldn't associate") != std::string::npos);
        QVERIFY(preferences.MessageLabel()->text().startsWith("Couldn't associate"));
    }

    void printHoldsTheStatisticsAndTheCommentLines_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("columns");
        // The time page's statistics table has 6 columns and the frequency page's has 7.
        QTest::newRow("time") << static_cast<int>(TForm1::kTimePage) << 6;
        QTest::newRow("frequency") << static_cast<int>(TForm1::kFrequencyPage) << 7;
    }

    void printHoldsTheStatisticsAndTheCommentLines() {
        QFETCH(int, page);
        QFETCH(int, columns);
        TForm1& form = Open(EightChannels(), [&](Globals& settings) {
            settings.ActivePage = page;
            settings.DataSpan = 1000;
            // Printed even while the strip is hidden.
            settings.Details = false;
        });
        form.PrintComments()->CommentsMemo()->setPlainText(
            "Board 7, input 3\nGain 20 dB\nRoom temperature\n");
        // The trailing newline adds no fourth line.
        QCOMPARE(form.PrintComments()->Lines().size(), 3);

        const QString pdf = QString::fromStdString(m_folder->File("print.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageOrientation(QPageLayout::Landscape);
        // PrintActiveChart returns true only when the active page has a chart to print.
        QVERIFY(form.PrintActiveChart(printer));

        PESGraph* chart = form.PrintChart();
        QCOMPARE(chart->Table(0).columns, columns);
        QCOMPARE(chart->Table(1).rows, 3);
        QCOMPARE(chart->Table(1).Text(2, 0), QString("Room temperature"));
        // The screen shows the chart without them again.
        QVERIFY(!chart->Table(0).shown);
        QVERIFY(!chart->Table(1).shown);

        const QString text = PdfText(pdf);
        QVERIFY2(!text.isEmpty(), "the PDF holds no text");
        for (int column = 0; column < columns; ++column) {
            const QString header = chart->Table(0).Text(0, column);
            // Values are trimmed before the search, because the padding inside a table cell is not
            // expected in the PDF text.
            const QString value = chart->Table(0).Text(1, column).trimmed();
            QVERIFY2(text.contains(header), qPrintable(header));
            QVERIFY2(text.contains(value), qPrintable(value));
        }
        // The first statistic must not be empty, so the loop cannot pass on empty strings that
        // every text contains.
        QVERIFY(!chart->Table(0).Text(1, 0).isEmpty());
        for (const char* line : {"Board 7, input 3", "Gain 20 dB", "Room temperature"}) {
            QVERIFY2(text.contains(QLatin1String(line)), line);
        }
    }

    void printingAnotherPageDoesNothing() {
        TForm1& form = Open(EightChannels(),
                            [](Globals& settings) { settings.ActivePage = TForm1::kServerPage; });
        QVERIFY(form.PrintChart() == nullptr);
        QPrinter printer;
        // The server page has no chart, so PrintActiveChart returns false and the print button
        // returns without a dialog.
        QVERIFY(!form.PrintActiveChart(printer));
        form.PrintButtonClick();  // no dialog opens
    }

    void helpOpensTheManualOfThePageOrSaysItIsMissing() {
        TForm1& form = Open();
        std::vector<QUrl> opened;
        form.LaunchHelp()->SetOpener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // Help is searched for in a doc folder and a program folder, and neither exists yet, so
        // the first click only shows a status hint.
        form.LaunchHelp()->SetPlaces({{m_folder->File("doc")}, m_folder->File("program"), ""});
        form.HelpButtonClick();
        QCOMPARE(form.StatusPanelText(0), QString("Hint: Couldn't find help file!"));
        QVERIFY(opened.empty());

        std::filesystem::create_directories(m_folder->Path() / "program");
        const std::string manual = m_folder->Write("program/korvane.html", "<html></html>");
        form.FormPageControl()->setCurrentIndex(TForm1::kFrequencyPage);
        form.HelpButtonClick();
        QCOMPARE(opened.size(), std::size_t{1});
        QCOMPARE(opened.front().toLocalFile(), QString::fromStdString(manual));
        // The manual is found in the program folder, and the URL fragment names the current page,
        // frequency.
        QCOMPARE(opened.front().fragment(), QString("frequency"));
    }

    void splashShowsTheVersionForThreeSeconds() {
        // A QPointer turns null when the splash is deleted, which is how the test sees the window
        // free itself after closing.
        QPointer<TSplashForm> splash = new TSplashForm;
        splash->show();
        QCOMPARE(splash->windowTitle(), QString("Korvane"));
        QVERIFY(splash->VersionLabel()->text().startsWith("Version "));
        // Three dots mean the version shows four numeric parts.
        QCOMPARE(splash->VersionLabel()->text().count('.'), 3);
        QVERIFY(splash->CloseTimer()->isActive());
        QCOMPARE(splash->CloseTimer()->interval(), 3000);
        splash->close();
        QTRY_VERIFY(splash.isNull());
    }

    // An error at start-up (a missing recording) comes up while the splash is on screen;
    // the splash frees itself on its timer meanwhile, and the box must stay and be read.
    void aMessageShownOverTheSplashOutlivesIt() {
        QPointer<TSplashForm> splash = new TSplashForm;
        splash->show();
        splash->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(splash.data()));
        QPointer<QMessageBox> box;
        bool stillShown = false;
        // ShowMessage blocks in the box's own event loop, so this zero-delay timer runs while the
        // box is modal. It grabs the box and closes the splash under it.
        QTimer::singleShot(0, [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            splash->close();
            // Fifty milliseconds later the box must still be visible, and clicking Ok then ends
            // ShowMessage with that answer.
            QTimer::singleShot(50, [&] {
                stillShown = !box.isNull() && box->isVisible();
                if (box != nullptr) {
                    box->button(QMessageBox::Ok)->click();
                }
            });
        });
        MessageResult answer = MessageResult::Cancel;
        {
            QtUserInterface ui;
            answer = ui.ShowMessage("No such file", "Korvane", MessageIcon::Error,
                                    MessageButtons::Ok);
        }
        // The scripted user is installed again, so the rest of the test and cleanup do not use the
        // real dialogs.
        SetUserInterface(&m_user);
        QVERIFY(splash.isNull());
        QVERIFY(stillShown);
        QCOMPARE(answer, MessageResult::Ok);
    }

    void aboutBoxNamesTheVersionsAndLicences() {
        TAboutBoxForm about;
        const QString versions = about.VersionsLabel()->text();
        QVERIFY(versions.contains(TSplashForm::VersionText()));
        // The about text includes the Qt version reported at run time by qVersion(), not only the
        // version compiled in.
        QVERIFY(versions.contains(QString::fromLatin1(qVersion())));
        QVERIFY(versions.contains("fftw-3"));
        QVERIFY(TAboutBoxForm::LicenceText().contains("QCustomPlot"));
        QVERIFY(TAboutBoxForm::LicenceText().contains("General Public License"));
    }
};

QTEST_MAIN(SmallWindowsTest)
#include "smallwindows_test.moc"

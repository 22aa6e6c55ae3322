/*
 * Checks that CommitLineEdit emits Committed on Return and on losing focus, but not on each
 * keystroke. Also checks that RejectEntry beeps through the installed user interface, puts the
 * given text back and gives focus back to the edit.
 */
#include "viewer/widgets/commitedit.h"

#include "platform/userinterface.h"

#include <QSignalSpy>
#include <QTest>

namespace korvane {

// Records beeps so a test can see that an entry was rejected.
class BeepCounter : public ConsoleUserInterface {
public:
    // Counts instead of sounding, so the test can expect exactly one beep.
    void Beep() override { ++beeps; }
    int beeps = 0;
};

class CommitEditTest : public QObject {
    Q_OBJECT
private slots:
    void CommitsOnEnterAndFocusLossNotPerKey() {
        QWidget window;
        auto* edit = new CommitLineEdit("1", &window);
        auto* other = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy committed(edit, &CommitLineEdit::Committed);

        edit->setFocus();
        QTest::keyClicks(edit, "23");
        // Typing appends to the starting text, giving 123, and nothing is committed until Return.
        QCOMPARE(committed.count(), 0);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(committed.count(), 1);
        other->setFocus();
        QTRY_COMPARE(committed.count(), 2);
        QCOMPARE(edit->text(), QString("123"));
    }

    void RejectEntryBeepsCorrectsAndRefocuses() {
        BeepCounter ui;
        SetUserInterface(&ui);
        QWidget window;
        auto* edit = new CommitLineEdit("40", &window);
        auto* other = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();

        RejectEntry(edit, "16");
        QCOMPARE(ui.beeps, 1);
        QCOMPARE(edit->text(), QString("16"));
        QTRY_VERIFY(edit->hasFocus());
        // Uninstalled before ui goes out of scope.
        SetUserInterface(nullptr);
    }
};

}  // namespace korvane

QTEST_MAIN(korvane::CommitEditTest)
#include "commitedit_test.moc"

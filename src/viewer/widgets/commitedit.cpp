#include "viewer/widgets/commitedit.h"

#include "platform/userinterface.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace korvane {

namespace {
bool IsEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
}  // namespace

CommitLineEdit::CommitLineEdit(QWidget* parent) : QLineEdit(parent) {}

CommitLineEdit::CommitLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

void CommitLineEdit::Commit() { emit Committed(); }

void CommitLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up (menu, completer) taking the focus for a moment is not the end of an entry.
    if (event->reason() != Qt::PopupFocusReason) {
        Commit();
    }
}

void CommitLineEdit::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event)) {
        Commit();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CommitComboBox::CommitComboBox(QWidget* parent) : QComboBox(parent) { setEditable(true); }

void CommitComboBox::Commit() { emit Committed(); }

void CommitComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) {
        Commit();
    }
}

void CommitComboBox::keyPressEvent(QKeyEvent* event) {
    if (IsEnter(event)) {
        Commit();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void RejectEntry(QLineEdit* edit, const QString& correctedText) {
    // Through the core's hook, so tests can see the beep.
    Ui().Beep();
    edit->setText(correctedText);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void ShowErrorBox(QWidget* /*parent*/, const QString& text) {
    // Through the core's hook, so the box comes up over the active window and tests can
    // record it instead of blocking on it.
    Ui().ShowMessage(text.toStdString(), QApplication::applicationName().toStdString(),
                     MessageIcon::Error, MessageButtons::Ok);
}

}  // namespace korvane

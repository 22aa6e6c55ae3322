/*
 * Answers the core's user-interface hooks with Qt. The constructor registers the object as the
 * core's interface and installs it as an event filter on the whole application, and the destructor
 * unregisters it. ShowMessage maps the core's icon and button enums onto a modal QMessageBox and
 * maps the clicked button back. The key queries read the live modifier state. A stop request is
 * either an Escape press recorded by the filter or Ctrl held now, and the Escape flag stays set
 * until ClearStopRequest.
 */
#include "viewer/qtuserinterface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

namespace korvane {

QtUserInterface::QtUserInterface() {
    SetUserInterface(this);
    // Without a QApplication there is no filter, so Escape is never recorded and only a held Ctrl
    // stops an operation.
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
}

QtUserInterface::~QtUserInterface() {
    SetUserInterface(nullptr);
}

MessageResult QtUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                           MessageIcon icon, MessageButtons buttons) {
    // The splash closes and frees itself on a timer, possibly while the box is up: a box
    // on top of it stands alone instead of vanishing with it. The box lives on the heap so
    // that a parent closed under it takes it along without freeing a stack object.
    QWidget* parent = QApplication::activeWindow();
    if (parent != nullptr && parent->windowType() == Qt::SplashScreen) {
        parent = nullptr;
    }
    const QPointer<QMessageBox> owned = new QMessageBox(parent);
    QMessageBox& box = *owned;
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MessageButtons::OkNo:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::No);
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // exec runs a nested event loop, so the filter keeps watching: an Escape that dismisses this
    // box also sets the stop flag, and it stays set until it is cleared.
    const int answer = box.exec();
    delete owned.data();  // null when the parent took it along
    switch (answer) {
        case QMessageBox::Ok:
            return MessageResult::Ok;
        case QMessageBox::Yes:
            return MessageResult::Yes;
        case QMessageBox::No:
            return MessageResult::No;
        // Any other code becomes Cancel, so callers only ever see Ok, Yes, No or Cancel, whatever
        // buttons were offered.
        default:
            return MessageResult::Cancel;
    }
}

bool QtUserInterface::IsShiftHeld() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool QtUserInterface::IsCtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

// Ctrl is checked at the moment of the call, while Escape is a latch that any earlier press may
// have set.
bool QtUserInterface::IsStopRequested() {
    return m_escapePressed || IsCtrlHeld();
}

void QtUserInterface::Beep() {
    QApplication::beep();
}

// Being installed on qApp, this sees every object's events. It only records Escape: the base call
// returns false, so the key still reaches its target.
bool QtUserInterface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_escapePressed = true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvane

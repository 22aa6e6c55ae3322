#pragma once
// The core's user-interface hooks answered by Qt: message boxes, the keyboard state,
// the beep, and Escape as a stop request for long operations.

#include "platform/userinterface.h"

#include <QObject>

namespace korvane {

class QtUserInterface : public QObject, public UserInterface {
    Q_OBJECT
public:
    // Installs itself as the core's interface and watches the application for Escape.
    QtUserInterface();
    ~QtUserInterface() override;

    MessageResult ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    bool IsShiftHeld() override;
    bool IsCtrlHeld() override;
    bool IsStopRequested() override;
    void Beep() override;

    // A long operation calls this when it starts, so an earlier Escape does not stop it.
    void ClearStopRequest() { m_escapePressed = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_escapePressed = false;
};

}  // namespace korvane

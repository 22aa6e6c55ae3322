#pragma once
// The few things the core needs from the person in front of the program: a message
// box, a yes/no question, the keyboard state and a beep. The GUI installs its own
// implementation; without one (CLI, tests) messages go to stderr and every question is
// answered with the cautious choice.

#include <string>

namespace korvane {

enum class MessageButtons { Ok, OkCancel, OkNo, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows a modal message and returns the button chosen.
    virtual MessageResult ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;
    virtual bool IsShiftHeld() = 0;
    virtual bool IsCtrlHeld() = 0;
    // Long operations poll this: Ctrl held, or Escape pressed since the operation began.
    virtual bool IsStopRequested() = 0;
    virtual void Beep() = 0;
};

// The interface without a window system: messages on stderr, no key ever held,
// OkCancel answered Cancel, OkNo and YesNo answered No.
class ConsoleUserInterface : public UserInterface {
public:
    MessageResult ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                              MessageButtons buttons) override;
    bool IsShiftHeld() override { return false; }
    bool IsCtrlHeld() override { return false; }
    bool IsStopRequested() override { return false; }
    void Beep() override {}
};

// The implementation in use; a ConsoleUserInterface until SetUserInterface is called.
UserInterface& Ui();
// Installs ui (not owned; nullptr restores the console one).
void SetUserInterface(UserInterface* ui);

}  // namespace korvane

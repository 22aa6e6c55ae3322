#pragma once
// Stand-ins for the person and the desktop in widget tests: a user interface that records
// what it is told and answers every question the same way, and a launcher that opens
// nothing and remembers what it was asked to open.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/userinterface.h"
#include "viewer/documentlauncher.h"

namespace korvane::test {

// Records what a window tells the person and answers every question the same way.
class RecordingUi : public UserInterface {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    MessageResult ShowMessage(const std::string& text, const std::string& /*caption*/,
                              MessageIcon icon, MessageButtons buttons) override {
        messages.push_back({text, icon, buttons});
        return answer;
    }
    bool IsShiftHeld() override { return false; }
    bool IsCtrlHeld() override { return false; }
    bool IsStopRequested() override { return false; }
    void Beep() override { ++beeps; }

    QStringList Texts() const {
        QStringList texts;
        for (const Message& message : messages) {
            texts << QString::fromStdString(message.text);
        }
        return texts;
    }

    std::vector<Message> messages;
    int beeps = 0;
    MessageResult answer = MessageResult::Ok;
};

// Opens nothing; remembers what it was asked to open and fails where told to.
class RecordingLauncher : public DocumentLauncher {
public:
    bool OpenDocument(const QString& path) override {
        opened << path;
        return openWorks;
    }
    bool StartTextEditor(const QString& path) override {
        edited << path;
        return editorWorks;
    }
    QStringList opened, edited;
    bool openWorks = true;
    bool editorWorks = true;
};

}  // namespace korvane::test

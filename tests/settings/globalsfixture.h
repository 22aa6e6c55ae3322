#pragma once
// A test fixture for the settings object: a private user store and machine store, a
// private current folder (the default description "./Korvane.bdd" lands there), a
// scripted user interface, and the settings released after every test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/userinterface.h"
#include "settings/globals.h"
#include "storeenvironment.h"

namespace korvane::test {

class ScriptedUserInterface : public UserInterface {
public:
    struct Message {
        std::string text;
        std::string caption;
        MessageButtons buttons;
    };

    MessageResult ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon /*icon*/, MessageButtons buttons) override {
        messages.push_back({text, caption, buttons});
        return answer;
    }
    bool IsShiftHeld() override { return shiftHeld; }
    bool IsCtrlHeld() override { return false; }
    bool IsStopRequested() override { return false; }
    void Beep() override {}

    bool shiftHeld = false;
    MessageResult answer = MessageResult::Cancel;
    std::vector<Message> messages;
};

class GlobalsTest : public ::testing::Test {
protected:
    GlobalsTest() : m_previousFolder(std::filesystem::current_path()) {
        std::filesystem::current_path(Folder().Path());
        SetUserInterface(&m_ui);
    }
    ~GlobalsTest() override {
        Globals::Release();
        Globals::SetStartupOptions({});
        SetUserInterface(nullptr);
        std::filesystem::current_path(m_previousFolder);
    }

    // The settings as a fresh process would construct them.
    Globals& Start(StartupOptions options = {}) {
        Globals::Release();
        Globals::SetStartupOptions(std::move(options));
        return Globals::Instance();
    }
    // Settings that touch neither store nor any file until told to, as the CLI uses them.
    Globals& StartDetached() {
        StartupOptions options;
        options.UseUserStore = false;
        options.WriteDescriptionAtExit = false;
        options.OpenAtStart = false;
        return Start(options);
    }

    const TempFolder& Folder() const { return m_store.Folder(); }
    std::string FilePath(const std::string& name) const { return Folder().File(name); }

    StoreEnvironment m_store;
    ScriptedUserInterface m_ui;

private:
    std::filesystem::path m_previousFolder;
};

}  // namespace korvane::test

#pragma once
// What the main window's tests share: a recording written to a private folder, the
// settings opened on it without touching the person's own files, a scripted user (beeps,
// keys, answers) and the window shown offscreen.

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/userinterface.h"
#include "settings/globals.h"
#include "support/tempfolder.h"
#include "viewer/widgets/commitedit.h"

namespace korvane::test {

class ScriptedUser : public UserInterface {
public:
    struct Message {
        std::string text;
        MessageButtons buttons;
    };
    MessageResult ShowMessage(const std::string& text, const std::string& /*caption*/,
                              MessageIcon /*icon*/, MessageButtons buttons) override {
        messages.push_back({text, buttons});
        return answer;
    }
    bool IsShiftHeld() override { return false; }
    bool IsCtrlHeld() override { return ctrlHeld; }
    bool IsStopRequested() override { return ctrlHeld || stopRequested; }
    void Beep() override { ++beeps; }

    bool ctrlHeld = false;
    bool stopRequested = false;
    MessageResult answer = MessageResult::Ok;
    int beeps = 0;
    std::vector<Message> messages;
};

// Types text into an edit and commits it, as Enter does.
inline void Enter(CommitLineEdit* edit, const QString& text) {
    edit->setText(text);
    edit->Commit();
}

// Picks an entry of a list as a click does.
inline void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// value(frame, element): element c of frame (I and Q alternate for complex data).
using FrameValue = std::function<int(int frame, int element)>;

struct TestRecording {
    int channels = 4;
    int frames = 5000;
    bool complex = false;
    int bits = 16;
    std::string extraData;  // more "Data" keys, one per line
    FrameValue value = [](int frame, int element) { return (frame % 100) * 10 + element; };
};

// Writes NAME.bin (16-bit little-endian) and NAME.bdd; returns the .bin path.
inline std::string WriteRecording(const TempFolder& folder, const TestRecording& layout,
                                  const std::string& name = "rec") {
    const int elements = layout.channels * (layout.complex ? 2 : 1);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(layout.frames) * elements * 2);
    for (int f = 0; f < layout.frames; ++f) {
        for (int e = 0; e < elements; ++e) {
            const auto word =
                static_cast<std::uint16_t>(static_cast<std::int16_t>(layout.value(f, e)));
            bytes.push_back(static_cast<char>(word & 0xFF));
            bytes.push_back(static_cast<char>(word >> 8));
        }
    }
    const std::string bin = folder.Write(name + ".bin", bytes);
    folder.Write(name + ".bdd", "[System]\nSource=0\n[Data]\nNumber of Channels=" +
                                    std::to_string(layout.channels) +
                                    "\nSignificant Bits=" + std::to_string(layout.bits) +
                                    "\nComplex=" + (layout.complex ? "1" : "0") +
                                    "\nSample Rate=1000\n" + layout.extraData);
    return bin;
}

// Opens the settings on path as a start with that argument would, without the user
// store unless asked.
inline Globals& StartSettings(const std::string& path, bool userStore = false) {
    Globals::Release();
    StartupOptions options;
    options.Arguments = {path};
    options.UseUserStore = userStore;
    Globals::SetStartupOptions(options);
    return Globals::Instance();
}

// backgroundPlots: Time plots run as jobs, as in the program; without, a plot is drawn
// before the call that asked for it returns, so that what it draws can be checked at once.
inline std::unique_ptr<TForm1> ShowForm(bool backgroundPlots = false) {
    // Any free port: tests never take the port a viewer of the person may be serving.
    TForm1::Options options;
    options.tcpPort = 0;
    options.backgroundPlots = backgroundPlots;
    auto form = std::make_unique<TForm1>(nullptr, options);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) {
        qWarning("main window not exposed");
    }
    return form;
}

// What every window test does before and after each case: a private folder and the
// scripted user in place; then the window, the settings and the folder gone again.
inline void BeginWindowTest(std::unique_ptr<TempFolder>& folder, ScriptedUser& user) {
    folder = std::make_unique<TempFolder>();
    user = {};
    SetUserInterface(&user);
}

inline void EndWindowTest(std::unique_ptr<TForm1>& form, std::unique_ptr<TempFolder>& folder) {
    form.reset();
    Globals::Release();
    Globals::SetStartupOptions({});
    SetUserInterface(nullptr);
    folder.reset();
}

// Writes the recording "rec" into folder, opens the settings on it, lets adjust set them
// up and shows the window on them.
inline TForm1& OpenWindow(std::unique_ptr<TForm1>& form, const TempFolder& folder,
                          const TestRecording& layout, const std::function<void(Globals&)>& adjust,
                          bool backgroundPlots = false) {
    Globals& settings = StartSettings(WriteRecording(folder, layout));
    if (adjust) {
        adjust(settings);
    }
    form = ShowForm(backgroundPlots);
    return *form;
}

// OpenWindow with `page` the page shown first.
inline TForm1& OpenWindowOnPage(std::unique_ptr<TForm1>& form, const TempFolder& folder,
                                const TestRecording& layout, int page,
                                const std::function<void(Globals&)>& adjust,
                                bool backgroundPlots = false) {
    return OpenWindow(
        form, folder, layout,
        [&](Globals& settings) {
            settings.ActivePage = page;
            if (adjust) {
                adjust(settings);
            }
        },
        backgroundPlots);
}

// Holds the first background plot (or criteria search) on its worker once it has read its
// first frames, until it is stopped (a newer one, a stop request, the window going) or
// released; later ones pass. A running job is thus really running when a test acts,
// without timing guesses.
class PlotHold {
public:
    PlotHold() = default;
    // A plot still held (a test that failed early) goes on: nothing waits on a hold that
    // is gone.
    ~PlotHold() { Release(); }
    PlotHold(const PlotHold&) = delete;
    PlotHold& operator=(const PlotHold&) = delete;

    void Install(TForm1& form) { form.SetPlotReadHook(Hook()); }
    std::function<void(std::stop_token)> Hook() {
        return [state = m_state](std::stop_token stop) { state->Hold(stop); };
    }
    bool Held() {
        std::lock_guard lock(m_state->mutex);
        return m_state->held;
    }
    // True once the held plot went on because it was asked to stop.
    bool Stopped() {
        std::lock_guard lock(m_state->mutex);
        return m_state->stopped;
    }
    void Release() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    // Shared with the hook, which may run after the test let go of the hold.
    struct State {
        void Hold(std::stop_token stop) {
            std::unique_lock lock(mutex);
            if (passes++ > 0) {
                return;
            }
            held = true;
            changed.wait(lock, stop, [this] { return released; });
            stopped = stop.stop_requested();
            held = false;
        }

        std::mutex mutex;
        std::condition_variable_any changed;
        int passes = 0;
        bool held = false;
        bool released = false;
        bool stopped = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace korvane::test

#pragma once
// The main window of a widget benchmark: opened once on a recording, without the person's
// settings store and without writing the description back, shown offscreen at 1200x800.

#include <QApplication>

#include <functional>
#include <string>

#include "app/form1.h"
#include "settings/globals.h"

// adjust sets up the settings before the window is built.
inline korvane::TForm1* OpenBenchWindow(const std::string& path,
                                        const std::function<void(korvane::Globals&)>& adjust) {
    korvane::StartupOptions options;
    options.Arguments = {path};
    options.UseUserStore = false;
    options.WriteDescriptionAtExit = false;
    korvane::Globals::SetStartupOptions(options);
    adjust(korvane::Globals::Instance());
    auto* window = new korvane::TForm1;
    window->resize(1200, 800);
    window->show();
    QApplication::processEvents();
    return window;
}

/*
 * Keeps a pointer to the installed UserInterface and falls back to a file-local console
 * implementation that prints messages to stderr and answers every question without waiting for
 * input.
 */
#include "platform/userinterface.h"

#include <cstdio>

namespace korvane {

namespace {
ConsoleUserInterface g_console;
UserInterface* g_current = &g_console;
}  // namespace

MessageResult ConsoleUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                                MessageIcon /*icon*/, MessageButtons buttons) {
    if (caption.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    // The answer is Cancel wherever the buttons offer it, otherwise No, and Ok only for a lone Ok
    // button.
    switch (buttons) {
        case MessageButtons::Ok:
            return MessageResult::Ok;
        case MessageButtons::OkCancel:
            return MessageResult::Cancel;
        case MessageButtons::OkNo:
        case MessageButtons::YesNo:
            return MessageResult::No;
        case MessageButtons::YesNoCancel:
            return MessageResult::Cancel;
    }
    return MessageResult::Cancel;
}

UserInterface& Ui() {
    return *g_current;
}

void SetUserInterface(UserInterface* ui) {
    // Null restores the console fallback, so the current pointer is never set to null.
    g_current = ui != nullptr ? ui : &g_console;
}

}  // namespace korvane

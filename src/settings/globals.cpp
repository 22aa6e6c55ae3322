#include "settings/globals.h"

#include <cstdio>
#include <filesystem>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/dspboard.h"
#include "settings/opencheck.h"
#include "settings/pathtext.h"
#include "settings/registryio.h"
#include "sigmf/sigmfrecording.h"

namespace korvane {

namespace {

std::unique_ptr<Globals> g_instance;
StartupOptions g_startupOptions;

}  // namespace

Globals& Globals::Instance() {
    if (!g_instance) {
        g_instance.reset(new Globals(g_startupOptions));
    }
    return *g_instance;
}

void Globals::Release() {
    g_instance.reset();
}

bool Globals::Exists() {
    return g_instance != nullptr;
}

void Globals::SetStartupOptions(StartupOptions options) {
    g_startupOptions = std::move(options);
}

Globals::Globals(StartupOptions options)
    : m_options(std::move(options)), m_dsp(std::make_unique<DspBoard>()) {
    if (m_options.UseUserStore) {
        ResetUserStoreIfAsked();
        ReadUserStore();
    } else {
        SaveUserStore = false;
    }
    std::string openName = TakeCommandLine();
    if (!HasFolderPart(BddFileName)) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (!error) {
            BddFileName = (folder / BddFileName).string();
        }
    }
    openName = openName.empty() ? BddFileName : ChangeFileExt(BddFileName, openName);
    if (!m_options.OpenAtStart) {
        Caption = CaptionFor(BddFileName);
        return;
    }
    ReadDescriptionFile();
    try {
        OpenSource(openName, Source);
    } catch (const CordaleException& refused) {
        // The data file is gone or refused: start with the data set closed; the main window
        // says why and asks for a source. Where nothing was asked for (a first start, or a
        // remembered recording gone with its description) it only asks.
        if (!m_options.Arguments.empty() || FileExists(BddFileName) ||
            dynamic_cast<const DescriptionRefused*>(&refused) != nullptr) {
            StartupOpenError = OpenFailureText(refused);
        }
    }
}

Globals::~Globals() {
    // Each store is saved on its own: a description that cannot be written must not cost
    // the person their preferences, and the reverse.
    if (m_options.WriteDescriptionAtExit) {
        try {
            // Only what the person changed is written; viewing leaves the file alone.
            // Nobody is left to ask after this; what could not be kept is at least said.
            if (!SaveChangedDescription()) {
                std::fprintf(stderr, "korvane: %s\n", m_descriptionSaveError.c_str());
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "korvane: cannot save %s: %s\n", BddFileName.c_str(),
                         error.what());
        }
    }
    try {
        WriteUserStore();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvane: cannot save the settings: %s\n", error.what());
    }
    m_dataSet.reset();
    Comments.clear();
    History.clear();
    m_dsp.reset();
}

// The one path argument may name the data file or its description; either way the
// description is the ".bdd" beside it. Its case is kept: on this system it decides which
// file is opened.
std::string Globals::TakeCommandLine() {
    const std::vector<std::string>& arguments = m_options.Arguments;
    if (arguments.empty()) {
        return {};
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "korvane: takes one file; ignoring everything after %s\n",
                     arguments.front().c_str());
    }
    std::string_view argument = TrimBlanks(arguments.front());
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
        argument = argument.substr(1, argument.size() - 2);
    }
    if (argument.empty()) {
        return {};
    }
    BddFileName = ChangeFileExt(argument, ".bdd");
    if (IsSigmfName(argument)) {
        return std::string(argument.substr(argument.rfind('.')));
    }
    return {};
}

void Globals::ResetUserStoreIfAsked() {
    UserInterface& ui = Ui();
    if (!ui.IsShiftHeld()) {
        return;
    }
    if (ui.ShowMessage("Reset Korvane registry settings?", kApplication, MessageIcon::Question,
                       MessageButtons::OkCancel) == MessageResult::Ok) {
        UserRegistryIo store(kApplication);
        store.DeleteKeyTree("Ini File");
        store.DeleteKeyTree("Positions");
    }
}

}  // namespace korvane

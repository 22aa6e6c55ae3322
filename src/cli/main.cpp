// korvane-cli: the headless tool over the core. Each group of commands registers itself
// here; a command's action sets the exit code.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>

#include "cli/analysiscommands.h"
#include "cli/clicommon.h"
#include "cli/conversioncommands.h"
#include "cli/datacommands.h"
#include "cli/mergecommand.h"
#include "cli/overviewcommands.h"
#include "cli/remoteclicommands.h"
#include "cli/searchcommands.h"
#include "cli/sigmfcommands.h"
#include "cli/spectrogramcommands.h"
#include "settings/globals.h"

// Parses the command line once; the chosen command's action runs inside parse and stores its exit
// code in context.
int main(int argc, char* argv[]) {
    using namespace korvane::cli;

    CLI::App app("Korvane: decode and inspect described binary sample recordings", "korvane-cli");
    // Exactly one subcommand must be given.
    app.require_subcommand(1);
    app.set_version_flag("--version", KORVANE_VERSION);
    CliContext context;
    StartCliSettings();

    AddDataCommands(app, context);
    AddConversionCommands(app, context);
    AddRemoteCommands(app, context);
    AddAnalysisCommands(app, context);
    AddMergeCommand(app, context);
    AddSigmfCommands(app, context);
    AddSearchCommands(app, context);
    AddOverviewCommands(app, context);
    AddSpectrogramCommands(app, context);

    // An unknown first word gets a plain "unknown command" usage error, caught through
    // get_subcommand's exception before parsing; words starting with '-' (such as --version) are
    // left to the parser.
    if (argc > 1 && argv[1][0] != '-') {
        try {
            app.get_subcommand(argv[1]);
        } catch (const CLI::OptionNotFound&) {
            return UsageError(app, std::string("unknown command '") + argv[1] + "'");
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Help and version requests arrive as Success; app.exit prints them and returns their
        // code.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const auto selected = app.get_subcommands();
        // The usage printed is that of the last subcommand selected, or the whole tool's when none
        // was.
        const CLI::App& command = selected.empty() ? app : *selected.back();
        return UsageError(command, e.what());
    } catch (const std::bad_alloc&) {
        // A description can ask for more than the machine holds (billions of channels).
        return DataError("not enough memory for this data set");
    } catch (const std::exception& e) {
        return DataError(e.what());
    }
    // Globals are released only after a parse that did not throw; the error returns above skip
    // this step.
    korvane::Globals::Release();
    return context.exitCode;
}

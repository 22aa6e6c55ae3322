/*
 * Adds sigmf-export, which opens a recording and has ExportSigmf write BASE.sigmf-meta beside a
 * copy of or link to its data as BASE.sigmf-data. It then prints the two paths as JSON. When the
 * opened file is itself a SigMF recording, its metadata is read first and handed to the export in
 * the request.
 */
#include "cli/sigmfcommands.h"

#include <CLI/CLI.hpp>

#include <nlohmann/json.hpp>
#include <optional>

#include "cli/clicommon.h"
#include "settings/globals.h"
#include "settings/owndescription.h"
#include "settings/pathtext.h"
#include "sigmf/sigmfexport.h"
#include "sigmf/sigmfrecording.h"

namespace korvane::cli {

namespace {

struct ExportOptions {
    std::string path;
    std::optional<int> source;
    std::string base;
    bool force = false;
    bool link = false;
};

int RunExport(const ExportOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    SigmfExportRequest request;
    // Without --out, the base is the opened data path passed through RemoveFileExt.
    request.base = options.base.empty() ? RemoveFileExt(opened.dataPath) : options.base;
    request.force = options.force;
    request.link = options.link;
    request.comments = Globals::Instance().Comments;
    if (OwnLayoutKindOf(opened.dataPath) == OwnLayoutKind::Sigmf) {
        // Rewritten on top of the metadata it came from: its extension keys, unknown
        // members and annotations go with it.
        std::string error;
        // A failure to read the existing metadata stops the command before ExportSigmf is called.
        if (!ReadSigmfRecordingMetadata(opened.dataPath, request.sourceMetadata, error)) {
            return DataError(error);
        }
    }
    std::string error;
    if (!ExportSigmf(*opened.dataSet, opened.source, request, error)) {
        return DataError("cannot export " + opened.dataPath + " as SigMF: " + error);
    }
    // The printed paths are built from the base with the same suffixes the command's help names.
    nlohmann::ordered_json written;
    written["metadata"] = request.base + ".sigmf-meta";
    written["data"] = request.base + ".sigmf-data";
    // Indented by two, with replace so that a path that is not valid UTF-8 cannot make dump throw.
    return WriteOutput(written.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void AddSigmfCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "sigmf-export",
        "Write BASE.sigmf-meta for the recording, beside a copy of its data (or, with "
        "--link, a link to it) as BASE.sigmf-data");
    AddSourceOptions(*command, options->path, options->source);
    command->add_option("--out", options->base,
                        "BASE of the files written (default: the data file without its "
                        "extension)");
    command->add_flag("--force", options->force, "Replace BASE.sigmf-meta and BASE.sigmf-data");
    command->add_flag("--link", options->link,
                      "Link BASE.sigmf-data to the data file (hard, else symbolic) instead of "
                      "copying it");
    SetAction(*command, context, [options] { return RunExport(*options); });
}

}  // namespace korvane::cli

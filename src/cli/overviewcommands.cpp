/*
 * Implements the overview command, which shows, builds or drops the cached per-block minima and
 * maxima of one recording. It opens PATH as a data set, makes a frame reader and fills an
 * OverviewRequest with the data path, source kind and an optional cache limit. --drop reports only
 * the cache path and whether it was removed. Otherwise the pyramid is built or merely opened, and
 * its size, frame and level figures are printed as JSON.
 */
#include "cli/overviewcommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/clicommon.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "overview/overviewcache.h"
#include "platform/cachefiles.h"

namespace korvane::cli {

namespace {

struct OverviewOptions {
    std::string path;
    std::optional<int> source;
    bool build = false;
    bool drop = false;
    // Held in megabytes as given; converted to bytes only when set, otherwise the request keeps
    // its own default.
    std::optional<std::int64_t> cacheLimitMegabytes;
};

int RunOverview(const CLI::App& command, const OverviewOptions& options) {
    // The conflict is checked before anything is opened, so it is a usage error even for a missing
    // file.
    if (options.build && options.drop) {
        return UsageError(command, "--build and --drop exclude each other");
    }
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    OverviewRequest request;
    request.dataPath = data.GetFileName();
    request.sourceKind = opened.source;
    if (options.cacheLimitMegabytes) {
        // Past a petabyte is no limit at all, and stays clear of overflow.
        request.cacheLimitBytes = std::min<std::int64_t>(*options.cacheLimitMegabytes, 1LL << 30)
                                  << 20;
    }
    nlohmann::ordered_json info;
    info["file"] = CanonicalPath(request.dataPath);
    info["cache"] = OverviewCachePath(*reader, request);
    // Dropping opens no pyramid; the output holds file, cache and dropped only.
    if (options.drop) {
        info["dropped"] = DropOverview(*reader, request);
        return WriteOutput(info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    std::shared_ptr<const OverviewPyramid> pyramid;
    if (options.build) {
        const OverviewResult built = BuildOverview(*reader, request);
        if (built.status != JobStatus::Complete) {
            return DataError("cannot build the overview of " + options.path + ": " + built.error);
        }
        pyramid = built.pyramid;
        info["frames_read"] = built.framesRead;
        info["extended"] = built.extended;
    } else {
        // Without --build the cache is only opened, and a null pyramid makes "current" false
        // below.
        pyramid = OpenOverview(*reader, request);
    }
    info["current"] = pyramid != nullptr;
    std::int64_t dataBytes = 0;
    std::int64_t modified = 0;
    // data_bytes is written only when the file's identity can be read; the modification time is
    // not used here.
    if (FileIdentity(request.dataPath, dataBytes, modified)) {
        info["data_bytes"] = dataBytes;
    }
    if (pyramid != nullptr) {
        const OverviewHeader& header = pyramid->Header();
        info["cache_bytes"] = pyramid->FileBytes();
        // The fraction is written only for a non-empty data file, which avoids division by zero; a
        // 1 MB cache of 100 MB of data gives 0.01.
        if (dataBytes > 0) {
            info["fraction"] =
                static_cast<double>(pyramid->FileBytes()) / static_cast<double>(dataBytes);
        }
        info["frames"] = header.frames;
        info["block_frames"] = header.blockFrames;
        info["levels"] = pyramid->Levels();
    }
    return WriteOutput(info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void AddOverviewCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<OverviewOptions>();
    CLI::App* command = app.add_subcommand(
        "overview",
        "Show, build or drop the cached overview of a recording (per-block minima and maxima "
        "kept under $XDG_CACHE_HOME/korvane, which makes viewing all of a large recording fast)");
    AddSourceOptions(*command, options->path, options->source);
    command->add_flag("--build", options->build,
                      "Build the overview now (extends one whose recording grew)");
    command->add_flag("--drop", options->drop, "Remove the recording's overview");
    command
        ->add_option("--cache-limit", options->cacheLimitMegabytes,
                     "Megabytes all overviews may take together after a build (default 4096)")
        ->check(NotNegative());
    // The action captures the options shared_ptr and the command pointer so that it can print
    // usage errors after the parse.
    SetAction(*command, context, [options, command] { return RunOverview(*command, *options); });
}

}  // namespace korvane::cli

/*
 * Registers find-break and find-duplicate, which share one runner and differ only in the
 * ContinuityTest passed. RunSearch opens the source and picks the channel. It builds a request
 * from the options, taking the global Break when no threshold is given, and runs
 * FindNextContinuityBreak from the --from sample. Found, index, channel and threshold are printed
 * as one JSON object, with kExitOk on a hit and kExitNotFound when the data ends without one.
 */
#include "cli/searchcommands.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/continuitysearch.h"
#include "cli/clicommon.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"

namespace korvane::cli {

namespace {

struct SearchOptions {
    std::string path;
    std::optional<int> source;
    std::optional<int> channel;
    std::optional<double> threshold;
    std::int64_t from = 0;
};

int RunSearch(const CLI::App& command, const SearchOptions& options, ContinuityTest test) {
    // NaN and infinite thresholds are refused before the source is opened.
    if (options.threshold && !std::isfinite(*options.threshold)) {
        return UsageError(command, "the threshold must be a finite number");
    }
    OpenedSource opened;
    // Non-zero codes from the helpers are returned unchanged.
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    int channel = 0;
    if (const int code = SelectChannel(command, data, options.channel, channel); code != kExitOk) {
        return code;
    }
    ContinuitySearchRequest request;
    request.test = test;
    request.channel = channel;
    // The description's "Break" is the threshold the viewer's panel would use.
    request.threshold = options.threshold.value_or(Globals::Instance().Break);
    request.start = options.from;
    const ContinuitySearchResult result = FindNextContinuityBreak(*data.MakeFrameReader(), request);
    if (result.status == JobStatus::Failed) {
        return DataError("cannot read " + options.path);
    }
    nlohmann::ordered_json out;
    out["found"] = result.found;
    out["index"] = result.index;
    out["channel"] = channel;
    // The magnitude is printed, so --threshold -2.5 prints 2.5, while the request keeps the sign
    // as given.
    out["threshold"] = std::fabs(request.threshold);
    // A failed write takes precedence over the not-found exit code.
    const int written = WriteOutput(out.dump());
    if (written != kExitOk) {
        return written;
    }
    return result.found ? kExitOk : kExitNotFound;
}

void AddSearchCommand(CLI::App& app, CliContext& context, const char* name, const char* description,
                      ContinuityTest test) {
    // Each command gets its own options, shared with its action lambda.
    auto options = std::make_shared<SearchOptions>();
    CLI::App* command = app.add_subcommand(name, description);
    AddSourceOptions(*command, options->path, options->source);
    command->add_option("--threshold", options->threshold,
                        "Threshold; its magnitude is used (default: the description's Break)");
    command
        ->add_option("--channel", options->channel,
                     "Channel, from 0 (default: the description's analysed channel)")
        ->check(NotNegative());
    command
        ->add_option("--from", options->from,
                     "Sample compared first with its successor (default 0)")
        ->check(NotNegative());
    SetAction(*command, context,
              [options, command, test] { return RunSearch(*command, *options, test); });
}

}  // namespace

void AddSearchCommands(CLI::App& app, CliContext& context) {
    AddSearchCommand(app, context, "find-break",
                     "Find the next jump between neighbouring samples of at least the threshold; "
                     "exit 0 when found, 3 at the end of the data",
                     ContinuityTest::Discontinuity);
    AddSearchCommand(app, context, "find-duplicate",
                     "Find the next pair of equal neighbouring samples below the threshold in "
                     "magnitude; exit 0 when found, 3 at the end of the data",
                     ContinuityTest::Duplicate);
}

}  // namespace korvane::cli

/*
 * Implements merge: it reads each named part, a file or "-" for standard input, and feeds its
 * lines to one PartialMerger. All parts share a single byte budget of kMaxPartialInputBytes.
 * Merging happens only after every part was added, and the merged JSON is printed on stdout. Any
 * read or merge failure stops at once with a data error.
 */
#include "cli/mergecommand.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/analysisrun.h"
#include "cli/clicommon.h"
#include "cli/partialresult.h"
#include "platform/atomicfile.h"

namespace korvane::cli {

namespace {

// Standard input up to maxBytes; false when it holds more or cannot be read.
bool ReadStandardInput(std::string& contents, std::int64_t maxBytes) {
    contents.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        contents.append(buffer, got);
        // The size is checked after each append, so input of exactly maxBytes succeeds; EFBIG lets
        // the caller tell "too large" apart from a read failure.
        if (static_cast<std::int64_t>(contents.size()) > maxBytes) {
            errno = EFBIG;
            return false;
        }
    }
    return !std::ferror(stdin);
}

int RunMerge(const std::vector<std::string>& paths) {
    PartialMerger merger;
    // left is the budget remaining for all later parts: each read may take only what earlier parts
    // left unused.
    std::int64_t left = kMaxPartialInputBytes;
    std::string tooLarge = "the partial results are larger than " +
                           std::to_string(kMaxPartialInputBytes >> 20) + " MiB together";
    for (const std::string& path : paths) {
        std::string contents;
        const bool fromInput = path == "-";
        if (!(fromInput ? ReadStandardInput(contents, left)
                        : ReadWholeFile(path, contents, left))) {
            // errno is saved before the message strings are built, because building them may
            // change it.
            const int error = errno;
            return DataError(error == EFBIG ? tooLarge
                                            : "cannot read " + path + ": " + std::strerror(error));
        }
        left -= static_cast<std::int64_t>(contents.size());
        std::string reason;
        // Parts from standard input are named "standard input" in the merger's reasons.
        if (!merger.AddLines(fromInput ? "standard input" : path, contents, reason)) {
            return DataError("cannot merge: " + reason);
        }
    }
    std::string reason;
    const std::optional<nlohmann::ordered_json> merged = merger.Merge(reason);
    if (!merged) {
        return DataError("cannot merge: " + reason);
    }
    // Json serialises the merged result, and WriteOutput turns a failed write into exit 1.
    return WriteOutput(Json(*merged));
}

}  // namespace

void AddMergeCommand(CLI::App& app, CliContext& context) {
    auto paths = std::make_shared<std::vector<std::string>>();
    CLI::App* command = app.add_subcommand(
        "merge",
        "Merge the partial results (--partial) of ranges that together make one stretch of a "
        "recording, in any order, into what one run over it prints");
    // At least one PART is required; parts may come in any order.
    command
        ->add_option("PART", *paths,
                     "Files of partial results, one per line; - reads standard input")
        ->required();
    SetAction(*command, context, [paths] { return RunMerge(*paths); });
}

}  // namespace korvane::cli

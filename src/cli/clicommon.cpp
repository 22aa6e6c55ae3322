/*
 * Pieces every korvane-cli command shares: binding a command's action so that its result becomes
 * the process exit code, reporting usage and data errors on stderr, writing output lines to
 * stdout, option validators, and opening a recording through the Globals settings into an
 * OpenedSource. OpenDataSource reports a refusal on stderr, or hands it back when the caller
 * passes a refusal string. The sample helpers read the dataSet that a successful open stored.
 */
#include "cli/clicommon.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "settings/globals.h"
#include "settings/opencheck.h"
#include "settings/pathtext.h"

namespace korvane::cli {

void SetAction(CLI::App& command, CliContext& context, std::function<int()> action) {
    // context is captured by reference, so it must outlive parsing. Its exitCode is set only when
    // CLI11 runs this command's callback.
    command.callback([&context, action = std::move(action)] { context.exitCode = action(); });
}

int UsageError(const CLI::App& command, const std::string& message) {
    std::fprintf(stderr, "korvane-cli: %s\n%s", message.c_str(), command.help().c_str());
    return kExitUsage;
}

int DataError(const std::string& message) {
    std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
    return kExitDataError;
}

int WriteOutput(const std::string& text) {
    // The text is followed by a newline. Success needs the full write, the newline, a flush and no
    // error flag, so a closed pipe or full disk becomes a data error instead of silently truncated
    // output.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                         std::fputc('\n', stdout) != EOF;
    return written && std::fflush(stdout) == 0 && !std::ferror(stdout)
               ? kExitOk
               : DataError("cannot write the output");
}

const CLI::Validator& NotNegative() {
    static const CLI::Validator validator(
        [](std::string& text) {
            // Only the first character is examined: "-3" is refused, and anything else passes this
            // check.
            return !text.empty() && text[0] == '-' ? std::string("must not be negative")
                                                   : std::string();
        },
        "NOT NEGATIVE");
    return validator;
}

void AddSourceOptions(CLI::App& command, std::string& path, std::optional<int>& source) {
    command.add_option("PATH", path, "Data file, or its .bdd description")->required();
    AddSourceKindOption(command, source);
}

void AddSourceKindOption(CLI::App& command, std::optional<int>& source) {
    command
        .add_option("--source", source,
                    "Source kind: 0 disk file, 1 mapped file, 2 packet file, 3 Tess file, "
                    "4 Vita file (default: the description's, else 0)")
        ->check(CLI::Range(0, kSourceKinds - 1));
}

void StartCliSettings() {
    // Command-line runs use no user store, write no description at exit and open nothing at start.
    StartupOptions options;
    options.UseUserStore = false;
    options.WriteDescriptionAtExit = false;
    options.OpenAtStart = false;
    Globals::SetStartupOptions(std::move(options));
}

int OpenDataSource(const std::string& path, std::optional<int> source, OpenedSource& opened,
                   std::string* refusal) {
    // Every refusal below goes to refusal when the caller takes it, else to stderr.
    const auto DataError = [refusal](const std::string& message) {
        if (refusal == nullptr) {
            return cli::DataError(message);
        }
        *refusal = message;
        return kExitDataError;
    };
    Globals& settings = Globals::Instance();
    const std::string description = ChangeFileExt(path, ".bdd");
    // An explicit --source wins over the kind the description names.
    const int kind = source ? *source : Globals::DescriptionSourceKind(path);
    if (kind < 0 || kind >= kSourceKinds) {
        return DataError("unknown source kind " + std::to_string(kind) + " in " + description);
    }
    // The viewer would fall back to the description's own kind; here the kind asked for
    // is the kind shown, or nothing.
    if (!settings.CreateDataSet(kind)) {
        return DataError("source kind " + std::to_string(kind) + " is not supported yet");
    }

    try {
        // Refusals from opening arrive as CordaleException, and OpenFailureText turns them into
        // the message.
        settings.OpenSource(path, kind);
    } catch (const CordaleException& refused) {
        return DataError(OpenFailureText(refused));
    }
    DataSet* dataSet = settings.GetDataSet();
    // The null check is repeated after opening, with the same text as a failed creation.
    if (dataSet == nullptr) {
        return DataError("source kind " + std::to_string(kind) + " is not supported yet");
    }
    if (!dataSet->GetEnabled()) {
        return DataError("Can't open data source! " + dataSet->GetFileName());
    }
    // opened is filled only here, on success; after any refusal it stays as the caller passed it.
    opened.dataSet = dataSet;
    // A recording described from its own header or metadata is read as a disk file.
    opened.source = settings.Source;
    opened.dataPath = dataSet->GetFileName();
    opened.descriptionPath = settings.BddFileName;
    return kExitOk;
}

std::optional<std::string> ChannelOutOfRange(const DataSet& data, int channel) {
    // No message is returned when the channel is below the data's channel count. Otherwise the
    // message names the count.
    if (channel < data.GetChannels()) {
        return std::nullopt;
    }
    return "channel " + std::to_string(channel) + " is out of range: the data has " +
           std::to_string(data.GetChannels()) + " channel(s)";
}

int SelectChannel(const CLI::App& command, const DataSet& data, std::optional<int> asked,
                  int& channel) {
    // Without a channel option, the data set's current channel is used.
    channel = asked.value_or(data.GetChannel());
    if (const std::optional<std::string> message = ChannelOutOfRange(data, channel)) {
        return UsageError(command, *message);
    }
    return kExitOk;
}

std::optional<std::string> MissingSamples(const OpenedSource& opened) {
    if (opened.dataSet->SampleCount() > 0) {
        return std::nullopt;
    }
    return opened.dataPath + " holds no samples" +
           (opened.dataSet->GetChannels() > 1
                ? " in channel " + std::to_string(opened.dataSet->GetChannel())
                : std::string());
}

int RequireSamples(const OpenedSource& opened) {
    const std::optional<std::string> message = MissingSamples(opened);
    return message ? DataError(*message) : kExitOk;
}

void IndexAsFarAsReadingGoes(DataSet& data, int channel) {
    data.SetChannel(channel);
    // Reading the last known element may let the data set index further. For example, 1000
    // samples, read element 999, and the count grows to 1500, so element 1499 is read next. The
    // loop stops once a read adds nothing, or at once when there are no samples.
    for (std::int64_t count = data.SampleCount(); count > 0;) {
        data.GetElement(count - 1);
        const std::int64_t grown = data.SampleCount();
        if (grown <= count) {
            break;
        }
        count = grown;
    }
}

}  // namespace korvane::cli

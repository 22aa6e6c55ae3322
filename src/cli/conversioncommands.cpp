/*
 * Registers the three conversion subcommands. Each has its own ConversionOptions in a shared_ptr:
 * the parser binds options into it, and the action reads it after parsing. to-text and interleave
 * open PATH as a data set, read every channel as far as reading goes, make a frame reader and pass
 * a request to the conversion routine. from-text opens --like only to learn a sample format, then
 * converts TEXTFILE. Every run ends in Report, which turns the ConversionResult into an exit code
 * and one JSON line on stdout.
 */
#include "cli/conversioncommands.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cli/clicommon.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/fileconversion.h"
#include "settings/globals.h"

namespace korvane::cli {

namespace {

// The output exists and --force was not given.
constexpr int kExitOutputExists = 4;

// path holds PATH for to-text and interleave but TEXTFILE for from-text; like is bound only by
// from-text, and format only by to-text.
struct ConversionOptions {
    std::string path;
    std::optional<int> source;
    std::string out;
    std::optional<std::string> format;
    std::string like;
    bool force = false;
};

// Reads every channel as far as reading goes, so that a packet source converts all it
// holds, as a dump does.
void IndexEveryChannel(DataSet& data) {
    // IndexAsFarAsReadingGoes leaves each visited channel current, so the channel current on entry
    // is saved here and restored after the loop.
    const std::int32_t current = data.GetChannel();
    for (std::int32_t c = 0; c < data.GetChannels(); ++c) {
        IndexAsFarAsReadingGoes(data, c);
    }
    data.SetChannel(current);
}

// Prints what was written as one JSON line, or says why nothing was.
int Report(const char* command, const ConversionResult& result) {
    // An existing output is checked before the status so that it gets its own exit code 4 rather
    // than 1, with the --force hint appended to result.error.
    if (result.outputExisted) {
        DataError(result.error + "; give --force to replace it");
        return kExitOutputExists;
    }
    if (result.status != JobStatus::Complete) {
        return DataError(result.error);
    }
    // ordered_json keeps keys in the order they are set, so the printed line reads command,
    // output, then the optional keys in the order below.
    nlohmann::ordered_json line;
    line["command"] = command;
    line["output"] = result.output;
    if (!result.description.empty()) {
        line["description"] = result.description;
    }
    // The keys depend on the command: from-text reports no frames and to-text no type. For
    // example, a to-text run with no samples left out prints only command, output, frames and
    // values.
    if (std::string(command) != "from-text") {
        line["frames"] = result.frames;
    }
    line["values"] = result.values;
    if (std::string(command) != "to-text") {
        line["type"] = static_cast<int>(result.type);
    }
    // samples_left_out appears only when positive, so a conversion that wrote everything omits it.
    if (result.samplesLeftOut > 0) {
        line["samples_left_out"] = result.samplesLeftOut;
    }
    // An indent of -1 prints the object on one line; replace substitutes invalid UTF-8 in paths
    // instead of throwing.
    return WriteOutput(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

int RunToText(const CLI::App& command, const ConversionOptions& options) {
    OpenedSource opened;
    // OpenDataSource has already printed its reason, so its exit code is passed straight back.
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    // --format, else the "Binary To Text Format" the settings hold.
    const std::string formatText = options.format.value_or(Globals::Instance().BinaryToTextFormat);
    std::string why;
    const std::optional<UserFormat> format = UserFormat::Parse(formatText, kFloatingFormats, &why);
    if (!format) {
        const std::string message = "the format \"" + formatText + "\" is refused: " + why;
        // A bad --format came from the command line and gets a usage error (exit 2) with usage; a
        // bad stored setting is a data error (exit 1).
        return options.format ? UsageError(command, message) : DataError(message);
    }
    // Indexing happens before the reader is made, so that a packet source converts all it holds.
    IndexEveryChannel(*opened.dataSet);
    const std::unique_ptr<FrameReader> reader = opened.dataSet->MakeFrameReader();
    // The default name derives from the data file OpenDataSource chose, which may be PATH with
    // ".bin" or ".wav" added.
    BinaryToTextRequest request{options.out.empty() ? TextOutputName(opened.dataPath) : options.out,
                                opened.dataPath, *format, options.force};
    return Report("to-text", BinaryToText(*reader, request, {}, {}));
}

int RunInterleave(const ConversionOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    IndexEveryChannel(*opened.dataSet);
    const std::unique_ptr<FrameReader> reader = opened.dataSet->MakeFrameReader();
    InterleaveRequest request;
    request.output = options.out.empty() ? InterleavedOutputName(opened.dataPath) : options.out;
    request.source = opened.dataPath;
    // The request carries both the output's own description name and the input's description path.
    request.description = DescriptionNameOf(request.output);
    request.sourceDescription = opened.descriptionPath;
    request.sampleRate = opened.dataSet->GetSampleRate();
    request.overwrite = options.force;
    return Report("interleave", Interleave(*reader, request, {}, {}));
}

int RunFromText(const ConversionOptions& options) {
    OpenedSource opened;
    // Only --like is opened as a data set, and --source applies to it; the text file is handed to
    // TextToBinary by path.
    if (const int code = OpenDataSource(options.like, options.source, opened); code != kExitOk) {
        return code;
    }
    const DataSet& data = *opened.dataSet;
    TextToBinaryRequest request{
        options.path,       options.out.empty() ? BinaryOutputName(options.path) : options.out,
        data.GetType(),     data.GetBits(),
        data.GetPolarity(), data.GetBigEndian(),
        options.force};
    return Report("from-text", TextToBinary(request, {}, {}));
}

// --out and --force are shared by all three commands; the positional and --source options differ
// per command and are added separately.
void AddCommonOptions(CLI::App& command, ConversionOptions& options) {
    command.add_option("--out", options.out, "Output file (default: beside the input)");
    command.add_flag("--force", options.force, "Replace the output file when it exists");
}

}  // namespace

// Each action lambda captures its options shared_ptr by value, so the bound state outlives the
// parse as SetAction requires; the captured command pointers belong to app.
void AddConversionCommands(CLI::App& app, CliContext& context) {
    auto toText = std::make_shared<ConversionOptions>();
    CLI::App* toTextCommand = app.add_subcommand(
        "to-text",
        "Write every frame as one line of numbers: each channel's value (I Q for complex)");
    AddSourceOptions(*toTextCommand, toText->path, toText->source);
    AddCommonOptions(*toTextCommand, *toText);
    toTextCommand->add_option("--format", toText->format,
                              "C format of each number, one of e E f F g G (default: the "
                              "\"Binary To Text Format\" setting, \"% 11.6f \")");
    SetAction(*toTextCommand, context,
              [toText, toTextCommand] { return RunToText(*toTextCommand, *toText); });

    auto interleave = std::make_shared<ConversionOptions>();
    CLI::App* interleaveCommand = app.add_subcommand(
        "interleave",
        "Write every channel as one plain interleaved stream (x.bin gives x_.bin) "
        "with its description (x_.bdd)");
    AddSourceOptions(*interleaveCommand, interleave->path, interleave->source);
    AddCommonOptions(*interleaveCommand, *interleave);
    SetAction(*interleaveCommand, context, [interleave] { return RunInterleave(*interleave); });

    auto fromText = std::make_shared<ConversionOptions>();
    CLI::App* fromTextCommand = app.add_subcommand(
        "from-text", "Write the numbers of a text file as samples in the format of a description");
    fromTextCommand->add_option("TEXTFILE", fromText->path, "Text file of numbers")->required();
    fromTextCommand
        ->add_option("--like", fromText->like,
                     "Data file or .bdd whose format, bits, polarity and byte order to write")
        ->required();
    // from-text cannot use AddSourceOptions because its positional argument is a text file, so it
    // declares --source itself, limited to 0..kSourceKinds-1.
    fromTextCommand
        ->add_option("--source", fromText->source,
                     "Source kind of --like (default: its description's)")
        ->check(CLI::Range(0, kSourceKinds - 1));
    AddCommonOptions(*fromTextCommand, *fromText);
    SetAction(*fromTextCommand, context, [fromText] { return RunFromText(*fromText); });
}

}  // namespace korvane::cli

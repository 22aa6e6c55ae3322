/*
 * Registers the info and dump subcommands over one data set; their options live in shared_ptrs
 * read by the actions after parsing. Both open PATH through OpenDataSource. info queries the
 * opened set's layout, adds the SigMF annotations held by Globals and prints indented JSON. dump
 * checks the channel and indexes it as far as reading goes. It then makes a frame reader and
 * streams that channel's decoded values to stdout block by block, one frame per line.
 */
#include "cli/datacommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "cli/clicommon.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"

namespace korvane::cli {

namespace {

struct InfoOptions {
    std::string path;
    std::optional<int> source;
};

// Negative channel, offset and count are rejected at parse time; an absent count means to the end
// of the channel; raw skips Offset and Scale Factor.
struct DumpOptions {
    std::string path;
    std::optional<int> source;
    int channel = 0;
    std::int64_t offset = 0;
    std::optional<std::int64_t> count;
    bool raw = false;
};

int RunInfo(const InfoOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    nlohmann::ordered_json info;
    // The source kind actually used: --source when given, else the description's.
    info["source"] = opened.source;
    info["file"] = data.GetFileName();
    info["channels"] = data.GetChannels();
    info["devices"] = data.GetDevices();
    info["bits"] = data.GetBits();
    info["type"] = static_cast<int>(data.GetType());
    info["polarity"] = static_cast<int>(data.GetPolarity());
    info["big_endian"] = data.GetBigEndian();
    info["complex"] = data.GetComplex();
    info["header"] = data.GetHeader();
    info["trailer"] = data.GetTrailer();
    info["event_header"] = data.GetEventHeader();
    info["event_trailer"] = data.GetEventTrailer();
    // The sample rate is cast so that it is written as a JSON number whatever type GetSampleRate
    // returns.
    info["sample_rate"] = static_cast<double>(data.GetSampleRate());
    info["element_bytes"] = data.GetElementBytes();
    info["event_size"] = data.GetEventSize();
    info["samples"] = data.SampleCount();
    // What a SigMF recording's annotations mark; other recordings have none.
    nlohmann::ordered_json annotations = nlohmann::ordered_json::array();
    for (const SigmfAnnotation& note : Globals::Instance().RecordingNotes) {
        nlohmann::ordered_json entry;
        entry["sample_start"] = note.sampleStart;
        // sample_count is written only for annotations that carry one.
        if (note.sampleCount) {
            entry["sample_count"] = *note.sampleCount;
        }
        entry["label"] = note.label;
        entry["comment"] = note.comment;
        annotations.push_back(std::move(entry));
    }
    info["annotations"] = std::move(annotations);
    // Paths need not be UTF-8 on Linux; replace what is not rather than fail.
    const std::string text = info.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
    // Both the flush and the stream error flag are checked, so a failed write (full disk, closed
    // pipe) exits with 1 instead of 0.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk
                                                            : DataError("cannot write the output");
}

// Appends value as "%.17g" would print it, so that every value reads back exactly.
void AppendNumber(std::string& line, double value) {
    // 40 characters hold the longest result, such as -1.2345678901234567e-308 at 24 characters.
    char buffer[40];
    // to_chars does not depend on the locale, unlike printf; with 17 significant digits, 0.1
    // prints as 0.10000000000000001.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    line.append(buffer, result.ptr);
}

int RunDump(const CLI::App& command, const DumpOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    // Only the upper bound needs checking here, since NotNegative has already refused a negative
    // channel.
    if (options.channel >= data.GetChannels()) {
        return UsageError(command, "channel " + std::to_string(options.channel) +
                                       " is out of range: the data has " +
                                       std::to_string(data.GetChannels()) + " channel(s)");
    }
    // Indexing happens before the reader is made, so ChannelFrames counts everything reading could
    // reach.
    IndexAsFarAsReadingGoes(data, options.channel);
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    const ReadColumn column{options.channel, options.raw};
    // Only what the channel's own stream holds: in a packet file a device may end before
    // another, and what lies past its end is no sample of it.
    const std::int64_t left =
        std::max<std::int64_t>(reader->ChannelFrames(options.channel) - options.offset, 0);
    const std::int64_t count = std::min(options.count.value_or(left), left);
    std::string text;
    bool written = true;
    const ReadResult read =
        reader->ReadFrames(options.offset, count, {&column, 1}, [&](const FrameBlock& block) {
            const std::span<const double> i = block.I(0);
            const std::span<const double> q = block.Q(0);
            // text is reused across blocks, so clearing it keeps its capacity.
            text.clear();
            for (std::size_t k = 0; k < i.size(); ++k) {
                AppendNumber(text, i[k]);
                if (!q.empty()) {
                    text += ' ';
                    AppendNumber(text, q[k]);
                }
                text += '\n';
            }
            // Returning false on a short write asks ReadFrames to stop; written records this so
            // the result is reported as a write error, not a read error.
            written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
            return written;
        });
    // Only a Failed status counts as a read error; any other status falls through to the write
    // check.
    if (read.status == JobStatus::Failed) {
        return DataError("cannot read " + options.path);
    }
    return written && std::fflush(stdout) == 0 ? kExitOk : DataError("cannot write the output");
}

}  // namespace

// Each action captures its options shared_ptr by value, so the bound state outlives the parse.
void AddDataCommands(CLI::App& app, CliContext& context) {
    auto info = std::make_shared<InfoOptions>();
    CLI::App* infoCommand =
        app.add_subcommand("info", "Print the data set's layout and sample count as JSON");
    AddSourceOptions(*infoCommand, info->path, info->source);
    SetAction(*infoCommand, context, [info] { return RunInfo(*info); });

    auto dump = std::make_shared<DumpOptions>();
    CLI::App* dumpCommand = app.add_subcommand(
        "dump", "Print the decoded samples of one channel, one per line (complex: I Q)");
    AddSourceOptions(*dumpCommand, dump->path, dump->source);
    dumpCommand->add_option("--channel", dump->channel, "Channel, from 0 (default 0)")
        ->check(NotNegative());
    dumpCommand->add_option("--offset", dump->offset, "First frame (default 0)")
        ->check(NotNegative());
    dumpCommand->add_option("--count", dump->count, "Number of samples (default: to the end)")
        ->check(NotNegative());
    dumpCommand->add_flag("--raw", dump->raw, "Values as stored, without Offset and Scale Factor");
    SetAction(*dumpCommand, context, [dump, dumpCommand] { return RunDump(*dumpCommand, *dump); });
}

}  // namespace korvane::cli

/*
 * Adds the stats, analyze and summary subcommands, which print as JSON the figures of the
 * statistics strip, the Frequency page and the Summary page. AddAnalysisCommands keeps each
 * subcommand's options in a shared_ptr that its action lambda captures, so CLI11's parsed values
 * outlive registration. Each action hands RunOverRecordings a function that StatsOf, AnalysisOf or
 * SummaryOf fills per opened recording: they pick channels, resolve the frame range against the
 * description's view span, window the frame reader and run the analysis. A failure returns a
 * Refused outcome carrying an exit code instead of JSON, and --partial swaps the figures for a
 * mergeable partial envelope marked withPath.
 */
#include "cli/analysiscommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "analysis/summaryanalysis.h"
#include "cli/analysisrun.h"
#include "cli/clicommon.h"
#include "cli/partialresult.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewmodel/analysissettings.h"

namespace korvane::cli {

namespace {

// Options of the stats command; an empty channel means the description's current channel, and
// partial selects the mergeable output.
struct StatsOptions {
    RecordingPaths recordings;
    std::optional<int> channel;
    RangeOptions range;
    bool partial = false;
};

// Options of analyze; each option left unset keeps the value FrequencyOptionsFromSettings read
// from the description. keepDc and intermodulation are 0 or 1, as their IsMember checks allow, and
// become booleans in AnalysisOf.
struct AnalyzeOptions {
    RecordingPaths recordings;
    std::optional<int> channel;
    RangeOptions range;
    std::optional<std::int64_t> points;
    std::optional<std::string> window;
    std::optional<double> alpha;
    std::optional<int> average;
    std::optional<int> harmonics;
    std::optional<int> binsPerHarmonic;
    std::optional<int> keepDc;
    std::optional<int> intermodulation;
};

// No channel option here: SummaryOf always takes every channel of the reader's layout.
struct SummaryCommandOptions {
    RecordingPaths recordings;
    RangeOptions range;
    bool partial = false;
};

// The window names as --window takes them, in the order of their stored numbers.
constexpr std::array<const char*, 6> kWindowNames = {"none",    "bartlett", "blackman",
                                                     "hamming", "hanning",  "kaiser"};

// The FFT lengths of the smallest and largest points index, as powers of two; kFftLength checks
// --points against them, and AnalysisOf inverts the same shift with bit_width.
constexpr std::int64_t kMinPoints = std::int64_t{1} << (kMinPointsIndex + kPointsIndexToOrder);
constexpr std::int64_t kMaxPoints = std::int64_t{1} << (kMaxPointsIndex + kPointsIndexToOrder);

// The cast to unsigned char keeps tolower defined for bytes above 127, where a plain char could be
// negative.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Where stats and summary read from when no range is given: the span the views show.
RangeDefaults ViewRange(const Globals& settings) {
    // Both fields come from the description's view settings, so a bare command reads the same
    // frames the viewer would show.
    RangeDefaults defaults;
    defaults.offset = settings.CurrentOffset;
    defaults.count = settings.DataSpan;
    return defaults;
}

// The channel asked for (else the description's current one) made current, with samples.
std::optional<RecordingOutcome> SelectChannelWithSamples(const OpenedSource& opened,
                                                         std::optional<int> asked, int& channel) {
    // channel is written before any check, so the caller sees the chosen number even when the
    // outcome is a refusal.
    DataSet& data = *opened.dataSet;
    channel = asked.value_or(data.GetChannel());
    // A channel past the layout is a usage error, unlike missing samples, which is a data error.
    if (const std::optional<std::string> message = ChannelOutOfRange(data, channel)) {
        return Refused(kExitUsage, *message);
    }
    // The channel's own length: packet streams need not be equally long.
    data.SetChannel(channel);
    // Checked after SetChannel so that the selected channel's own length is the one tested.
    if (const std::optional<std::string> message = MissingSamples(opened)) {
        return Refused(kExitDataError, *message);
    }
    // No outcome means the channel is set and holds samples; the callers go on only in that case.
    return std::nullopt;
}

// The partial result of a range: its envelope and each channel's statistics part.
nlohmann::ordered_json PartialStatistics(std::string_view kind, nlohmann::ordered_json recording,
                                         nlohmann::ordered_json settings, const FrameRange& range,
                                         const std::vector<std::int32_t>& channels,
                                         const SpanPartsResult& parts) {
    // channels and parts.channels are walked in parallel by index, so the parts must come in the
    // order and number of the channels requested.
    nlohmann::ordered_json out =
        PartialEnvelope(kind, std::move(recording), std::move(settings), range.first, range.frames);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        list.push_back(StatisticsPartJson(channels[c], parts.channels[c]));
    }
    out["channels"] = std::move(list);
    return out;
}

// Resolves the range against this channel's frame count, windows the reader to it and runs
// SpanStatistics or SpanParts over one channel.
RecordingOutcome StatsOf(const StatsOptions& options, const std::string& path,
                         const OpenedSource& opened) {
    int channel = 0;
    if (auto refused = SelectChannelWithSamples(opened, options.channel, channel)) {
        return *refused;
    }
    const Globals& settings = Globals::Instance();
    const std::unique_ptr<FrameReader> reader = opened.dataSet->MakeFrameReader();
    std::string refusal;
    const std::optional<FrameRange> range =
        ResolveRange(options.range, ViewRange(settings), reader->ChannelFrames(channel), refusal);
    if (!range) {
        return Refused(kExitDataError, path + ": " + refusal);
    }
    // Taken before Window narrows the reader, so the identity comes from the reader as opened.
    nlohmann::ordered_json identity;
    if (options.partial) {
        identity = RecordingIdentity(opened, *reader);
    }
    reader->Window(range->first, range->frames);
    SpanStatisticsRequest request;
    // The span is the whole window: once windowed, the reader's frames start at the range's first
    // frame.
    request.span = static_cast<double>(range->frames);
    request.channels = {channel};
    request.scaling = ValueScalingFromSettings(settings);

    RecordingOutcome outcome;
    if (options.partial) {
        const SpanPartsResult parts = SpanParts(*reader, request);
        // Any status but Complete, such as a read that failed part way, refuses with a data error
        // rather than printing partial figures.
        if (parts.status != JobStatus::Complete) {
            return Refused(kExitDataError, "cannot read " + path);
        }
        outcome.json = PartialStatistics("stats", std::move(identity),
                                         {{"channel", channel}, {"full_scale", parts.fullScale}},
                                         *range, request.channels, parts);
        outcome.withPath = true;
        return outcome;
    }
    const SpanStatisticsResult result = SpanStatistics(*reader, request);
    if (result.status != JobStatus::Complete) {
        return Refused(kExitDataError, "cannot read " + path);
    }
    // Only one channel was requested, so the result holds exactly one channel.
    outcome.json = StatsJson(FiguresOf(result.channels.front()));
    return outcome;
}

RecordingOutcome AnalysisOf(const AnalyzeOptions& options, const std::string& path,
                            const OpenedSource& opened) {
    int channel = 0;
    if (auto refused = SelectChannelWithSamples(opened, options.channel, channel)) {
        return *refused;
    }
    // Starts from the description's frequency settings and lets each given option override one
    // field.
    FrequencyOptions frequency = FrequencyOptionsFromSettings(Globals::Instance());
    if (options.points) {
        // The validator guarantees a power of two, so this is exact: 4096 has bit_width 13, less 1
        // gives 12, its base-2 order, and subtracting kPointsIndexToOrder turns that order into
        // the stored index.
        frequency.pointsIndex =
            std::bit_width(static_cast<std::uint64_t>(*options.points)) - 1 - kPointsIndexToOrder;
    }
    if (options.window) {
        const std::string name = Lower(*options.window);
        // The IsMember check already matched the name, so find always lands inside the array and
        // the position is the window's stored number.
        const auto found = std::find(kWindowNames.begin(), kWindowNames.end(), name);
        frequency.window = static_cast<FftWindow>(found - kWindowNames.begin());
    }
    if (options.alpha) {
        frequency.alpha = *options.alpha;
    }
    if (options.average) {
        frequency.average = *options.average;
    }
    if (options.harmonics) {
        frequency.harmonics = *options.harmonics;
    }
    if (options.binsPerHarmonic) {
        frequency.binsPerHarmonic = *options.binsPerHarmonic;
    }
    if (options.keepDc) {
        frequency.keepDc = *options.keepDc != 0;
    }
    if (options.intermodulation) {
        frequency.intermodulation = *options.intermodulation != 0;
    }
    const std::unique_ptr<FrameReader> reader = opened.dataSet->MakeFrameReader();
    // With --count the reader sees only the range, and the offset drops to 0 because the window
    // already begins at the range's first frame.
    if (options.range.Count()) {
        // The range is all the data there is: the frames analysed lie in it, a frame
        // longer than the range is completed with zeros, never with the frames after it.
        RangeDefaults defaults;
        defaults.offset = frequency.offset;
        std::string refusal;
        const std::optional<FrameRange> range =
            ResolveRange(options.range, defaults, reader->ChannelFrames(channel), refusal);
        if (!range) {
            return Refused(kExitDataError, path + ": " + refusal);
        }
        reader->Window(range->first, range->frames);
        frequency.offset = 0.0;
    } else if (options.range.offset) {
        frequency.offset = static_cast<double>(*options.range.offset);
    }
    // As the page does before each refresh: no longer a frame than the data allows, the
    // frame moved back to fit, no more averages than frames, no extent beyond Nyquist.
    for (const std::string& message : LimitToData(frequency, reader->ChannelFrames(channel))) {
        std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
    }

    AdcStats analyser;
    ConfigureFrequencyAnalyser(analyser, frequency);
    // A false return means the frames could not be read, which refuses with a data error.
    if (!AnalyseFrequencyChannel(analyser, *reader, channel, frequency)) {
        return Refused(kExitDataError, "cannot read " + path);
    }
    const AdcFigures figures = analyser.Figures();

    RecordingOutcome outcome;
    nlohmann::ordered_json& out = outcome.json;
    out["points"] = figures.points;
    out["fundamental_bin"] = figures.fundamentalBin;
    out["harmonic_bins"] = figures.harmonicBins;
    out["extents"] = figures.extents;
    out["ideal_snr"] = figures.idealSnr;
    out["snr"] = figures.snr;
    out["sinad"] = figures.sinad;
    out["enob"] = figures.enob;
    out["sfdr"] = figures.sfdr;
    out["thd_percent"] = figures.thdPercent;
    out["thd_db"] = figures.thdDb;
    // Not a field of the figures: derived from the per-bin noise with the description's bit count
    // and scaling.
    out["noise_dbfs"] = NoiseDbfs(figures.noisePerBin, frequency.bits, frequency.scaling);
    return outcome;
}

RecordingOutcome SummaryOf(const SummaryCommandOptions& options, const std::string& path,
                           const OpenedSource& opened) {
    // Tested on whatever channel is current, since SummaryOf selects none.
    if (const std::optional<std::string> message = MissingSamples(opened)) {
        return Refused(kExitDataError, *message);
    }
    const Globals& settings = Globals::Instance();
    const std::unique_ptr<FrameReader> reader = opened.dataSet->MakeFrameReader();
    SummaryOptions summary = SummaryOptionsFromSettings(settings);
    std::vector<std::int32_t> channels;
    // Every channel of the layout, in order, so the JSON columns follow channel numbers.
    for (std::int32_t c = 0; c < reader->Layout().channels; ++c) {
        channels.push_back(c);
    }

    // Without --count the page's rule holds: the statistics of the span, the spectrum of
    // the frame at the offset, which may reach past the span.
    std::optional<FrameRange> range;
    // Resolved against the whole recording's frames, and only when an offset, a count or --partial
    // asks for it; otherwise the summary keeps the settings' own offset and span.
    if (options.range.offset || options.range.Count() || options.partial) {
        std::string refusal;
        range = ResolveRange(options.range, ViewRange(settings), reader->Frames(), refusal);
        if (!range) {
            return Refused(kExitDataError, path + ": " + refusal);
        }
    }
    nlohmann::ordered_json identity;
    if (options.partial) {
        identity = RecordingIdentity(opened, *reader);
    }
    // With a count or --partial the reader is windowed and the offset reset to 0; with only an
    // offset nothing is windowed, so the spectrum frame at that offset may run past the span.
    if (range && (options.range.Count() || options.partial)) {
        reader->Window(range->first, range->frames);
        summary.offset = 0.0;
    } else if (range) {
        summary.offset = static_cast<double>(range->first);
    }
    if (range) {
        summary.span = static_cast<double>(range->frames);
    }

    RecordingOutcome outcome;
    // --partial always resolved a range above, so dereferencing range here is sound; the spectrum
    // figures are skipped because they do not merge.
    if (options.partial) {
        SpanStatisticsRequest request;
        request.span = summary.span;
        request.channels = channels;
        request.scaling = summary.scaling;
        const SpanPartsResult parts = SpanParts(*reader, request);
        if (parts.status != JobStatus::Complete) {
            return Refused(kExitDataError, "cannot read " + path);
        }
        outcome.json = PartialStatistics("summary", std::move(identity),
                                         nlohmann::ordered_json::object(), *range, channels, parts);
        outcome.withPath = true;
        return outcome;
    }
    // The page shares the Frequency page's analyser and keeps what that page gave it
    // (harmonics, bins per harmonic, modes); here it gets them from the settings as the
    // Frequency page would.
    AdcStats analyser;
    // A fresh analyser set up from the description, standing in for the one the Frequency page
    // would have configured.
    ConfigureFrequencyAnalyser(analyser, FrequencyOptionsFromSettings(settings));
    const SummaryResult result = AnalyseSummary(analyser, *reader, summary);
    if (result.status != JobStatus::Complete) {
        return Refused(kExitDataError, "cannot read " + path);
    }
    // One JSON object per channel, in the order AnalyseSummary returns the columns.
    outcome.json = nlohmann::ordered_json::array();
    for (const SummaryChannelFigures& f : result.columns) {
        nlohmann::ordered_json column;
        column["channel"] = f.channel;
        column["minimum"] = f.minimum;
        column["maximum"] = f.maximum;
        column["delta"] = f.delta;
        column["mean"] = f.mean;
        column["sdev"] = f.sdev;
        column["range_db"] = f.rangeDb;
        column["ideal_snr"] = f.idealSnr;
        column["snr"] = f.snr;
        column["sinad"] = f.sinad;
        column["enob"] = f.enob;
        column["sfdr"] = f.sfdr;
        column["thd_percent"] = f.thdPercent;
        outcome.json.push_back(std::move(column));
    }
    return outcome;
}

// CLI11 treats an empty returned string as acceptance: 4096 passes, while 3000 fails the
// single-bit test and text that is not a number fails the cast.
const CLI::Validator kFftLength(
    [](std::string& text) {
        std::int64_t points = 0;
        if (!CLI::detail::lexical_cast(text, points) || points < kMinPoints ||
            points > kMaxPoints || !std::has_single_bit(static_cast<std::uint64_t>(points))) {
            return std::string("must be a power of two from 128 to 4194304");
        }
        return std::string();
    },
    "POWER OF TWO 128..4194304");

// Only negatives are rejected here; a number past the recording's channels is refused per
// recording by ChannelOutOfRange with a usage exit.
void AddChannelOption(CLI::App& command, std::optional<int>& channel) {
    command
        .add_option("--channel", channel,
                    "Channel, from 0 (default: the description's current channel)")
        ->check(NotNegative());
}

}  // namespace

// Registers the three subcommands and their options; the default-constructed RangeDefaults
// supplies only help text, as actual defaults come from each recording's settings when it runs.
void AddAnalysisCommands(CLI::App& app, CliContext& context) {
    const RangeDefaults view;
    const char* partialText =
        "Print a partial result of the range for merge instead: its statistics in a form "
        "that merges with those of the neighbouring ranges";

    // Held by shared_ptr because the action lambda runs after this function returns and must still
    // reach the parsed values.
    auto stats = std::make_shared<StatsOptions>();
    CLI::App* statsCommand = app.add_subcommand(
        "stats", "Print the statistics of a span of one channel as JSON (the statistics strip)");
    AddRecordingPaths(*statsCommand, stats->recordings);
    AddChannelOption(*statsCommand, stats->channel);
    AddRangeOptions(*statsCommand, stats->range, view, true);
    statsCommand->add_flag("--partial", stats->partial, partialText);
    SetAction(*statsCommand, context, [stats, statsCommand] {
        return RunOverRecordings(*statsCommand, stats->recordings, "statistics",
                                 [stats](const std::string& path, const OpenedSource& opened) {
                                     return StatsOf(*stats, path, opened);
                                 });
    });

    auto analyze = std::make_shared<AnalyzeOptions>();
    CLI::App* analyzeCommand = app.add_subcommand(
        "analyze",
        "Print the spectrum figures of one channel as JSON (the Frequency page's analysis); "
        "every option defaults to the description's setting");
    AddRecordingPaths(*analyzeCommand, analyze->recordings);
    AddChannelOption(*analyzeCommand, analyze->channel);
    RangeDefaults spectrum;
    // Analyze extends the offset help: without --count its frame may be moved back to fit the
    // data, which the other commands never do.
    spectrum.offsetText = view.offsetText +
                          "; without --count the frame moves back to fit in "
                          "the data, as on the Frequency page";
    spectrum.countText = "the data from the offset on";
    AddRangeOptions(*analyzeCommand, analyze->range, spectrum);
    analyzeCommand
        ->add_option("--points", analyze->points,
                     "FFT length, a power of two from 128 to 4194304 (limited for short data)")
        ->check(kFftLength);
    analyzeCommand
        ->add_option("--window", analyze->window,
                     "none, bartlett, blackman, hamming, hanning or kaiser")
        ->check(CLI::IsMember(std::vector<std::string>(kWindowNames.begin(), kWindowNames.end()),
                              CLI::ignore_case));
    analyzeCommand->add_option("--alpha", analyze->alpha, "Blackman and Kaiser window parameter");
    // Upper bounds keep the counts within int and within the largest FFT length; LimitToData may
    // still lower them for short data.
    analyzeCommand->add_option("--average", analyze->average, "Frames averaged, half a frame apart")
        ->check(CLI::Range(1, 1 << 20));
    analyzeCommand->add_option("--harmonics", analyze->harmonics, "Harmonics measured")
        ->check(CLI::Range(0, 1 << 22));
    analyzeCommand
        ->add_option("--bins-per-harmonic", analyze->binsPerHarmonic,
                     "Bins on each side of a harmonic counted with it")
        ->check(CLI::Range(0, 1 << 21));
    analyzeCommand->add_option("--keep-dc", analyze->keepDc, "1: keep the DC bins in the noise")
        ->check(CLI::IsMember({0, 1}));
    analyzeCommand->add_option("--im", analyze->intermodulation, "1: intermodulation mode")
        ->check(CLI::IsMember({0, 1}));
    SetAction(*analyzeCommand, context, [analyze, analyzeCommand] {
        return RunOverRecordings(*analyzeCommand, analyze->recordings, "figures",
                                 [analyze](const std::string& path, const OpenedSource& opened) {
                                     return AnalysisOf(*analyze, path, opened);
                                 });
    });

    auto summary = std::make_shared<SummaryCommandOptions>();
    CLI::App* summaryCommand = app.add_subcommand(
        "summary",
        "Print every channel's statistics and quality figures as JSON (the Summary page)");
    AddRecordingPaths(*summaryCommand, summary->recordings);
    AddRangeOptions(*summaryCommand, summary->range, view);
    // Same flag as on stats, with a note that only statistics come out, since SummaryOf skips the
    // analyser for --partial.
    summaryCommand->add_flag("--partial", summary->partial,
                             std::string(partialText) + " (the spectrum figures do not merge)");
    SetAction(*summaryCommand, context, [summary, summaryCommand] {
        return RunOverRecordings(*summaryCommand, summary->recordings, "channels",
                                 [summary](const std::string& path, const OpenedSource& opened) {
                                     return SummaryOf(*summary, path, opened);
                                 });
    });
}

}  // namespace korvane::cli

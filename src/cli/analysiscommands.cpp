#include "cli/analysiscommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/adcstats.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "analysis/summaryanalysis.h"
#include "cli/clicommon.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewmodel/analysissettings.h"

namespace korvane::cli {

namespace {

struct StatsOptions {
    std::string path;
    std::optional<int> source;
    std::optional<int> channel;
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> span;
};

struct AnalyzeOptions {
    std::string path;
    std::optional<int> source;
    std::optional<int> channel;
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> points;
    std::optional<std::string> window;
    std::optional<double> alpha;
    std::optional<int> average;
    std::optional<int> harmonics;
    std::optional<int> binsPerHarmonic;
    std::optional<int> keepDc;
    std::optional<int> intermodulation;
};

struct SummaryCommandOptions {
    std::string path;
    std::optional<int> source;
};

// The window names as --window takes them, in the order of their stored numbers.
constexpr std::array<const char*, 6> kWindowNames = {"none",    "bartlett", "blackman",
                                                     "hamming", "hanning",  "kaiser"};

constexpr std::int64_t kMinPoints = std::int64_t{1} << (kMinPointsIndex + kPointsIndexToOrder);
constexpr std::int64_t kMaxPoints = std::int64_t{1} << (kMaxPointsIndex + kPointsIndexToOrder);

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Json(const nlohmann::ordered_json& value) {
    // Non-finite figures (NaN samples) print as null.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int RunStats(const CLI::App& command, const StatsOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    int channel = 0;
    if (const int code = SelectChannel(command, data, options.channel, channel); code != kExitOk) {
        return code;
    }
    const Globals& settings = Globals::Instance();
    const double offset =
        options.offset ? static_cast<double>(*options.offset) : settings.CurrentOffset;
    const double span = options.span ? static_cast<double>(*options.span) : settings.DataSpan;
    // RequireSamples asks the data set: its current channel is the one counted.
    data.SetChannel(channel);
    if (const int code = RequireSamples(opened); code != kExitOk) {
        return code;
    }
    SpanStatisticsRequest request;
    request.offset = offset;
    request.span = span;
    request.channels = {channel};
    request.scaling = ValueScalingFromSettings(settings);
    const SpanStatisticsResult result = SpanStatistics(*data.MakeFrameReader(), request);
    if (result.status != JobStatus::Complete) {
        return DataError("cannot read " + options.path);
    }
    const SampleStatistics& statistics = result.channels.front();

    nlohmann::ordered_json out;
    out["count"] = statistics.Count();
    out["minimum"] = statistics.Minimum();
    out["maximum"] = statistics.Maximum();
    out["delta"] = statistics.Delta();
    out["mean"] = statistics.Mean();
    out["sdev"] = statistics.StandardDeviation();
    out["range_db"] = statistics.RangeDb();
    return WriteOutput(Json(out));
}

int RunAnalyze(const CLI::App& command, const AnalyzeOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    int channel = 0;
    if (const int code = SelectChannel(command, data, options.channel, channel); code != kExitOk) {
        return code;
    }
    FrequencyOptions frequency = FrequencyOptionsFromSettings(Globals::Instance());
    if (options.offset) {
        frequency.offset = static_cast<double>(*options.offset);
    }
    if (options.points) {
        frequency.pointsIndex =
            std::bit_width(static_cast<std::uint64_t>(*options.points)) - 1 - kPointsIndexToOrder;
    }
    if (options.window) {
        const std::string name = Lower(*options.window);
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
    // The channel's own length: packet streams need not be equally long.
    data.SetChannel(channel);
    if (const int code = RequireSamples(opened); code != kExitOk) {
        return code;
    }
    // As the page does before each refresh: no longer a frame than the data allows, the
    // frame moved back to fit, no more averages than frames, no extent beyond Nyquist.
    for (const std::string& message : LimitToData(frequency, data.SampleCount())) {
        std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
    }

    AdcStats analyser;
    ConfigureFrequencyAnalyser(analyser, frequency);
    if (!AnalyseFrequencyChannel(analyser, *data.MakeFrameReader(), channel, frequency)) {
        return DataError("cannot read " + options.path);
    }
    const AdcFigures figures = analyser.Figures();

    nlohmann::ordered_json out;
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
    out["noise_dbfs"] = NoiseDbfs(figures.noisePerBin, frequency.bits, frequency.scaling);
    return WriteOutput(Json(out));
}

int RunSummary(const SummaryCommandOptions& options) {
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    if (const int code = RequireSamples(opened); code != kExitOk) {
        return code;
    }
    const Globals& settings = Globals::Instance();
    // The page shares the Frequency page's analyser and keeps what that page gave it
    // (harmonics, bins per harmonic, modes); here it gets them from the settings as the
    // Frequency page would.
    AdcStats analyser;
    ConfigureFrequencyAnalyser(analyser, FrequencyOptionsFromSettings(settings));
    const SummaryResult summary = AnalyseSummary(analyser, *opened.dataSet->MakeFrameReader(),
                                                 SummaryOptionsFromSettings(settings));
    if (summary.status != JobStatus::Complete) {
        return DataError("cannot read " + options.path);
    }
    const std::vector<SummaryChannelFigures>& columns = summary.columns;

    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SummaryChannelFigures& f : columns) {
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
        out.push_back(std::move(column));
    }
    return WriteOutput(Json(out));
}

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

void AddChannelOption(CLI::App& command, std::optional<int>& channel) {
    command
        .add_option("--channel", channel,
                    "Channel, from 0 (default: the description's current channel)")
        ->check(NotNegative());
}

}  // namespace

void AddAnalysisCommands(CLI::App& app, CliContext& context) {
    auto stats = std::make_shared<StatsOptions>();
    CLI::App* statsCommand = app.add_subcommand(
        "stats", "Print the statistics of a span of one channel as JSON (the statistics strip)");
    AddSourceOptions(*statsCommand, stats->path, stats->source);
    AddChannelOption(*statsCommand, stats->channel);
    statsCommand
        ->add_option("--offset", stats->offset, "First frame (default: the description's offset)")
        ->check(NotNegative());
    statsCommand->add_option("--span", stats->span, "Frames (default: the description's data span)")
        ->check(NotNegative());
    SetAction(*statsCommand, context,
              [stats, statsCommand] { return RunStats(*statsCommand, *stats); });

    auto analyze = std::make_shared<AnalyzeOptions>();
    CLI::App* analyzeCommand = app.add_subcommand(
        "analyze",
        "Print the spectrum figures of one channel as JSON (the Frequency page's analysis); "
        "every option defaults to the description's setting");
    AddSourceOptions(*analyzeCommand, analyze->path, analyze->source);
    AddChannelOption(*analyzeCommand, analyze->channel);
    analyzeCommand->add_option("--offset", analyze->offset, "First frame")->check(NotNegative());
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
    SetAction(*analyzeCommand, context,
              [analyze, analyzeCommand] { return RunAnalyze(*analyzeCommand, *analyze); });

    auto summary = std::make_shared<SummaryCommandOptions>();
    CLI::App* summaryCommand = app.add_subcommand(
        "summary",
        "Print every channel's statistics and quality figures as JSON (the Summary page)");
    AddSourceOptions(*summaryCommand, summary->path, summary->source);
    SetAction(*summaryCommand, context, [summary] { return RunSummary(*summary); });
}

}  // namespace korvane::cli

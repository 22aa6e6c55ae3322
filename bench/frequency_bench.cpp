// The Frequency page as a person meets it, each beside the analysis alone on the same
// frames in the same run:
// - a refresh of 4 channels at N = 2^20 (analysis, graph arrays, chart hand-over and
//   rebuild, marks, quality table) beside RefreshFrequencyChannels on the same frames;
// - the criteria search at N = 4096 through the options panel (events let through, Ctrl
//   and Escape watched) and through the core loop alone, beside a plain loop of the same
//   frames (reset, read, extents, Process).
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/criteriasearch.h"
#include "analysis/frequencyanalysis.h"
#include "analysis/spanstatistics.h"
#include "app/form1.h"
#include "benchfiles.h"
#include "benchwindow.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/fftform.h"
#include "viewer/widgets/commitedit.h"
#include "viewmodel/analysissettings.h"

#include <QComboBox>

namespace {

constexpr int kChannels = 4;
// 2,097,152 frames of 4 channels at 2 bytes each give the 16 MiB recording.
constexpr std::int64_t kFrames = std::int64_t{1} << 21;
// A points index n maps to 2^(n + kPointsIndexToOrder) points, as SearchFrames computes.
constexpr int kRefreshPointsIndex = 13;  // 2^20
constexpr int kSearchPointsIndex = 5;    // 4096
constexpr double kSearchStart = 0;
constexpr double kLeap = 4096;

// Four 14-bit tones with a harmonic and noise, 16 MiB, with its description.
std::string WriteRecording() {
    std::vector<std::int16_t> words(static_cast<std::size_t>(kFrames) * kChannels);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 1.5);
    for (std::int64_t f = 0; f < kFrames; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            // Channel c has a frequency of 0.01 + 0.013c cycles per frame, so from 0.01 up to
            // 0.049 at c = 3.
            const double a = 2 * std::numbers::pi * (0.01 + 0.013 * c) * static_cast<double>(f);
            // Amplitude 6000 plus a harmonic of 6 and small noise stays well inside the ±8191
            // range that the description's 14 significant bits allow.
            words[static_cast<std::size_t>(f * kChannels + c)] = static_cast<std::int16_t>(
                std::lround(6000 * std::sin(a) + 6 * std::sin(2 * a) + noise(random)));
        }
    }
    return WriteBenchRecording("korvane-bench-frequency", words,
                               "Number of Channels=4\nSignificant Bits=14\nSample Rate=1000\n"
                               "Input Span=2000\nUnits=mV\n");
}

// The window is opened once, on the Frequency page at the refresh size with Details on. All
// benchmarks below share it and the global settings.
korvane::TForm1& Form() {
    static korvane::TForm1* form =
        OpenBenchWindow(WriteRecording(), [](korvane::Globals& settings) {
            settings.ActivePage = korvane::TForm1::kFrequencyPage;
            settings.FftGraph.Points = kRefreshPointsIndex;
            settings.Details = true;
        });
    return *form;
}

// Every benchmark calls this first, because the shared settings keep the size and offset left by
// the previous one. PanelSearch calls it before each click.
void SetPoints(int index) {
    korvane::Globals& settings = korvane::Globals::Instance();
    settings.FftGraph.Points = index;
    settings.CurrentOffset = kSearchStart;
}

// ---- Refresh at 2^20 ----

void AnalysisAloneRefresh(benchmark::State& state) {
    Form();
    SetPoints(kRefreshPointsIndex);
    korvane::Globals& settings = korvane::Globals::Instance();
    korvane::DataSet& data = *settings.GetDataSet();
    korvane::FrequencyOptions options = korvane::FrequencyOptionsFromSettings(settings);
    // The options are clamped to the recording's length before they are used, as the page's own
    // refresh path would clamp them.
    korvane::LimitToData(options, data.SampleCount());
    korvane::AdcStats analyser;
    for (auto _ : state) {
        // A fresh frame reader is made in every iteration, so its cost is counted along with the
        // analysis.
        const auto figures = korvane::RefreshFrequencyChannels(analyser, *data.MakeFrameReader(),
                                                               options, data.GetChannel());
        benchmark::DoNotOptimize(figures);
    }
    // Items here are channels refreshed, 4 per iteration.
    state.SetItemsProcessed(state.iterations() * kChannels);
}

void PageRefresh(benchmark::State& state) {
    korvane::TForm1& form = Form();
    SetPoints(kRefreshPointsIndex);
    for (auto _ : state) {
        form.RefreshFrequencyView();
    }
    state.SetItemsProcessed(state.iterations() * kChannels);
    state.counters["drawn_points"] = form.FftGraph()->DrawnPointCount(0);
    // Reports the chart's point count after the last refresh, so a reader can confirm that the
    // 2^20 size was really used.
    state.counters["bins"] = form.FftGraph()->Points();
}

// ---- Criteria search at 4096 ----

std::int64_t SearchFrames() {
    // n = 4096 gives (2,097,152 − 8,192 − 0) / 4096 + 1 = 510 + 1 = 511 frames. That is the number
    // of positions a search with leap 4096 steps through.
    const double n = std::ldexp(1.0, kSearchPointsIndex + korvane::kPointsIndexToOrder);
    return static_cast<std::int64_t>((static_cast<double>(kFrames) - 2 * n - kSearchStart) /
                                     kLeap) +
           1;
}

void AnalysisAloneSearchFrames(benchmark::State& state) {
    Form();
    SetPoints(kSearchPointsIndex);
    korvane::Globals& settings = korvane::Globals::Instance();
    korvane::DataSet& data = *settings.GetDataSet();
    korvane::FrequencyOptions options = korvane::FrequencyOptionsFromSettings(settings);
    korvane::AdcStats analyser;
    korvane::ConfigureCriteriaAnalyser(analyser, options);
    analyser.Reset();
    const std::uint32_t n = analyser.Points();
    const std::int64_t frames = SearchFrames();
    const std::unique_ptr<korvane::FrameReader> reader = data.MakeFrameReader();
    for (auto _ : state) {
        // The first read position is kSearchStart + n, and each following frame advances by kLeap.
        // This mirrors the criteria search over the same 511 frames.
        double offset = kSearchStart + n;
        for (std::int64_t k = 0; k < frames; ++k, offset += kLeap) {
            analyser.Reset();
            korvane::ReadComplexFrame(analyser, *reader, data.GetChannel(),
                                      korvane::FirstFrame(offset), n);
            // Both extents are set to 0 before every Process, as the plain loop this benchmark
            // stands for does.
            analyser.SetExtent(0, 0);
            analyser.SetExtent(1, 0);
            analyser.Process();
            benchmark::DoNotOptimize(analyser.Snr());
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void CoreSearchLoop(benchmark::State& state) {
    Form();
    SetPoints(kSearchPointsIndex);
    korvane::Globals& settings = korvane::Globals::Instance();
    korvane::DataSet& data = *settings.GetDataSet();
    korvane::CriteriaSearchRequest request;
    request.options = korvane::FrequencyOptionsFromSettings(settings);
    request.channel = data.GetChannel();
    request.criterion = korvane::Criterion::Snr;
    // An SNR threshold of −1000 is never crossed, so every search runs through the whole
    // recording.
    request.threshold = -1000;
    request.leap = kLeap;
    korvane::AdcStats analyser;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const korvane::CriteriaSearchResult result =
            korvane::FindNextCriteriaViolation(analyser, *data.MakeFrameReader(), request);
        frames += result.frames;
    }
    state.SetItemsProcessed(frames);
    // frames_per_search should match SearchFrames (511), which lets a reader check the core loop
    // against the plain loop.
    state.counters["frames_per_search"] = static_cast<double>(frames) / state.iterations();
}

void PanelSearch(benchmark::State& state) {
    korvane::TForm1& form = Form();
    korvane::Globals& settings = korvane::Globals::Instance();
    settings.Leap = kLeap;
    // Nothing fails: the whole recording is examined. The panel commits its own edit.
    form.FFTForm()->Threshold()->setText(QStringLiteral("-1000"));
    form.FFTForm()->Criteria()->setCurrentIndex(0);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // The size and start offset are restored outside the timed region before each click. The
        // click itself is timed in full, events included.
        state.PauseTiming();
        SetPoints(kSearchPointsIndex);
        state.ResumeTiming();
        form.FFTForm()->FindNextCriteriaViolationClick();
        // Frames are counted with the same formula rather than read back from the panel. This
        // relies on no frame failing the −1000 threshold.
        frames += SearchFrames();
    }
    state.SetItemsProcessed(frames);
}

}  // namespace

// These benchmarks report wall-clock time, so the panel's event handling is included in what is
// measured.
BENCHMARK(AnalysisAloneRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AnalysisAloneSearchFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CoreSearchLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PanelSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Offscreen is used only when no platform is chosen. QApplication then strips its own options
    // before the benchmark flags are read.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

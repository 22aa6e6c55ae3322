// A refresh of the main window's Time page as a person sees it: the data pass, the
// hand-over to the chart and the chart's rebuild, for a normal span of 10,000 frames of 4
// channels; beside a plain GetSample pass over the same frames, in the same run.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/form1.h"
#include "benchfiles.h"
#include "benchwindow.h"
#include "datasource/dataset.h"
#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFrames = 1 << 20;
constexpr double kSpan = 10000;

// Four sines in a recording of 8 MiB with its description.
std::string WriteRecording() {
    std::vector<std::int16_t> words(static_cast<std::size_t>(kFrames) * kChannels);
    for (std::int64_t f = 0; f < kFrames; ++f) {
        for (int c = 0; c < kChannels; ++c) {
            words[static_cast<std::size_t>(f * kChannels + c)] =
                static_cast<std::int16_t>(7000 * std::sin(f * 0.01 * (c + 1)));
        }
    }
    return WriteBenchRecording("korvane-bench-form1", words,
                               "Number of Channels=4\nSignificant Bits=16\nSample Rate=1000\n"
                               "Input Span=2000\nUnits=mV\n");
}

korvane::TForm1& Form() {
    static korvane::TForm1* form =
        OpenBenchWindow(WriteRecording(), [](korvane::Globals& settings) {
            settings.DataSpan = kSpan;
            settings.CurrentOffset = kFrames / 2;
        });
    return *form;
}

void RefreshTimePage(benchmark::State& state) {
    korvane::TForm1& form = Form();
    for (auto _ : state) {
        form.RefreshView();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSpan) * kChannels);
    state.counters["drawn_points"] = form.Graph()->DrawnPointCount(0);
}

void GetSampleSameFrames(benchmark::State& state) {
    Form();
    korvane::DataSet& data = *korvane::Globals::Instance().GetDataSet();
    const int analysed = data.GetChannel();
    for (auto _ : state) {
        double sum = 0;
        for (int c = 0; c < kChannels; ++c) {
            data.SetChannel(c);
            data.Seek(kFrames / 2);
            for (int k = 0; k < static_cast<int>(kSpan); ++k) {
                sum += data.GetSample().I().GetDouble();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    data.SetChannel(analysed);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSpan) * kChannels);
}

}  // namespace

BENCHMARK(GetSampleSameFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshTimePage)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

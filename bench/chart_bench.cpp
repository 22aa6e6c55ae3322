// Handing four traces of 2,097,152 points to the chart widget and rebuilding its image,
// beside a plain copy of the same arrays.

#include "viewer/chart/pesgraph.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// One trace per subset of 2,097,152 points, so each array holds 8,388,608 doubles and a hand-over
// moves two of them: 8,388,608 × 8 × 2 = 134,217,728 bytes (128 MiB). kBytes is that figure, and
// every benchmark here reports it per iteration.
constexpr int kSubsets = 4;
constexpr int kPoints = 2097152;
constexpr std::size_t kValues = static_cast<std::size_t>(kSubsets) * kPoints;
constexpr std::int64_t kBytes = static_cast<std::int64_t>(kValues) * sizeof(double) * 2;

// x holds the point index p in each subset. y is a sine shifted by the subset number plus a
// deterministic term ((p × 7919) mod 101) − 50, which lies in −50..50. For p = 1 that is 41 − 50 =
// −9.
struct Traces {
    std::vector<double> x = std::vector<double>(kValues);
    std::vector<double> y = std::vector<double>(kValues);
    Traces() {
        for (int s = 0; s < kSubsets; ++s) {
            for (int p = 0; p < kPoints; ++p) {
                // Subsets lie one after another. For example s = 1, p = 0 lands at index
                // 2,097,152.
                const std::size_t i = static_cast<std::size_t>(s) * kPoints + p;
                x[i] = p;
                y[i] = 1000.0 * std::sin(p * 1e-3 + s) +
                       static_cast<double>((static_cast<std::int64_t>(p) * 7919) % 101) - 50.0;
            }
        }
    }
};

// The traces are built once, on first use, and shared by every benchmark that follows.
const Traces& Data() {
    static const Traces traces;
    return traces;
}

// A single chart is created on first use, never deleted, and shared by all chart benchmarks. Each
// benchmark therefore starts from the data and state the previous one left in it.
korvane::PESGraph& Chart() {
    static korvane::PESGraph* chart = [] {
        auto* c = new korvane::PESGraph;
        c->resize(1200, 700);
        c->show();
        c->SetSubsets(kSubsets);
        c->SetPoints(kPoints);
        c->SetNullDataValueX(1.23456e-4);
        c->SetNullDataValueY(1.23456e-4);
        // The manual X range 0 to 2,097,151 is exactly the span of the x values in every subset.
        c->SetManualScaleControlX(korvane::PESGraph::kManualMinMax);
        c->SetManualMinX(0.0);
        c->SetManualMaxX(kPoints - 1.0);
        return c;
    }();
    return *chart;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    const Traces& d = Data();
    std::vector<double> x(kValues);
    std::vector<double> y(kValues);
    for (auto _ : state) {
        std::memcpy(x.data(), d.x.data(), kValues * sizeof(double));
        std::memcpy(y.data(), d.y.data(), kValues * sizeof(double));
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
        // ClobberMemory keeps the two copies from being dropped as unused writes.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

void BM_HandOver(benchmark::State& state) {
    const Traces& d = Data();
    korvane::PESGraph& chart = Chart();
    for (auto _ : state) {
        chart.SetXData(d.x);
        chart.SetYData(d.y);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMillisecond);

// What a page does on every refresh: new data, then the rebuild action.
void BM_HandOverAndRebuild(benchmark::State& state) {
    const Traces& d = Data();
    korvane::PESGraph& chart = Chart();
    for (auto _ : state) {
        chart.SetXData(d.x);
        chart.SetYData(d.y);
        chart.SetPEactions(korvane::PESGraph::kActionRebuild);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    // Reads how many points of subset 0 the last rebuild drew.
    state.counters["drawn_per_subset"] = chart.DrawnPointCount(0);
}
BENCHMARK(BM_HandOverAndRebuild)->Unit(benchmark::kMillisecond);

// A rebuild without new data, as after a zoom or a resize: ranges are cached, the traces
// are reduced and drawn again.
void BM_RebuildOnly(benchmark::State& state) {
    const Traces& d = Data();
    korvane::PESGraph& chart = Chart();
    // The data is handed over and rebuilt once before the loop, so the loop times only repeated
    // rebuilds.
    chart.SetXData(d.x);
    chart.SetYData(d.y);
    chart.SetPEactions(korvane::PESGraph::kActionRebuild);
    for (auto _ : state) {
        chart.SetPEactions(korvane::PESGraph::kActionRebuild);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_RebuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen is set only when the variable is empty, so a caller can still choose another
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication is constructed first: it removes the Qt options from argc and argv before the
    // benchmark library parses its flags, and it exists before Chart() creates the widget.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

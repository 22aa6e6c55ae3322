// Time of one frame's analysis (transform, spectra, measurements) beside fftwf_execute
// alone on the same size, plan creation per size, and allocations after the first frame.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/adcstats.h"
#include "analysis/alignedmemory.h"
#include "analysis/fftspecification.h"
#include "analysis/fourier.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Counts every heap allocation so that a steady state can be shown to make none.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace korvane {
namespace {

// A 16-bit converter's frame: a tone near a fifth of the rate, two harmonics and noise.
std::vector<double> Frame(int order) {
    const std::size_t n = std::size_t{1} << order;
    std::vector<double> x(n);
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    const double bin = std::floor(n / 5.3);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * bin * double(i) / double(n);
        x[i] = std::round(30000.0 * std::sin(t) + 30.0 * std::sin(2 * t) + 10.0 * std::sin(3 * t) +
                          noise(random));
    }
    return x;
}

void RawFftw(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan plan =
        fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    const auto x = Frame(order);
    for (int i = 0; i < n; ++i) {
        in[i][0] = static_cast<float>(x[i]);
        in[i][1] = 0.0f;
    }
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out[1][0]);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void FourierTransform(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    Fourier fourier;
    fourier.SetOrder(order);
    fourier.SetWindow(FftWindow::Blackman);
    fourier.SetMagnitudeWanted(true);
    const auto x = Frame(order);
    std::complex<float>* in = fourier.InputData();
    for (std::size_t i = 0; i < x.size(); ++i) {
        in[i] = std::complex<float>(static_cast<float>(x[i]), 0.0f);
    }
    fourier.Transform();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fourier.Transform());
    }
}

void Configure(AdcStats& analyser, int order) {
    analyser.SetOrder(order);
    analyser.SetBits(16);
    analyser.SetWindow(FftWindow::Blackman);
    analyser.SetAlpha(-0.16f);
}

// Reset, N samples and Process: everything a view does for one channel's frame.
void AdcStatsFrame(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    AdcStats analyser;
    Configure(analyser, order);
    const auto x = Frame(order);
    auto frame = [&] {
        analyser.Reset();
        analyser.AddRealSamples(x);
        analyser.Process();
    };
    frame();  // the first frame of a size may allocate
    const std::uint64_t newBefore = g_allocations.load();
    const std::uint64_t pooledBefore = AlignedMemoryManager::Instance().SystemAllocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(analyser.Sinad());
    }
    state.counters["heap_allocs_after_first"] =
        static_cast<double>(g_allocations.load() - newBefore);
    state.counters["pool_allocs_after_first"] =
        static_cast<double>(AlignedMemoryManager::Instance().SystemAllocations() - pooledBefore);
    state.counters["sinad"] = analyser.Sinad();
}

// The same without feeding the samples again: transform, spectra and measurements only.
void AdcStatsProcess(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    AdcStats analyser;
    Configure(analyser, order);
    analyser.Reset();
    analyser.AddRealSamples(Frame(order));
    analyser.Process();
    for (auto _ : state) {
        analyser.Reset();  // keeps the frame's samples in the engine's input
        analyser.Process();
        benchmark::DoNotOptimize(analyser.Sinad());
    }
}

// Creating the prepared FFT of a size not seen before (FFTW_ESTIMATE, no wisdom).
void PlanCreation(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FftSpecification::ClearPlanCache();
        fftwf_forget_wisdom();
        state.ResumeTiming();
        FftSpecification fft;
        benchmark::DoNotOptimize(fft.Create(order, 1));
    }
}

// What FFTW_MEASURE would cost instead, for comparison (small sizes only: it runs trial
// transforms for seconds at the large ones).
void PlanCreationMeasure(benchmark::State& state) {
    const int n = 1 << static_cast<int>(state.range(0));
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    for (auto _ : state) {
        fftwf_forget_wisdom();
        fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
        benchmark::DoNotOptimize(plan);
        state.PauseTiming();
        fftwf_destroy_plan(plan);
        state.ResumeTiming();
    }
    fftwf_free(in);
    fftwf_free(out);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int order : {10, 14, 18, 20, 22}) {
        b->Arg(order);
    }
    b->Unit(benchmark::kMillisecond);
}

void Timed(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->MinTime(0.5);
}

BENCHMARK(RawFftw)->Apply(Timed);
BENCHMARK(FourierTransform)->Apply(Timed);
BENCHMARK(AdcStatsProcess)->Apply(Timed);
BENCHMARK(AdcStatsFrame)->Apply(Timed);
BENCHMARK(PlanCreation)->Apply(Sizes)->Iterations(3);
BENCHMARK(PlanCreationMeasure)->Arg(10)->Arg(14)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();

// The Time page's data pass and the statistics of a span, each beside baselines measured
// in the same run on the same cached file: "view all" of a 1 GiB recording (4 channels of
// 16 bits, 134,217,728 frames) and a normal refresh of 10,000 frames.
//
// Baselines: a plain GetSample pass, channel after channel (the speed of the pass before
// the bulk read); a plain C loop computing the same 1000 minimum/maximum pairs of the 4
// channels straight from the file's bytes in memory (mapped and cached); for the
// statistics, memcpy of the file and a plain C loop of minimum, maximum, sum and sum of
// squares of one channel. Times are CPU times: the machines are shared, and waiting for a
// core is not the code's cost. Keep the file in a folder with room for it: set
// KORVANE_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analysis/spanstatistics.h"
#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "viewmodel/timetrace.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;
constexpr std::int64_t kFrames = kFileBytes / (kChannels * 2);
constexpr double kNullValue = 0.0001234567;
constexpr std::int64_t kRefreshSpan = 10000;
constexpr int kPairs = 1000;

const std::string& FilePath() {
    static const std::string path = BenchFolder() + "/korvane-bench-timeplot-1g.bin";
    return path;
}

// Four sines with a little deterministic noise, written once.
void PrepareFile() {
    static const bool ready = [] {
        PrepareSineRecording(FilePath(), kFileBytes, kChannels);
        return true;
    }();
    benchmark::DoNotOptimize(ready);
}

void Open(korvane::FileDataSet& data) {
    PrepareFile();
    data.SetNullDataValue(kNullValue);
    OpenBenchRecording(data, FilePath(), kChannels);
}

// The file's bytes in memory: a shared read-only mapping of the cached file.
const std::int16_t* Mapped() {
    static const std::int16_t* words = [] {
        PrepareFile();
        return static_cast<const std::int16_t*>(MapBenchFile(FilePath(), kFileBytes));
    }();
    return words;
}

double MaxResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---- The pass ----

// Before the bulk read every trace read its frames through GetSample, channel after
// channel: this is that reading alone.
void GetSamplePass(benchmark::State& state, std::int64_t offset, std::int64_t span) {
    korvane::FileDataSet data;
    Open(data);
    for (auto _ : state) {
        double sum = 0;
        for (int c = 0; c < kChannels; ++c) {
            data.SetChannel(c);
            data.Seek(offset);
            for (std::int64_t k = 0; k < span; ++k) {
                sum += data.GetSample().I().GetDouble();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * span * kChannels);
}

// The plot's pass as the window runs it: four traces reduced to 2000 points each in one
// read (and with statistics, those of channel 0 from the same read). The counter is the
// growth of the largest resident size over the whole run: nothing in the pass grows with
// the file.
void TimePlotPass(benchmark::State& state, std::int64_t offset, std::int64_t span,
                  bool statistics) {
    korvane::FileDataSet data;
    Open(data);
    korvane::TimePlotRequest request;
    request.offset = static_cast<double>(offset);
    request.span = static_cast<double>(span);
    request.sampleCount = data.SampleCount();
    request.extent = static_cast<double>(request.sampleCount);
    request.channels = kChannels;
    request.bits = 16;
    request.analysedChannel = 0;
    request.gatherStatistics = statistics;
    request.statisticsFullScale = 65536;
    request.nullValue = kNullValue;
    const double residentBefore = MaxResidentMiB();
    std::int64_t reports = 0;
    for (auto _ : state) {
        const korvane::TimePlotData plot =
            korvane::RunTimePlotPass(*data.MakeFrameReader(), request, {},
                                     [&reports](std::int64_t, std::int64_t) { ++reports; });
        benchmark::DoNotOptimize(plot.y.data());
    }
    state.SetItemsProcessed(state.iterations() * span * kChannels);
    state.counters["progress_reports"] =
        static_cast<double>(reports) / static_cast<double>(state.iterations());
    state.counters["max_rss_growth_MiB"] = MaxResidentMiB() - residentBefore;
}

// The same 1000 minimum/maximum pairs of the 4 channels, written as plainly as C allows,
// from the bytes in memory.
void PlainMinMaxLoop(benchmark::State& state, std::int64_t offset, std::int64_t span) {
    const std::int16_t* words = Mapped();
    std::vector<double> points(static_cast<std::size_t>(kChannels) * 2 * kPairs);
    for (auto _ : state) {
        for (int k = 0; k < kPairs; ++k) {
            const std::int64_t begin = offset + span * k / kPairs;
            const std::int64_t end = offset + span * (k + 1) / kPairs;
            std::int16_t low[kChannels];
            std::int16_t high[kChannels];
            for (int c = 0; c < kChannels; ++c) {
                low[c] = std::numeric_limits<std::int16_t>::max();
                high[c] = std::numeric_limits<std::int16_t>::min();
            }
            for (std::int64_t i = begin; i < end; ++i) {
                const std::int16_t* frame = words + i * kChannels;
                for (int c = 0; c < kChannels; ++c) {
                    low[c] = std::min(low[c], frame[c]);
                    high[c] = std::max(high[c], frame[c]);
                }
            }
            for (int c = 0; c < kChannels; ++c) {
                points[static_cast<std::size_t>((c * kPairs + k) * 2)] = low[c];
                points[static_cast<std::size_t>((c * kPairs + k) * 2 + 1)] = high[c];
            }
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * span * kChannels);
}

// ---- Statistics of one channel over the whole file (korvane-cli stats) ----

void SpanStatisticsJob(benchmark::State& state) {
    korvane::FileDataSet data;
    Open(data);
    korvane::SpanStatisticsRequest request;
    request.offset = 0;
    request.span = static_cast<double>(kFrames);
    request.channels = {0};
    request.scaling.enableScaling = false;
    const double residentBefore = MaxResidentMiB();
    for (auto _ : state) {
        const korvane::SpanStatisticsResult result =
            korvane::SpanStatistics(*data.MakeFrameReader(), request);
        benchmark::DoNotOptimize(result.channels.front().Mean());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["max_rss_growth_MiB"] = MaxResidentMiB() - residentBefore;
}

// Minimum, maximum, sum and sum of squares of channel 0, from the bytes in memory.
void PlainStatisticsLoop(benchmark::State& state) {
    const std::int16_t* words = Mapped();
    for (auto _ : state) {
        double minimum = std::numeric_limits<double>::max();
        double maximum = -minimum;
        double sum = 0;
        double squares = 0;
        for (std::int64_t i = 0; i < kFrames; ++i) {
            const double v = words[i * kChannels];
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
            sum += v;
            squares += v * v;
        }
        benchmark::DoNotOptimize(minimum + maximum + sum + squares);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void MemcpyFile(benchmark::State& state) {
    const std::int16_t* words = Mapped();
    std::vector<std::uint8_t> copy(std::size_t{1} << 20);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
    for (auto _ : state) {
        for (std::int64_t at = 0; at < kFileBytes; at += static_cast<std::int64_t>(copy.size())) {
            std::memcpy(copy.data(), bytes + at, copy.size());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

// The pass benchmarks come first, so that their resident size is not the mapping's.
BENCHMARK_CAPTURE(TimePlotPass, view_all_1GiB, 0, kFrames, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(TimePlotPass, view_all_1GiB_with_statistics, 0, kFrames, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SpanStatisticsJob)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(GetSamplePass, view_all_1GiB, 0, kFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(PlainMinMaxLoop, view_all_1GiB, 0, kFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(PlainStatisticsLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MemcpyFile)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_CAPTURE(TimePlotPass, refresh_10000, kFrames / 2, kRefreshSpan, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(GetSamplePass, refresh_10000, kFrames / 2, kRefreshSpan)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainMinMaxLoop, refresh_10000, kFrames / 2, kRefreshSpan)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

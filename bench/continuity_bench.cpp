// The continuity searches over a 1 GiB recording that holds no break (4 channels of 16
// bits, 134,217,728 frames, each channel a slow triangle that never steps by more than
// 1), beside the bulk read of the same channel alone in the same run: the search's own
// cost is what it adds to that read. Times are CPU times: the machines are shared, and
// waiting for a core is not the code's cost. Keep the file in a folder with room for it:
// set KORVANE_BENCH_DIR.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/continuitysearch.h"
#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;
constexpr std::int64_t kFrames = kFileBytes / (kChannels * 2);

const std::string& FilePath() {
    static const std::string path = BenchFolder() + "/korvane-bench-continuity-1g.bin";
    return path;
}

void PrepareFile() {
    static const bool ready = [] {
        std::int64_t frame = 0;
        PrepareCachedRecording(FilePath(), kFileBytes, [&](std::vector<std::int16_t>& chunk) {
            for (std::size_t i = 0; i < chunk.size(); i += kChannels, ++frame) {
                for (int c = 0; c < kChannels; ++c) {
                    const std::int64_t t = (frame + 1000 * c) % 8000;
                    chunk[i + c] = static_cast<std::int16_t>(t < 4000 ? t - 2000 : 6000 - t);
                }
            }
        });
        return true;
    }();
    benchmark::DoNotOptimize(ready);
}

void Open(korvane::FileDataSet& data) {
    PrepareFile();
    OpenBenchRecording(data, FilePath(), kChannels);
}

void Search(benchmark::State& state, korvane::ContinuityTest test) {
    korvane::FileDataSet data;
    Open(data);
    korvane::ContinuitySearchRequest request;
    request.test = test;
    request.channel = 1;
    request.threshold = test == korvane::ContinuityTest::Discontinuity ? 100.0 : 0.5;
    for (auto _ : state) {
        const korvane::ContinuitySearchResult result =
            korvane::FindNextContinuityBreak(*data.MakeFrameReader(), request);
        if (result.found || result.index != kFrames) {
            state.SkipWithError("the recording holds a hit");
        }
        benchmark::DoNotOptimize(result.index);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The baseline: the same channel read in one pass, every block handed to a sink that only
// keeps its last value.
void BulkReadOfTheChannel(benchmark::State& state) {
    korvane::FileDataSet data;
    Open(data);
    const korvane::ReadColumn column{1, false};
    for (auto _ : state) {
        double last = 0;
        const korvane::ReadResult read = data.MakeFrameReader()->ReadFrames(
            0, kFrames, {&column, 1}, [&last](const korvane::FrameBlock& block) {
                last = block.I(0).back();
                return true;
            });
        benchmark::DoNotOptimize(last);
        benchmark::DoNotOptimize(read.frames);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

BENCHMARK(BulkReadOfTheChannel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Search, discontinuity_1GiB, korvane::ContinuityTest::Discontinuity)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Search, duplicate_1GiB, korvane::ContinuityTest::Duplicate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();

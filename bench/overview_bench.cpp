// The overview of a 4 GiB recording (4 channels of 16 bits, 536,870,912 frames), each figure
// beside its baseline measured in the same run on the same cached file:
//
// - view all through the overview, beside the pass over a window of 200 frames (what a
//   view costs when it costs what the screen costs) and beside view all read in full;
// - building the overview, beside the bulk read of every channel over the same file;
// - opening (mapping and checking) the cached overview, which a view pays once.
//
// The file is written once to $KORVANE_BENCH_DIR (it needs 4 GiB of room there, plus about
// 280 MB of overview in $KORVANE_BENCH_DIR/korvane-bench-cache, which XDG_CACHE_HOME is
// set to), and read once so that every run measures the work, not the disk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "overview/overviewcache.h"
#include "viewmodel/timetrace.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFileBytes = std::int64_t{4} << 30;
constexpr std::int64_t kFrames = kFileBytes / (kChannels * 2);
constexpr double kNullValue = 0.0001234567;

const std::string& FilePath() {
    static const std::string path = BenchFolder() + "/korvane-bench-overview-4g.bin";
    return path;
}

void PrepareFile() {
    static const bool ready = [] {
        const std::string cache = BenchFolder() + "/korvane-bench-cache";
        std::filesystem::create_directories(cache);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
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

korvane::OverviewRequest Request() {
    korvane::OverviewRequest request;
    request.dataPath = FilePath();
    return request;
}

// The overview, built by the first benchmark that needs it.
std::shared_ptr<const korvane::OverviewPyramid> Overview(korvane::FileDataSet& data) {
    static std::shared_ptr<const korvane::OverviewPyramid> pyramid;
    if (pyramid == nullptr) {
        pyramid = korvane::BuildOverview(*data.MakeFrameReader(), Request()).pyramid;
        if (pyramid == nullptr) {
            std::abort();
        }
    }
    return pyramid;
}

// The plot's pass as the window runs it, with the statistics strip shown.
void TimePlotPass(benchmark::State& state, std::int64_t span, bool overview) {
    korvane::FileDataSet data;
    Open(data);
    korvane::TimePlotRequest request;
    request.offset = 0;
    request.span = static_cast<double>(span);
    request.sampleCount = data.SampleCount();
    request.extent = static_cast<double>(request.sampleCount);
    request.channels = kChannels;
    request.bits = 16;
    request.analysedChannel = 0;
    request.gatherStatistics = true;
    request.statisticsFullScale = 65536;
    request.nullValue = kNullValue;
    if (overview) {
        request.overview = Overview(data);
    }
    for (auto _ : state) {
        const korvane::TimePlotData plot =
            korvane::RunTimePlotPass(*data.MakeFrameReader(), request);
        benchmark::DoNotOptimize(plot.y.data());
    }
    state.SetItemsProcessed(state.iterations() * span * kChannels);
}

void BM_ViewAllThroughOverview(benchmark::State& state) {
    TimePlotPass(state, kFrames, true);
}
BENCHMARK(BM_ViewAllThroughOverview)->Unit(benchmark::kMillisecond);

// Baseline: a window of 200 frames, read in full.
void BM_Window200Frames(benchmark::State& state) {
    TimePlotPass(state, 200, false);
}
BENCHMARK(BM_Window200Frames)->Unit(benchmark::kMillisecond);

// Baseline: view all, every frame read.
void BM_ViewAllReadInFull(benchmark::State& state) {
    TimePlotPass(state, kFrames, false);
}
BENCHMARK(BM_ViewAllReadInFull)->Unit(benchmark::kMillisecond)->Iterations(2);

// Building the overview from scratch; the counters give the cache's size on disk and its
// share of the data.
void BM_BuildOverview(benchmark::State& state) {
    korvane::FileDataSet data;
    Open(data);
    std::int64_t cacheBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        korvane::DropOverview(*data.MakeFrameReader(), Request());
        state.ResumeTiming();
        const korvane::OverviewResult result =
            korvane::BuildOverview(*data.MakeFrameReader(), Request());
        if (result.pyramid == nullptr) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        cacheBytes = result.pyramid->FileBytes();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["cache_bytes"] = static_cast<double>(cacheBytes);
    state.counters["cache_share_of_data"] =
        static_cast<double>(cacheBytes) / static_cast<double>(kFileBytes);
}
BENCHMARK(BM_BuildOverview)->Unit(benchmark::kMillisecond)->Iterations(2);

// Baseline: the bulk read of every channel of the whole file, values folded into a sum.
void BM_BulkReadAllChannels(benchmark::State& state) {
    korvane::FileDataSet data;
    Open(data);
    for (auto _ : state) {
        const auto reader = data.MakeFrameReader();
        const std::vector<korvane::ReadColumn> columns = korvane::AllChannels(reader->Layout());
        double sum = 0;
        reader->ReadFrames(0, kFrames, columns, [&](const korvane::FrameBlock& block) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                for (const double v : block.I(c)) {
                    sum += v;
                }
            }
            return true;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_BulkReadAllChannels)->Unit(benchmark::kMillisecond)->Iterations(2);

// Mapping and checking the cached overview, once per opened recording.
void BM_OpenCachedOverview(benchmark::State& state) {
    korvane::FileDataSet data;
    Open(data);
    Overview(data);
    const auto reader = data.MakeFrameReader();
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::OpenOverview(*reader, Request()));
    }
}
BENCHMARK(BM_OpenCachedOverview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

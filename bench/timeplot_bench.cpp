// The Time page's data pass beside a plain GetSample pass over the same frames and
// channels, measured in the same run on a cached file: "view all" of a 1 GiB recording
// (4 channels of 16 bits, 134,217,728 frames) and a normal refresh of 10,000 frames.
// Times are CPU times: the machines are shared, and waiting for a core is not the
// code's cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "viewmodel/timetrace.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;
constexpr std::int64_t kFrames = kFileBytes / (kChannels * 2);
constexpr double kNullValue = 0.0001234567;
constexpr std::int64_t kRefreshSpan = 10000;

const std::string& FilePath() {
    static const std::string path = BenchFolder() + "/korvane-bench-timeplot-1g.bin";
    return path;
}

// Four sines with a little deterministic noise, written once and then read once so that
// every run measures the passes, not the disk.
void PrepareFile() {
    static const bool ready = [] {
        std::error_code error;
        if (std::filesystem::file_size(FilePath(), error) !=
            static_cast<std::uintmax_t>(kFileBytes)) {
            std::vector<std::int16_t> table(65536);
            for (std::size_t i = 0; i < table.size(); ++i) {
                table[i] =
                    static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 / 65536));
            }
            std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
            std::vector<std::int16_t> chunk(std::size_t{1} << 20);
            std::uint32_t noise = 12345;
            std::int64_t frame = 0;
            for (std::int64_t written = 0; written < kFileBytes;
                 written += static_cast<std::int64_t>(chunk.size() * 2)) {
                for (std::size_t i = 0; i < chunk.size(); i += kChannels, ++frame) {
                    for (int c = 0; c < kChannels; ++c) {
                        noise = noise * 1664525u + 1013904223u;
                        const auto phase = static_cast<std::uint16_t>(frame * (659 + 1370 * c));
                        chunk[i + c] = static_cast<std::int16_t>(table[phase] + (noise >> 29));
                    }
                }
                out.write(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<std::streamsize>(chunk.size() * 2));
            }
        }
        std::ifstream in(FilePath(), std::ios::binary);
        std::vector<char> buffer(std::size_t{1} << 20);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
        return true;
    }();
    benchmark::DoNotOptimize(ready);
}

void Open(korvane::FileDataSet& data) {
    PrepareFile();
    data.SetFileName(FilePath());
    data.SetChannels(kChannels);
    data.SetBits(16);
    data.SetNullDataValue(kNullValue);
    data.SetEnabled(true);
}

// The baseline: one GetSample per frame and channel, channel after channel.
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

// The plot's pass: four traces reduced to 2000 points each, statistics of channel 0,
// polled as the window polls it.
void TimePlotPass(benchmark::State& state, std::int64_t offset, std::int64_t span) {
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
    request.gatherStatistics = true;
    request.statisticsFullScale = 65536;
    request.nullValue = kNullValue;
    korvane::TimePlotData plot;
    std::int64_t polls = 0;
    const korvane::TimePlotPoll poll = [&polls](std::int64_t) {
        ++polls;
        return false;
    };
    for (auto _ : state) {
        korvane::RunTimePlotPass(data, request, plot, poll);
        benchmark::DoNotOptimize(plot.y.data());
    }
    state.SetItemsProcessed(state.iterations() * span * kChannels);
    state.counters["polls"] = static_cast<double>(polls) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(GetSamplePass, view_all_1GiB, 0, kFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(TimePlotPass, view_all_1GiB, 0, kFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(GetSamplePass, refresh_10000, kFrames / 2, kRefreshSpan)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(TimePlotPass, refresh_10000, kFrames / 2, kRefreshSpan)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

// The spectrogram beside its baselines in the same run: the tile job's frames per second
// beside raw FFTW transforms of the same size on the same samples; the dB step beside a
// plain log10f; a whole-recording picture (spread, then exact on two threads) beside one
// bulk read of the recording, and the picture composed from cached tiles beside a
// 200-frame read. Recording size: $KORVANE_BENCH_SPECTROGRAM_MIB (default 512).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/spectrogramreader.h"
#include "analysis/spectrogramtiles.h"
#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "viewmodel/spectrogrampicture.h"

namespace {

using namespace korvane;

// The step equals the transform size, so frames do not overlap: 2^24 / 1024 = 16,384 frames.
constexpr std::int64_t kPoints = 1024;
constexpr std::int64_t kSamples = std::int64_t{1} << 24;  // 16 M

// A linear congruential generator seeded with 1, so every call returns the same sequence. The job
// and the baselines therefore transform identical samples. Each sample is the top 16 bits of the
// state.
std::vector<std::int16_t> Noise(std::int64_t n) {
    std::vector<std::int16_t> words(static_cast<std::size_t>(n));
    std::uint32_t state = 1;
    for (auto& w : words) {
        state = state * 1664525u + 1013904223u;
        w = static_cast<std::int16_t>(state >> 16);
    }
    return words;
}

const std::string& SixteenMegaSamples() {
    // Static, so the recording is written once per process, on the first call.
    static const std::string path = WriteBenchRecording("spectrogram16m", Noise(kSamples), "");
    return path;
}

std::unique_ptr<FrameReader> ReaderOf(const std::string& path) {
    FileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    return data.MakeFrameReader();
}

SpectrogramSource SourceOf(const FrameReader& reader) {
    SpectrogramSource source;
    source.settings.points = kPoints;
    source.settings.step = kPoints;
    // The frame count comes from SpectrogramRows, given channel 0's frame count and these
    // settings.
    source.frames = SpectrogramRows(reader.ChannelFrames(0), source.settings);
    return source;
}

// Every frame of the 16 M samples through tile jobs at one frame a column.
void BM_TileJobFrames(benchmark::State& state) {
    auto reader = ReaderOf(SixteenMegaSamples());
    SpectrogramTileRequest request;
    request.source = SourceOf(*reader);
    request.frequencyLevel = 1;
    request.tileRows = 2;
    // Integer division, so a trailing partial tile column is not computed.
    const std::int64_t tiles = request.source.Columns(0) / kSpectrogramTileSide;
    for (auto _ : state) {
        for (std::int64_t t = 0; t < tiles; ++t) {
            request.tileColumn = t;
            // Every tile column is recomputed in each iteration; frequencyLevel and tileRows
            // choose the rows each job covers.
            benchmark::DoNotOptimize(ComputeSpectrogramTiles(*reader, request));
        }
    }
    // Counting frames per iteration makes the reported rate frames per second.
    state.SetItemsProcessed(state.iterations() * request.source.frames);
}
BENCHMARK(BM_TileJobFrames)->Unit(benchmark::kMillisecond);

// Baseline: the double-precision real transform the job uses, alone, on the same samples.
void BM_RawFftwDoubleReal(benchmark::State& state) {
    const std::vector<std::int16_t> words = Noise(kSamples);
    double* in = fftw_alloc_real(kPoints);
    // A real-to-complex transform of N values gives N/2 + 1 bins: 1024 gives 513.
    fftw_complex* out = fftw_alloc_complex(kPoints / 2 + 1);
    // FFTW_ESTIMATE builds the plan without trial runs, so planning is quick and leaves the
    // buffers alone.
    fftw_plan plan = fftw_plan_dft_r2c_1d(kPoints, in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        // The condition f + kPoints <= kSamples drops any incomplete tail. Here 2^24 / 1024 =
        // 16,384 whole frames, so none is dropped.
        for (std::int64_t f = 0; f + kPoints <= kSamples; f += kPoints) {
            for (std::int64_t i = 0; i < kPoints; ++i) {
                in[i] = words[static_cast<std::size_t>(f + i)];
            }
            fftw_execute(plan);
            // Touching one output bin keeps each transform from being optimised away.
            benchmark::DoNotOptimize(out[1][0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kSamples / kPoints));
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
BENCHMARK(BM_RawFftwDoubleReal)->Unit(benchmark::kMillisecond);

// Baseline: a single-precision complex transform of the same size, as the analyser runs.
void BM_RawFftwFloatComplex(benchmark::State& state) {
    const std::vector<std::int16_t> words = Noise(kSamples);
    fftwf_complex* in = fftwf_alloc_complex(kPoints);
    fftwf_complex* out = fftwf_alloc_complex(kPoints);
    fftwf_plan plan = fftwf_plan_dft_1d(kPoints, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        for (std::int64_t f = 0; f + kPoints <= kSamples; f += kPoints) {
            for (std::int64_t i = 0; i < kPoints; ++i) {
                // The real part is the sample and the imaginary part is zero, so the input matches
                // the real transform's.
                in[i][0] = words[static_cast<std::size_t>(f + i)];
                in[i][1] = 0.0f;
            }
            fftwf_execute(plan);
            benchmark::DoNotOptimize(out[1][0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kSamples / kPoints));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_RawFftwFloatComplex)->Unit(benchmark::kMillisecond);

// 2^20 powers, each a mantissa in [1, 2) times 2^(−70 … 9). This spans about −210 dB to +33 dB.
// For example, i = 1001 gives 1.001 × 2^(41 − 70).
std::vector<float> Powers() {
    std::vector<float> p(1 << 20);
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = std::ldexp(1.0f + static_cast<float>(i % 1000) / 1000.0f,
                          static_cast<int>(i % 80) - 70);
    }
    return p;
}

void BM_PowerToDbfs(benchmark::State& state) {
    const std::vector<float> p = Powers();
    std::vector<float> db(p.size());
    for (auto _ : state) {
        PowerToDbfs(p.data(), db.data(), p.size());
        benchmark::DoNotOptimize(db.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.size()));
}
BENCHMARK(BM_PowerToDbfs);

// Baseline: the plain library call per value.
void BM_PlainLog10f(benchmark::State& state) {
    const std::vector<float> p = Powers();
    std::vector<float> db(p.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            // dB of a power is 10·log10(p).
            db[i] = 10.0f * log10f(p[i]);
        }
        benchmark::DoNotOptimize(db.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.size()));
}
BENCHMARK(BM_PlainLog10f);

const std::string& LargeRecording() {
    static const std::string path = [] {
        const char* mib = std::getenv("KORVANE_BENCH_SPECTROGRAM_MIB");
        // The MiB count is shifted into bytes; unset, it is 512 MiB = 536,870,912 bytes. A
        // non-numeric value gives 0, and then nothing is written.
        const std::int64_t bytes = (mib != nullptr ? std::atoll(mib) : 512) << 20;
        const std::vector<std::int16_t> chunk = Noise(1 << 20);
        const std::string bin = BenchFolder() + "/spectrogramlarge.bin";
        std::ofstream out(bin, std::ios::binary | std::ios::trunc);
        // chunk holds 2^20 16-bit words, 2 MiB, and the loop writes whole chunks until at least
        // the requested size is written. So the size rounds up to 2 MiB: asking for 3 MiB writes 4
        // MiB.
        for (std::int64_t written = 0; written < bytes; written += 2 << 20) {
            out.write(reinterpret_cast<const char*>(chunk.data()), 2 << 20);
        }
        return bin;
    }();
    return path;
}

// Baseline: one bulk read of the whole recording.
void BM_WholeRecordingBulkRead(benchmark::State& state) {
    auto reader = ReaderOf(LargeRecording());
    // Channel 0, with raw false.
    const ReadColumn column{0, false};
    for (auto _ : state) {
        // The callback discards each block and returns true to keep reading, so only the read
        // itself is timed.
        benchmark::DoNotOptimize(reader->ReadFrames(0, reader->Frames(), std::span(&column, 1),
                                                    [](const FrameBlock&) { return true; }));
    }
    // Two bytes a frame: the recording is 16-bit words read as one channel.
    state.SetBytesProcessed(state.iterations() * reader->Frames() * 2);
}
BENCHMARK(BM_WholeRecordingBulkRead)->Unit(benchmark::kMillisecond)->UseRealTime();

SpectrogramBlockRequest WholeView(const FrameReader& reader, bool exact) {
    SpectrogramBlockRequest request;
    request.source = SourceOf(reader);
    request.exact = exact;
    request.timeLevel = 0;
    // Raises the time level until the whole recording fits in at most 1024 columns, about one per
    // pixel column.
    while (request.source.Columns(request.timeLevel) > 1024) {
        ++request.timeLevel;
    }
    request.columns = request.source.Columns(request.timeLevel);
    request.frequencyLevel = 0;
    request.rows = request.source.Rows(0);
    return request;
}

// The first picture of the whole recording: one frame a pixel column.
void BM_WholeRecordingSpreadPicture(benchmark::State& state) {
    auto reader = ReaderOf(LargeRecording());
    const SpectrogramBlockRequest request = WholeView(*reader, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeSpectrogramBlock(*reader, request));
    }
}
BENCHMARK(BM_WholeRecordingSpreadPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The exact peak picture, its columns shared by two readers on two threads as the view's
// two workers share its tiles.
void BM_WholeRecordingExactPicture(benchmark::State& state) {
    auto first = ReaderOf(LargeRecording());
    auto second = ReaderOf(LargeRecording());
    const SpectrogramBlockRequest whole = WholeView(*first, true);
    for (auto _ : state) {
        // Splits the columns between the two threads. For example, 1001 columns give the left half
        // 500 and the right half 501, with the right starting at column 500.
        SpectrogramBlockRequest left = whole;
        left.columns = whole.columns / 2;
        SpectrogramBlockRequest right = whole;
        right.firstColumn = left.columns;
        right.columns = whole.columns - left.columns;
        // The other half runs on its own thread with its own reader, so the two threads never
        // share a reader.
        std::thread other(
            [&] { benchmark::DoNotOptimize(ComputeSpectrogramBlock(*second, right)); });
        benchmark::DoNotOptimize(ComputeSpectrogramBlock(*first, left));
        other.join();
    }
    state.SetBytesProcessed(state.iterations() * first->Frames() * 2);
}
BENCHMARK(BM_WholeRecordingExactPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000 x 500 picture of the whole recording from tiles in the memory cache.
void BM_CachedPicture(benchmark::State& state) {
    SpectrogramPictureRequest request;
    request.source.settings.points = kPoints;
    request.source.settings.step = kPoints;
    // (4 << 30) / 2 / 1024 = 2,097,152 frames. No file is read; only cached tiles are used.
    request.source.frames = (std::int64_t{4} << 30) / 2 / kPoints;  // a 4 GiB recording
    request.sampleRate = 1e6;
    // Time runs from 0 to frames × 1024 samples, and frequency from 0 to 5e5, half of the 1 MHz
    // sample rate.
    request.view = {0.0, static_cast<double>(request.source.frames * kPoints), 0.0, 5e5};
    request.width = 1000;
    request.height = 500;
    const int lt = SpectrogramTimeLevel(request);
    const int lf = SpectrogramFrequencyLevel(request);
    SpectrogramTileCache cache;
    // Using c × side < columns includes a partial last tile, so every tile the composition may ask
    // for at levels lt and lf is in the cache.
    for (std::int64_t c = 0; c * kSpectrogramTileSide < request.source.Columns(lt); ++c) {
        for (std::int64_t r = 0; r * kSpectrogramTileSide < request.source.Rows(lf); ++r) {
            auto tile = std::make_shared<SpectrogramTile>();
            tile->key = {lt, lf, c, r};
            tile->exact = true;
            // Constant −50 dB content, marked exact.
            tile->db.assign(kSpectrogramTileSide * kSpectrogramTileSide, -50.0f);
            cache.Insert(tile);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposeSpectrogram(
            request, [&](const SpectrogramTileKey& key) { return cache.Find(key); }));
    }
}
BENCHMARK(BM_CachedPicture)->Unit(benchmark::kMillisecond);

// Baseline: the read behind a 200-frame Time view.
void BM_Read200Frames(benchmark::State& state) {
    auto reader = ReaderOf(SixteenMegaSamples());
    const ReadColumn column{0, false};
    std::int64_t at = 0;
    for (auto _ : state) {
        // Steps by 7919 × 200 = 1,583,800, taken modulo kSamples − 200. The reads land at
        // scattered offsets, and each 200-frame read stays inside the recording.
        at = (at + 7919 * 200) % (kSamples - 200);
        benchmark::DoNotOptimize(reader->ReadFrames(at, 200, std::span(&column, 1),
                                                    [](const FrameBlock&) { return true; }));
    }
}
BENCHMARK(BM_Read200Frames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

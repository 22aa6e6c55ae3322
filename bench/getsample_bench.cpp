// GetSample throughput over a cached 256 MiB file, for each sample encoding, and the bulk
// read (FrameReader) of one channel of four for each element type, beside two baselines
// measured in the same run on the same bytes: memcpy of the whole image, and a plain loop
// that decodes the same values straight from memory. Every reader adds each value to a
// running sum, as the plain loop does. Rates are per CPU second: the machines are shared,
// and waiting for a core is not the code's cost.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "alloccounter.h"
#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "datasource/sampleconversion.h"

namespace {

// 256 MiB is 268,435,456 bytes, a multiple of 16, so every frame size used below divides it
// exactly; for example, 8-byte frames of four int16 give 33,554,432 frames.
constexpr std::int64_t kImageBytes = std::int64_t{256} << 20;

// A function-local static builds the path once, so every caller gets the same string inside
// BenchFolder().
const std::string& ImagePath() {
    static const std::string path = BenchFolder() + "/korvane-bench-256m.bin";
    return path;
}

// The image in memory: the baselines read it, and it is written to the file once.
const std::vector<std::uint8_t>& Image() {
    // Built once, on the first call. The fixed seed 2048 makes the bytes identical in every run,
    // which is what lets the file check below reuse a file left by an earlier run.
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kImageBytes));
        std::mt19937_64 random(2048);
        // The image size is a multiple of 8, so the loop writes whole 64-bit words only. memcpy
        // places each word without caring about alignment.
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(&bytes[i], &word, 8);
        }
        std::error_code error;
        // The file is rewritten only when its size differs or its first 4096 bytes differ from the
        // image. The head is read only when the size matches, because || short-circuits. If
        // file_size fails, it returns static_cast<uintmax_t>(-1), which never equals the size, so
        // the file is written.
        if (std::filesystem::file_size(ImagePath(), error) != bytes.size() || [&] {
                std::ifstream in(ImagePath(), std::ios::binary);
                std::vector<char> head(4096);
                in.read(head.data(), 4096);
                return std::memcmp(head.data(), bytes.data(), 4096) != 0;
            }()) {
            // trunc drops any old content before the whole image is written.
            std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), kImageBytes);
        }
        // Read the file once so that every run measures decoding, not the disk.
        std::ifstream in(ImagePath(), std::ios::binary);
        // The data read in 1 MiB chunks is thrown away. The loop stops at end of file or on a
        // failed read.
        std::vector<char> chunk(1 << 20);
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
        return bytes;
    }();
    return image;
}

// Holds the settings that OpenImage passes to the data set's setters.
struct Format {
    korvane::DataType type;
    int bits;
    int channels;
    bool complex;
};

// These values index kFormats, so both lists must stay in the same order. PlainLoopFromMemory also
// switches on them.
enum FormatId {
    kInt16OneOfFour,
    kInt12,
    kComplex16,
    kIeee,
    kTi,
    kALaw,
    kMuLaw,
    kInt12OneOfFour,
    kComplex16OneOfFour,
    kIeeeOneOfFour,
    kTiOneOfFour,
    kALawOneOfFour,
    kMuLawOneOfFour,
};

// For example, kInt12OneOfFour is index 7 and selects {Int, 12, 4, false}.
const Format kFormats[] = {
    {korvane::DataType::Int, 16, 4, false},     {korvane::DataType::Int, 12, 1, false},
    {korvane::DataType::Int, 16, 1, true},      {korvane::DataType::Float, 32, 1, false},
    {korvane::DataType::TiFloat, 32, 1, false}, {korvane::DataType::ALaw, 16, 1, false},
    {korvane::DataType::MuLaw, 16, 1, false},   {korvane::DataType::Int, 12, 4, false},
    {korvane::DataType::Int, 16, 4, true},      {korvane::DataType::Float, 32, 4, false},
    {korvane::DataType::TiFloat, 32, 4, false}, {korvane::DataType::ALaw, 16, 4, false},
    {korvane::DataType::MuLaw, 16, 4, false},
};

// The file as a data set of the format, its last channel current.
void OpenImage(korvane::FileDataSet& data, const Format& format) {
    // Called only for its side effect: the file exists and has been read once before the data set
    // opens it.
    Image();
    data.SetFileName(ImagePath());
    data.SetType(format.type);
    data.SetBits(format.bits);
    data.SetChannels(format.channels);
    data.SetComplex(format.complex);
    // With four channels this is channel 3, the same slot the plain loops read at the end of each
    // frame; with one channel it is channel 0.
    data.SetChannel(format.channels - 1);
    data.SetEnabled(true);
}

void GetSampleFromFile(benchmark::State& state, FormatId id) {
    const Format& format = kFormats[id];
    korvane::FileDataSet data;
    OpenImage(data, format);
    // Taken once from the data set, outside the timed loop.
    const std::int64_t count = data.SampleCount();
    // Summed over all iterations, not divided per iteration as in BulkReadFromFile.
    std::int64_t allocations = 0;
    for (auto _ : state) {
        // The previous iteration left the position at the end, so each pass starts again from the
        // first sample.
        data.Seek(0);
        double sum = 0;
        const std::int64_t before = AllocationCount();
        for (std::int64_t k = 0; k < count; ++k) {
            const korvane::ComplexSample s = data.GetSample();
            sum += s.I().GetDouble() + s.Q().GetDouble();
        }
        allocations += AllocationCount() - before;
        benchmark::DoNotOptimize(sum);
    }
    // Bytes count the whole image even when only one channel of four is decoded, so the rates
    // compare directly with MemcpyImage.
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["allocations"] = static_cast<double>(allocations);
}

// The last channel of the format read in bulk through a reader of the data set.
void BulkReadFromFile(benchmark::State& state, FormatId id) {
    const Format& format = kFormats[id];
    korvane::FileDataSet data;
    OpenImage(data, format);
    const std::int64_t count = data.SampleCount();
    const korvane::ReadColumn column{format.channels - 1, false};
    std::int64_t allocations = 0;
    for (auto _ : state) {
        const std::int64_t before = AllocationCount();
        // The reader is created inside the timed loop and inside the allocation window, so its
        // construction counts in both figures.
        const std::unique_ptr<korvane::FrameReader> reader = data.MakeFrameReader();
        double sum = 0;
        reader->ReadFrames(0, count, {&column, 1}, [&sum](const korvane::FrameBlock& block) {
            // The same sums as the plain loop's: I + Q per frame for complex data.
            const std::span<const double> i = block.I(0);
            const std::span<const double> q = block.Q(0);
            if (q.empty()) {
                for (const double v : i) {
                    sum += v;
                }
            } else {
                for (std::size_t k = 0; k < i.size(); ++k) {
                    sum += i[k] + q[k];
                }
            }
            // The callback returns true for every block.
            return true;
        });
        allocations += AllocationCount() - before;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    // Total allocations divided by iterations gives the count per bulk read.
    state.counters["allocations_per_read"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// memcpy loads a word from any byte address with no alignment or aliasing constraint, in native
// byte order.
template <typename Word>
Word Load(const std::uint8_t* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The same values decoded by a loop written for the one format, from memory.
void PlainLoopFromMemory(benchmark::State& state, FormatId id) {
    const std::uint8_t* image = Image().data();
    // Reassigned in every iteration by the switch; the value is the same each time, so the count
    // reported after the loop is correct.
    std::int64_t count = 0;
    for (auto _ : state) {
        double sum = 0;
        switch (id) {
            case kInt16OneOfFour:
                // Four int16 per 8-byte frame; the last channel sits at byte 6.
                count = kImageBytes / 8;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += Load<std::int16_t>(image + k * 8 + 6);
                }
                break;
            case kInt12:
                count = kImageBytes / 2;
                for (std::int64_t k = 0; k < count; ++k) {
                    const auto raw = Load<std::uint16_t>(image + k * 2);
                    // The shift left by 4 moves bit 11 into the sign bit, and the signed shift
                    // right by 4 sign-extends the low 12 bits. For example, raw 0x0800 becomes
                    // 0x8000, which is -32768, and then -2048. The top 4 bits of raw are dropped.
                    sum += static_cast<std::int16_t>(static_cast<std::uint16_t>(raw << 4)) >> 4;
                }
                break;
            case kComplex16:
                count = kImageBytes / 4;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum +=
                        Load<std::int16_t>(image + k * 4) + Load<std::int16_t>(image + k * 4 + 2);
                }
                break;
            case kIeee:
                count = kImageBytes / 4;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += Load<float>(image + k * 4);
                }
                break;
            case kTi:
                count = kImageBytes / 4;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::TiToFloat(Load<std::uint32_t>(image + k * 4));
                }
                break;
            case kALaw:
                // One byte per sample, so the count equals the byte count.
                count = kImageBytes;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::ALawToLinear(image[k]);
                }
                break;
            case kMuLaw:
                count = kImageBytes;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::MuLawToLinear(image[k]);
                }
                break;
            case kInt12OneOfFour:
                // 12-bit values in 16-bit containers, four per 8-byte frame, decoded as in kInt12.
                count = kImageBytes / 8;
                for (std::int64_t k = 0; k < count; ++k) {
                    const auto raw = Load<std::uint16_t>(image + k * 8 + 6);
                    sum += static_cast<std::int16_t>(static_cast<std::uint16_t>(raw << 4)) >> 4;
                }
                break;
            case kComplex16OneOfFour:
                count = kImageBytes / 16;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += Load<std::int16_t>(image + k * 16 + 12) +
                           Load<std::int16_t>(image + k * 16 + 14);
                }
                break;
            case kIeeeOneOfFour:
                // Four 4-byte words per frame; the last starts at byte 12.
                count = kImageBytes / 16;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += Load<float>(image + k * 16 + 12);
                }
                break;
            case kTiOneOfFour:
                count = kImageBytes / 16;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::TiToFloat(Load<std::uint32_t>(image + k * 16 + 12));
                }
                break;
            case kALawOneOfFour:
                // Four one-byte samples per frame; the last is at byte 3.
                count = kImageBytes / 4;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::ALawToLinear(image[k * 4 + 3]);
                }
                break;
            case kMuLawOneOfFour:
                count = kImageBytes / 4;
                for (std::int64_t k = 0; k < count; ++k) {
                    sum += korvane::MuLawToLinear(image[k * 4 + 3]);
                }
                break;
        }
        // Keeps the sum observable so that the decode loops cannot be removed.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void MemcpyImage(benchmark::State& state) {
    const std::vector<std::uint8_t>& image = Image();
    // The destination is allocated before timing, so each iteration measures only the copy.
    std::vector<std::uint8_t> copy(image.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.data(), image.size());
        benchmark::DoNotOptimize(copy.data());
        // Forces the copied bytes to count as written, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

}  // namespace

BENCHMARK(MemcpyImage)->Unit(benchmark::kMillisecond);

// Each format gets its GetSample run and its plain loop under the same capture name, listed next
// to each other.
#define KORVANE_FORMAT_BENCH(name, id)                                             \
    BENCHMARK_CAPTURE(GetSampleFromFile, name, id)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(PlainLoopFromMemory, name, id)->Unit(benchmark::kMillisecond)

KORVANE_FORMAT_BENCH(int16_one_of_four, kInt16OneOfFour);
KORVANE_FORMAT_BENCH(int12_in_16, kInt12);
KORVANE_FORMAT_BENCH(complex16, kComplex16);
KORVANE_FORMAT_BENCH(ieee_float, kIeee);
KORVANE_FORMAT_BENCH(ti_float, kTi);
KORVANE_FORMAT_BENCH(alaw, kALaw);
KORVANE_FORMAT_BENCH(mulaw, kMuLaw);

// The bulk read of one channel of four, per element type, beside the plain loop over the
// same bytes.
#define KORVANE_BULK_BENCH(name, id)                                              \
    BENCHMARK_CAPTURE(BulkReadFromFile, name, id)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(PlainLoopFromMemory, name, id)->Unit(benchmark::kMillisecond)

KORVANE_BULK_BENCH(bulk_int16_one_of_four, kInt16OneOfFour);
KORVANE_BULK_BENCH(bulk_int12_one_of_four, kInt12OneOfFour);
KORVANE_BULK_BENCH(bulk_complex16_one_of_four, kComplex16OneOfFour);
KORVANE_BULK_BENCH(bulk_ieee_one_of_four, kIeeeOneOfFour);
KORVANE_BULK_BENCH(bulk_ti_one_of_four, kTiOneOfFour);
KORVANE_BULK_BENCH(bulk_alaw_one_of_four, kALawOneOfFour);
KORVANE_BULK_BENCH(bulk_mulaw_one_of_four, kMuLawOneOfFour);

// Supplies main, which runs every registered benchmark in registration order.
BENCHMARK_MAIN();

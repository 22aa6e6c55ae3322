// The conversions of a 256 MiB recording (4 channels of 16 bits, 33,554,432 frames), each
// beside a baseline measured in the same run on the same cached file:
// - binary to text with the default format "% 11.6f " beside a plain C loop that formats
//   the same values with the same format (snprintf) into a buffer;
// - interleave beside the bulk read alone of the same frames and channels, and beside a
//   plain write of as many bytes to a new file in the same folder (write, fsync, rename),
//   the part of its cost that is the system's: together they bound what it can reach.
// The conversions write their output into the bench folder (set KORVANE_BENCH_DIR to a
// folder with room: the text is 1.7 GB) and remove it afterwards. Times are CPU times of
// the process: the machines are shared, and waiting for a core is not the code's cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "settings/fileconversion.h"

namespace {

constexpr int kChannels = 4;
constexpr std::int64_t kFileBytes = std::int64_t{256} << 20;
constexpr const char* kFormat = "% 11.6f ";

std::string InFolder(const char* name) {
    return BenchFolder() + "/" + name;
}

const std::string& FilePath() {
    static const std::string path = InFolder("korvane-bench-conversion-256m.bin");
    return path;
}

// Four sines with a little deterministic noise, written once and then read once so that
// every run measures the conversions, not the disk.
void PrepareFile() {
    static const bool ready = [] {
        std::error_code error;
        if (std::filesystem::file_size(FilePath(), error) !=
            static_cast<std::uintmax_t>(kFileBytes)) {
            std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
            std::vector<std::int16_t> chunk(std::size_t{1} << 20);
            std::uint32_t noise = 12345;
            std::int64_t frame = 0;
            for (std::int64_t written = 0; written < kFileBytes;
                 written += static_cast<std::int64_t>(chunk.size() * 2)) {
                for (std::size_t i = 0; i < chunk.size(); i += kChannels, ++frame) {
                    for (int c = 0; c < kChannels; ++c) {
                        noise = noise * 1664525u + 1013904223u;
                        chunk[i + c] = static_cast<std::int16_t>(
                            8000 * std::sin(static_cast<double>(frame) * (0.001 + 0.0007 * c)) +
                            (noise >> 29));
                    }
                }
                out.write(reinterpret_cast<const char*>(chunk.data()),
                          static_cast<std::streamsize>(chunk.size() * 2));
            }
        }
        std::ofstream(InFolder("korvane-bench-conversion-256m.bdd"), std::ios::trunc)
            << "[Data]\nNumber of Channels=" << kChannels << "\nSignificant Bits=16\n";
        std::ifstream in(FilePath(), std::ios::binary);
        std::vector<char> buffer(std::size_t{1} << 20);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
        return true;
    }();
    (void)ready;
}

std::unique_ptr<korvane::FileDataSet> Open() {
    PrepareFile();
    auto data = std::make_unique<korvane::FileDataSet>();
    data->SetChannels(kChannels);
    data->SetBits(16);
    data->SetFileName(FilePath());
    data->SetEnabled(true);
    return data;
}

const std::int16_t* Words() {
    static const std::int16_t* words = [] {
        PrepareFile();
        return static_cast<const std::int16_t*>(MapBenchFile(FilePath(), kFileBytes));
    }();
    return words;
}

void BinaryToTextJob(benchmark::State& state) {
    auto data = Open();
    const std::string out = InFolder("korvane-bench-conversion-256m.txt");
    for (auto _ : state) {
        const auto reader = data->MakeFrameReader();
        korvane::BinaryToTextRequest request{
            out, FilePath(), *korvane::UserFormat::Parse(kFormat, korvane::kFloatingFormats), true};
        const korvane::ConversionResult result = korvane::BinaryToText(*reader, request, {}, {});
        if (result.status != korvane::JobStatus::Complete) {
            state.SkipWithError(result.error.c_str());
        }
    }
    std::filesystem::remove(out);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The same values formatted with the same format by snprintf into a buffer of the size the
// conversion hands to the file, which is then dropped.
void PlainFormatLoop(benchmark::State& state) {
    const std::int16_t* words = Words();
    const std::size_t count = static_cast<std::size_t>(kFileBytes / 2);
    std::vector<char> buffer((std::size_t{1} << 20) + 256);
    for (auto _ : state) {
        std::size_t used = 0;
        std::size_t flushed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            used += static_cast<std::size_t>(
                std::snprintf(buffer.data() + used, 256, kFormat, static_cast<double>(words[i])));
            if ((i + 1) % kChannels == 0) {
                buffer[used++] = '\n';
            }
            if (used >= (std::size_t{1} << 20)) {
                benchmark::DoNotOptimize(buffer.data());
                flushed += used;
                used = 0;
            }
        }
        benchmark::DoNotOptimize(flushed + used);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void InterleaveJob(benchmark::State& state) {
    auto data = Open();
    korvane::InterleaveRequest request;
    request.output = InFolder("korvane-bench-conversion-256m_.bin");
    request.source = FilePath();
    request.description = InFolder("korvane-bench-conversion-256m_.bdd");
    request.sourceDescription = InFolder("korvane-bench-conversion-256m.bdd");
    request.overwrite = true;
    for (auto _ : state) {
        const auto reader = data->MakeFrameReader();
        const korvane::ConversionResult result = korvane::Interleave(*reader, request, {}, {});
        if (result.status != korvane::JobStatus::Complete) {
            state.SkipWithError(result.error.c_str());
        }
    }
    std::filesystem::remove(request.output);
    std::filesystem::remove(request.description);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The bulk read of every channel alone, as the interleave reads them.
void BulkReadAlone(benchmark::State& state) {
    auto data = Open();
    for (auto _ : state) {
        const auto reader = data->MakeFrameReader();
        const std::vector<korvane::ReadColumn> columns = korvane::AllChannels(reader->Layout());
        double sum = 0;
        reader->ReadFrames(0, reader->Frames(), columns, [&](const korvane::FrameBlock& block) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                sum += block.I(c)[0];
            }
            return true;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// 256 MiB written to a new file in the bench folder in 1 MiB pieces, flushed to disk and
// renamed over the previous one, as a conversion's output is.
void PlainWriteAlone(benchmark::State& state) {
    const std::string out = InFolder("korvane-bench-conversion-write.bin");
    const std::string temp = out + ".tmp";
    std::vector<char> piece(std::size_t{1} << 20, '\x5A');
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        bool ok = fd >= 0;
        for (std::int64_t done = 0; ok && done < kFileBytes;
             done += static_cast<std::int64_t>(piece.size())) {
            ok = ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
        }
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), out.c_str()) == 0;
        if (!ok) {
            state.SkipWithError("cannot write the bench folder");
        }
    }
    std::filesystem::remove(out);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

BENCHMARK(BinaryToTextJob)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(PlainFormatLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(InterleaveJob)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BulkReadAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(PlainWriteAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

BENCHMARK_MAIN();

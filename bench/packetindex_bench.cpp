// Indexing a 1 GiB packet file (two devices interleaved packet by packet) from its headers,
// beside a plain read of the same file in the same run; and what the index costs in
// memory per packet. The file is written once per run into the bench folder
// ($KORVANE_BENCH_DIR) and removed at exit; the first pass over it warms the cache, so
// both figures are of a cached file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "datasource/packetfiledataset.h"

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{1} << 30;
constexpr std::size_t kReadBlock = 256 * 1024;

// One file per payload size, written on first use and removed at exit.
class PacketFiles {
public:
    ~PacketFiles() {
        for (const auto& [payload, path] : m_paths) {
            std::remove(path.c_str());
        }
    }
    const std::string& Of(std::int64_t payloadBytes) {
        auto found = m_paths.find(payloadBytes);
        if (found == m_paths.end()) {
            found = m_paths.emplace(payloadBytes, Write(payloadBytes)).first;
        }
        return found->second;
    }

private:
    static std::string Write(std::int64_t payloadBytes) {
        const std::string path =
            BenchFolder() + "/korvane-index-" + std::to_string(payloadBytes) + ".pkt";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const std::int64_t words = 2 + payloadBytes / 4;
        std::vector<std::uint32_t> packet(static_cast<std::size_t>(words));
        for (std::size_t i = 2; i < packet.size(); ++i) {
            packet[i] = static_cast<std::uint32_t>(i * 2654435761u);
        }
        const std::int64_t count = kFileBytes / (4 * words);
        for (std::int64_t n = 0; n < count; ++n) {
            packet[0] = std::uint32_t(1 + n % 2) << 24 | static_cast<std::uint32_t>(words);
            packet[1] = static_cast<std::uint32_t>(n);
            std::fwrite(packet.data(), 4, packet.size(), file);
        }
        std::fclose(file);
        return path;
    }

    std::map<std::int64_t, std::string> m_paths;
};

PacketFiles& Files() {
    static PacketFiles files;
    return files;
}

std::int64_t FileSize(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const std::int64_t size = ::lseek(fd, 0, SEEK_END);
    ::close(fd);
    return size;
}

// The baseline: every byte of the file read once, in blocks of the read-ahead's size.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = Files().Of(state.range(0));
    std::vector<char> block(kReadBlock);
    std::int64_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        std::int64_t offset = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
            if (got <= 0) {
                break;
            }
            benchmark::DoNotOptimize(block[0]);
            offset += got;
        }
        ::close(fd);
        total += offset;
    }
    state.SetBytesProcessed(total);
}

// The index made from the headers, as the first SampleCount makes it.
void BM_IndexPackets(benchmark::State& state) {
    const std::string& path = Files().Of(state.range(0));
    const std::int64_t size = FileSize(path);
    double bytesPerPacket = 0;
    double packets = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        korvane::PacketFileDataSet data;
        data.SetFileName(path);
        data.SetChannels(2);
        data.SetDevices(2);
        data.SetEnabled(true);
        samples = data.SampleCount();
        const korvane::PacketIndex& index = data.Index();
        packets = static_cast<double>(index.Entries());
        bytesPerPacket = static_cast<double>(index.EntryBytes()) / packets;
    }
    benchmark::DoNotOptimize(samples);
    state.SetBytesProcessed(size * static_cast<std::int64_t>(state.iterations()));
    state.counters["packets"] = packets;
    state.counters["index_bytes_per_packet"] = bytesPerPacket;
}

// Payloads of 64 bytes (15 Mi packets) and of 4 KiB (a quarter of a million), each index
// beside the plain read of its file.
BENCHMARK(BM_PlainRead)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexPackets)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRead)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexPackets)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

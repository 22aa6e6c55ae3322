// Sequential read of one device's stream from a packet file of 256 MiB (two devices
// interleaved packet by packet, 4 KiB payloads), beside the read of the same samples
// from a disk file holding both devices' samples as two interleaved channels.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/packetfiledataset.h"

namespace {

// 2048 samples of 2 bytes each make a 4096-byte payload.
constexpr std::int64_t kPayloadSamples = 2048;  // 4 KiB of 16-bit samples
// 268,435,456 bytes / 2 devices / 4096 bytes per payload = 32,768 packets per device.
constexpr std::int64_t kPacketsPerDevice = 256 * 1024 * 1024 / 2 / (2 * kPayloadSamples);
// 32,768 packets × 2048 samples = 67,108,864 samples per device.
constexpr std::int64_t kSamplesPerDevice = kPacketsPerDevice * kPayloadSamples;

// Deterministic, so the check in ReadStream can recompute any sample. The cast wraps the value to
// 16 bits, and the 1000 offset keeps the two devices' values apart.
std::uint16_t SampleValue(int device, std::int64_t k) {
    return static_cast<std::uint16_t>(k * 7 + device * 1000);
}

// Writes the two files once per run and removes them at exit.
struct Files {
    std::string folder;
    std::string packets;
    std::string disk;

    Files() {
        const char* base = std::getenv("TMPDIR");
        // Uses TMPDIR when it is set and non-empty, otherwise /tmp. mkdtemp replaces the XXXXXX in
        // place through the string's writable buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        folder = pattern;
        packets = folder + "/stream.pkt";
        disk = folder + "/stream.bin";
        std::FILE* p = std::fopen(packets.c_str(), "wb");
        std::FILE* d = std::fopen(disk.c_str(), "wb");
        // Two header words plus 1024 words of payload: 1026 words, or 4104 bytes, per packet.
        std::vector<std::uint32_t> packet(2 + kPayloadSamples / 2);
        std::vector<std::uint16_t> events(2 * kPayloadSamples);
        for (std::int64_t n = 0; n < kPacketsPerDevice; ++n) {
            for (int device = 0; device < 2; ++device) {
                // Word 0 holds the device number (1 or 2) in its top byte and the packet length in
                // words (1026) below it; word 1 is the packet's sequence number n.
                packet[0] =
                    std::uint32_t(device + 1) << 24 | static_cast<std::uint32_t>(packet.size());
                packet[1] = static_cast<std::uint32_t>(n);
                auto* values = reinterpret_cast<std::uint16_t*>(packet.data() + 2);
                for (std::int64_t i = 0; i < kPayloadSamples; ++i) {
                    const std::int64_t k = n * kPayloadSamples + i;
                    values[i] = SampleValue(device, k);
                    // Device d's sample i is stored at slot 2i + d. This lays out the disk file as
                    // two-channel frames holding the same values as the two packet streams.
                    events[static_cast<std::size_t>(2 * i + device)] = values[i];
                }
                std::fwrite(packet.data(), 4, packet.size(), p);
            }
            // Written once per n, after both devices' packets: 4096 samples, or 8 KiB.
            std::fwrite(events.data(), 2, events.size(), d);
        }
        std::fclose(p);
        std::fclose(d);
    }
    // Runs when the static is destroyed at exit and removes the folder with both files.
    ~Files() { std::filesystem::remove_all(folder); }
};

// The first call writes both files. Both benchmark functions call this before ReadStream, so the
// writing happens outside the timed loop.
const Files& TheFiles() {
    static const Files files;
    return files;
}

// Reads every sample of channel 0 and checks a few on the way.
template <class Set>
void ReadStream(benchmark::State& state, const std::string& path, int devices) {
    std::int64_t total = 0;
    for (auto _ : state) {
        // The data set is built and opened inside the timed loop, so opening it counts in each
        // iteration.
        Set data;
        data.SetFileName(path);
        data.SetChannels(2);
        // 1 for the two-channel disk file and 2 for the packet file, whose channel 0 is then read
        // as device 1's stream.
        data.SetDevices(devices);
        data.SetBits(16);
        // Unsigned polarity matches the uint16 values that were written, so GetInt can be compared
        // with SampleValue.
        data.SetPolarity(korvane::PolarityType::Unsigned);
        data.SetEnabled(true);
        data.SetChannel(0);
        data.Seek(0);
        std::int64_t sum = 0;
        std::int64_t k = 0;
        for (; k < kSamplesPerDevice; ++k) {
            sum += data.GetSample().I().GetInt();
        }
        benchmark::DoNotOptimize(sum);
        // Compares the last sample of channel 0, read by element, with the value the writer
        // stored. A mismatch marks the run as failed.
        if (data.GetElement(kSamplesPerDevice - 1).I().GetInt() !=
            SampleValue(0, kSamplesPerDevice - 1)) {
            state.SkipWithError("wrong sample read");
        }
        total += k;
    }
    state.SetItemsProcessed(total);
    // Two bytes per 16-bit sample.
    state.SetBytesProcessed(total * 2);
}

void BM_DiskFileChannel(benchmark::State& state) {
    ReadStream<korvane::FileDataSet>(state, TheFiles().disk, 1);
}

void BM_PacketFileDevice(benchmark::State& state) {
    ReadStream<korvane::PacketFileDataSet>(state, TheFiles().packets, 2);
}

BENCHMARK(BM_DiskFileChannel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PacketFileDevice)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

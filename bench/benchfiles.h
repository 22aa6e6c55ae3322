#pragma once
// Where the benchmarks keep their recordings ($KORVANE_BENCH_DIR, else $TMPDIR, else /tmp)
// and how a recording of 16-bit words is written there with its description.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "datasource/filedataset.h"

inline std::string BenchFolder() {
    const char* dir = std::getenv("KORVANE_BENCH_DIR");
    const char* tmp = std::getenv("TMPDIR");
    return dir != nullptr ? dir : (tmp != nullptr ? tmp : "/tmp");
}

// Writes NAME.bin (the words, little-endian as this machine stores them) and NAME.bdd
// ("[Data]" and the given keys, one per line) into the bench folder; returns the .bin path.
inline std::string WriteBenchRecording(const std::string& name,
                                       const std::vector<std::int16_t>& words,
                                       const std::string& dataKeys) {
    const std::string bin = BenchFolder() + "/" + name + ".bin";
    std::ofstream(bin, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * sizeof(std::int16_t)));
    std::ofstream(BenchFolder() + "/" + name + ".bdd", std::ios::trunc) << "[Data]\n" << dataKeys;
    return bin;
}

// Writes a recording of `bytes` bytes to path unless a file of that size is there already,
// a chunk of 16-bit words at a time as fill makes them (each call the next chunk), then
// reads it through once, so that every run measures the passes, not the disk.
inline void PrepareCachedRecording(const std::string& path, std::int64_t bytes,
                                   const std::function<void(std::vector<std::int16_t>&)>& fill) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != static_cast<std::uintmax_t>(bytes)) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<std::int16_t> chunk(std::size_t{1} << 20);
        for (std::int64_t written = 0; written < bytes;
             written += static_cast<std::int64_t>(chunk.size() * 2)) {
            fill(chunk);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size() * 2));
        }
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(std::size_t{1} << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
}

// The first bytes of a cached file in memory: a shared read-only mapping, populated at
// once, kept for the rest of the run. Aborts when the file cannot be mapped.
inline const void* MapBenchFile(const std::string& path, std::int64_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* view = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ,
                        MAP_SHARED | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        std::abort();
    }
    return view;
}

// Makes path a recording of bytes bytes of 16-bit frames of channels channels, each a sine
// of its own frequency with a little deterministic noise (kept when the file already has
// that size), read once so that a benchmark measures the work, not the disk.
inline void PrepareSineRecording(const std::string& path, std::int64_t bytes, int channels) {
    std::vector<std::int16_t> table(65536);
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159265358979 / 65536));
    }
    std::uint32_t noise = 12345;
    std::int64_t frame = 0;
    PrepareCachedRecording(path, bytes, [&](std::vector<std::int16_t>& chunk) {
        for (std::size_t i = 0; i < chunk.size();
             i += static_cast<std::size_t>(channels), ++frame) {
            for (int c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const auto phase = static_cast<std::uint16_t>(frame * (659 + 1370 * c));
                chunk[i + static_cast<std::size_t>(c)] =
                    static_cast<std::int16_t>(table[phase] + (noise >> 29));
            }
        }
    });
}

// Opens data on the 16-bit recording at path, read only: the benchmarks only read.
inline void OpenBenchRecording(korvane::FileDataSet& data, const std::string& path, int channels) {
    data.SetFileName(path);
    data.SetChannels(channels);
    data.SetBits(16);
    data.SetReadOnly(true);
    data.SetEnabled(true);
}

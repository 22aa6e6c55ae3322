#pragma once
// Where the benchmarks keep their recordings ($KORVANE_BENCH_DIR, else $TMPDIR, else /tmp)
// and how a recording of 16-bit words is written there with its description.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

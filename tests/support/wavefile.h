#pragma once
// A canonical WAV file for tests: the 16-byte "fmt " chunk and the "data" chunk, so the
// samples start at byte 44.

#include <cstdint>
#include <string>

namespace korvane::test {

inline std::string WaveBytes(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                             std::uint16_t bits, const std::string& data) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>(value >> (8 * i)));
        }
    };
    const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    bytes += "RIFF";
    put(static_cast<std::uint32_t>(36 + data.size()), 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(format, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * block, 4);
    put(block, 2);
    put(bits, 2);
    bytes += "data";
    put(static_cast<std::uint32_t>(data.size()), 4);
    return bytes + data;
}

}  // namespace korvane::test

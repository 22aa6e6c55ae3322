#pragma once
// A recording whose values say where they lie: 2 channels of unsigned 16-bit frames,
// channel c of frame k holding (2k + c) mod 2^16, written into a test's folder and opened
// as a disk file data set.

#include <cstdint>
#include <memory>
#include <string>

#include "datasource/filedataset.h"
#include "support/tempfolder.h"

namespace korvane::test {

inline std::string WriteCountingRecording(const TempFolder& folder, std::int64_t frames) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(frames) * 4);
    for (std::int64_t k = 0; k < frames; ++k) {
        for (int c = 0; c < 2; ++c) {
            const auto v = static_cast<std::uint16_t>(2 * k + c);
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
    }
    return folder.Write("counting.bin", bytes);
}

inline std::unique_ptr<FileDataSet> OpenCountingRecording(const std::string& path) {
    auto data = std::make_unique<FileDataSet>();
    data->SetFileName(path);
    data->SetChannels(2);
    data->SetPolarity(PolarityType::Unsigned);
    data->SetEnabled(true);
    return data;
}

}  // namespace korvane::test

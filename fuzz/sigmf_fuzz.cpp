// Arbitrary bytes as SigMF metadata (and as a SigMF archive): parse them, describe a
// small data file from them, read every sample so described, and write the metadata
// back for export. Nothing may crash, allocate without bound, describe a read beyond the
// data file, or write metadata that does not read back as the layout it states.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "datasource/filedataset.h"
#include "memoryfile.h"
#include "sigmf/sigmfarchive.h"
#include "sigmf/sigmfexport.h"
#include "sigmf/sigmfmetadata.h"
#include "sigmf/sigmfrecording.h"

namespace {

constexpr std::size_t kDataBytes = 96;

// The scratch pair NAME.sigmf-meta / NAME.sigmf-data, removed when the fuzzer exits.
struct ScratchPair {
    std::string base = "/tmp/korvane-fuzz-" + std::to_string(::getpid()) + "-sigmf";
    std::string metadata = base + ".sigmf-meta";
    std::string data = base + ".sigmf-data";
    ScratchPair() {
        if (std::FILE* f = std::fopen(data.c_str(), "wb")) {
            for (std::size_t i = 0; i < kDataBytes; ++i) {
                std::fputc(static_cast<int>(i * 37 + 11), f);
            }
            std::fclose(f);
        }
    }
    ~ScratchPair() {
        std::remove(metadata.c_str());
        std::remove(data.c_str());
    }
};

void ReadEverySample(korvane::FileDataSet& dataSet) {
    dataSet.SetEnabled(true);
    for (int channel = 0; channel < dataSet.GetChannels() && channel < 8; ++channel) {
        dataSet.SetChannel(channel);
        dataSet.Seek(0);
        for (std::int64_t i = 0; i < dataSet.SampleCount(); ++i) {
            dataSet.GetSample();
        }
    }
    dataSet.SetEnabled(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const ScratchPair pair;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    std::string error;
    korvane::ParseSigmfMetadata(text, error);

    if (std::FILE* f = std::fopen(pair.metadata.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
    const auto recording = korvane::DescribeSigmfRecording(pair.data, error);
    if (recording) {
        const korvane::RecordingLayout& layout = recording->layout;
        if (layout.headerBytes < 0 || layout.trailerBytes < 0 ||
            static_cast<std::size_t>(layout.headerBytes) + layout.trailerBytes > kDataBytes) {
            __builtin_trap();  // a description of bytes the data file does not hold
        }
        korvane::FileDataSet dataSet;
        dataSet.SetFileName(pair.data);
        korvane::ApplyLayout(layout, dataSet);
        ReadEverySample(dataSet);

        // Written back for export, the metadata must state the same layout.
        std::string reason;
        const auto format = korvane::SigmfFormatOf(dataSet, 0, reason);
        if (format) {
            korvane::SigmfExportRequest request;
            request.sourceMetadata = std::string(text);
            const auto written = korvane::BuildSigmfMetadata(dataSet, *format, request, error);
            if (written) {
                const auto reread = korvane::ParseSigmfMetadata(*written, error);
                if (!reread || reread->channels != static_cast<std::uint64_t>(layout.channels) ||
                    reread->headerBytes != static_cast<std::uint64_t>(layout.headerBytes) ||
                    reread->annotations != recording->annotations) {
                    __builtin_trap();
                }
            }
        }
    }

    const korvane::fuzz::MemoryFile archive(bytes, size);
    korvane::FindSigmfArchiveRecording(archive.Path(), error);
    return 0;
}

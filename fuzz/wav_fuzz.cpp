// Arbitrary bytes as a WAV file: open, describe, walk the informational items and copy
// the samples out. Nothing may read or allocate beyond what the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "wav/kvwavefile.h"
#include "wav/wavdescription.h"

namespace {

std::string TempPath(const char* name) {
    return "/tmp/korvane-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

// Removes the scratch files when the fuzzer exits normally.
struct ScratchFiles {
    std::string input = TempPath("in.wav");
    std::string output = TempPath("out.wav");
    ~ScratchFiles() {
        std::remove(input.c_str());
        std::remove(output.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFiles scratch;
    const std::string& input = scratch.input;
    const std::string& output = scratch.output;
    if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    korvane::DescribeWaveFile(input);

    korvane::KvWaveFile wave;
    if (wave.OpenRead(input)) {
        std::string type, value;
        for (int i = 0; i < 64 && (i == 0 ? wave.GetFirstExtraItem(type, value)
                                          : wave.GetNextExtraItem(type, value));
             ++i) {
        }
        korvane::KvWaveFile copy;
        if (copy.OpenWrite(output)) {
            copy.CopyFormatFrom(wave);
            copy.CopyFrom(wave);
            copy.Close();
        }
    }
    wave.Close();
    return 0;
}

// Arbitrary bytes as a packet file of one kind (KORVANE_FUZZ_KIND: 2 packet, 3 Tess,
// 4 VITA), read with an arbitrary layout taken from the first bytes: every channel is
// read, with jumps, and the incident list is filled. Nothing may read or allocate
// beyond what the file holds.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "datasource/dataset.h"
#include "datasource/datasetfactory.h"
#include "datasource/framereader.h"

namespace {

// Scratch file for the packet bytes, named by process id; its destructor removes it.
struct ScratchFile {
    std::string path = "/tmp/korvane-fuzz-" + std::to_string(::getpid()) + "-packets";
    ~ScratchFile() { std::remove(path.c_str()); }
};

constexpr std::size_t kLayoutBytes = 8;
constexpr int kFetchesPerChannel = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one path serves every run and the file is removed when the process exits.
    static const ScratchFile scratch;
    // The first kLayoutBytes bytes set the layout; anything shorter has no file to read.
    if (size < kLayoutBytes) {
        return 0;
    }
    if (std::FILE* f = std::fopen(scratch.path.c_str(), "wb")) {
        std::fwrite(data + kLayoutBytes, 1, size - kLayoutBytes, f);
        std::fclose(f);
    }
    auto set = korvane::CreateDataSetOfKind(KORVANE_FUZZ_KIND, 0);
    set->SetFileName(scratch.path);
    // Each layout byte is reduced modulo a small range, so any byte is valid: data[0] = 17 gives 1
    // + 17 % 8 = 2 channels.
    set->SetChannels(1 + data[0] % 8);
    set->SetDevices(1 + data[1] % 4);
    set->SetBits(1 + data[2] % 32);
    set->SetComplex(data[3] & 1);
    set->SetBigEndian(data[3] & 2);
    set->SetType(static_cast<korvane::DataType>(data[4] % 6));
    set->SetHeader(data[5] % 16);
    set->SetEventHeader(data[6] % 4);
    // A layout the file cannot serve ends the run, whether enabling throws or leaves the set
    // disabled.
    try {
        set->SetEnabled(true);
    } catch (const std::exception&) {
        return 0;
    }
    if (!set->GetEnabled()) {
        return 0;
    }
    // Jump is 0 to 255; 0 turns every seek after the first off.
    const std::int64_t jump = data[7];
    for (int channel = 0; channel < set->GetChannels(); ++channel) {
        set->SetChannel(channel);
        set->Seek(0);
        for (int i = 0; i < kFetchesPerChannel; ++i) {
            set->GetSample();
            if (jump != 0 && i % 64 == 63) {
                // At i = 63, 127, … the read position jumps to i * jump: jump 10 gives 630, 1270,
                // …, often past the end.
                set->Seek(i * jump);
            }
        }
    }
    const std::int64_t count = set->SampleCount();
    set->FillIncidentList(0, std::max<std::int64_t>(count - 1, 0));
    // This range starts inside the samples but may end up to jump past the last one.
    set->FillIncidentList(count / 3, count + jump);
    const std::unique_ptr<korvane::FrameReader> reader = set->MakeFrameReader();
    const std::vector<korvane::ReadColumn> columns = korvane::AllChannels(reader->Layout());
    std::int64_t frames = 0;
    // The start, jump % (count + 1), always lies in 0 … count.
    reader->ReadFrames(jump % (count + 1), count, columns, [&](const korvane::FrameBlock& b) {
        frames += b.Count();
        return true;
    });
    // Blocks must never deliver more frames than the reader reports.
    if (frames > reader->Frames()) {
        std::abort();
    }
    set->SetEnabled(false);
    return 0;
}

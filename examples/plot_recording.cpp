// A minimal acquisition-side client: describes a recording in its ".bdd" file and asks
// the viewer to show it, starting the viewer when none is listening.
//
//   korvane-plot-example RECORDING.bin [CHANNELS [SAMPLE_RATE]]
//
// An existing description beside the recording is kept (its values are loaded); a new
// one is written from the defaults and the arguments. The viewer is told to close when
// this program ends, as it would be when an acquisition program quits.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "remote/kvkorvane.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RECORDING.bin [CHANNELS [SAMPLE_RATE]]\n", argv[0]);
        return 2;
    }
    korvane::TKvKorvane korvane;
    const bool described =
        std::filesystem::exists(std::filesystem::path(argv[1]).replace_extension(".bdd"));
    korvane.SetBddFile(argv[1]);
    if (korvane.BddFile().empty()) {
        return 1;
    }
    if (argc > 2) {
        korvane.SetChannels(std::atoi(argv[2]));
    }
    if (argc > 3) {
        korvane.SetSampleRate(static_cast<float>(std::atof(argv[3])));
    }
    if (!described) {
        korvane.SetComments({"Described by the Korvane example client"});
    }
    for (int channel = 0; channel < korvane.Channels() && channel < 64; ++channel) {
        korvane.SetGraphEnabled(channel, true);
    }

    if (!korvane.Plot()) {
        std::fprintf(stderr,
                     "No viewer is listening on the slot \"%s\" and no viewer program is known.\n"
                     "Start Korvane once, or set its path in the code.\n",
                     korvane.SystemOptions().ServerSlotName().c_str());
        return 1;
    }
    std::printf("%s: %s\nPress Enter to close the viewer and exit.\n",
                korvane.Launched() ? "Started the viewer on" : "The viewer shows",
                korvane.BddFile().c_str());
    std::getchar();
    return 0;
}

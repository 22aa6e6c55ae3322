/*
 * Checks that the CLI's dump and info commands read the same samples from four source kinds: a
 * flat file with an 8-byte header, packet files built with PacketWriter, and one whose payload is
 * wrapped by VitaPacket. The kind is taken from --source or, when that is absent, from Source in
 * the [System] section of the description next to the data file. The second test gives two streams
 * of a packet file different lengths and checks that each channel's dump stops at the end of its
 * own stream.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datasource/packetwriter.h"
#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::PacketWriter;
using test::PackValues16;
using test::ProcessResult;
using test::TempFolder;
using test::VitaPacket;
using test::Words;

// Every source kind reads the same four samples 11, 22, 33, 44 through info and dump,
// by --source and by the description's "Source".
TEST(CliSources, EveryKindReadsThroughDumpAndInfo) {
    TempFolder folder;
    const std::vector<std::uint16_t> values = {11, 22, 33, 44};

    // Values below 256 make each little-endian sample one value byte and one zero byte; the
    // description's Header Bytes=8 skips the prefix.
    std::string mapped(8, '\0');
    mapped[0] = 16;  // size prefix: 8 + 4 samples of 2 bytes
    for (std::uint16_t v : values) {
        mapped += {static_cast<char>(v), '\0'};
    }
    folder.Write("mapped.dat", mapped);
    folder.Write("mapped.bdd", "[Data]\nHeader Bytes=8\n");

    PacketWriter packets(2);
    // Two packets of two samples on stream 4, so the four values come out whole only when packets
    // are joined.
    packets.Packet(4, PackValues16({11, 22}));
    packets.Packet(4, PackValues16({33, 44}));
    folder.Write("plain.pkt", packets.Bytes());

    PacketWriter tess(4);
    tess.Packet(9, PackValues16(values));
    folder.Write("tess.tess", tess.Bytes());

    PacketWriter vita(4);
    vita.Packet(1, VitaPacket(0x42, PackValues16(values)));
    folder.Write("vita.tess", vita.Bytes());

    struct Case {
        int kind;
        std::string file;
        std::int64_t samples;  // what info reports: every sample there is
    };
    const std::vector<Case> cases = {
        {1, "mapped.dat", 4}, {2, "plain.pkt", 4}, {3, "tess.tess", 4}, {4, "vita.tess", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string path = folder.File(c.file);
        ProcessResult r =
            test::RunProcess(KORVANE_CLI, {"dump", path, "--source", std::to_string(c.kind)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "11\n22\n33\n44\n");

        // The kind comes from the description beside the data file when not given.
        const std::string base = c.file.substr(0, c.file.find('.'));
        // The base name above stops at the first dot, so mapped.dat gives mapped.bdd, which is
        // rewritten here and must repeat Header Bytes=8 for the flat kind.
        folder.Write(base + ".bdd", "[System]\nSource=" + std::to_string(c.kind) +
                                        (c.kind == 1 ? "\n[Data]\nHeader Bytes=8\n" : "\n"));
        r = test::RunProcess(KORVANE_CLI, {"info", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info["source"], c.kind);
        EXPECT_EQ(info["samples"], c.samples);
    }
}

// Gives count decimal lines counting up from first, e.g. Lines(304, 2) is 304 and 305, each ending
// in a newline.
std::string Lines(int first, int count) {
    std::string text;
    for (int v = first; v < first + count; ++v) {
        text += std::to_string(v) + "\n";
    }
    return text;
}

// Streams 3 and 7 of a packet file after a leading alert: stream 3 (channel 0) ends after 6
// samples, stream 7 goes on to 20. Each channel dumps its own samples and nothing past them.
TEST(CliSources, DumpEndsWhereTheChannelsOwnStreamEnds) {
    TempFolder folder;
    const auto ramp = [](std::uint16_t first, int count) {
        std::vector<std::uint16_t> values;
        for (int i = 0; i < count; ++i) {
            values.push_back(static_cast<std::uint16_t>(first + i));
        }
        return PackValues16(values);
    };
    PacketWriter file(2);
    file.Alert(0x1, 1, {1});
    // Stream 7 holds 700 to 711 then 712 to 719, 20 samples in two packets, and stream 3 holds 300
    // to 305; stream 7's packet comes first in the file.
    file.Packet(7, ramp(700, 12));
    file.Packet(3, ramp(300, 6));
    file.Packet(7, ramp(712, 8));
    const std::string path = folder.Write("uneven.pkt", file.Bytes());
    folder.Write("uneven.bdd",
                 "[System]\nSource=2\n[Data]\nNumber of Channels=2\nNumber of Devices=2\n"
                 "Significant Bits=16\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // A window reaching past the end is cut short rather than failing: offset 4 with count 10 on
    // channel 0 yields only 304 and 305, offset 6 yields nothing, and offset 18 with count 5 on
    // channel 1 yields 718 and 719, each with exit 0.
    const std::vector<Case> cases = {
        {{"--channel", "0"}, Lines(300, 6)},
        {{"--channel", "1"}, Lines(700, 20)},
        {{"--channel", "0", "--offset", "4", "--count", "10"}, Lines(304, 2)},
        {{"--channel", "0", "--offset", "6"}, ""},
        {{"--channel", "1", "--offset", "18", "--count", "5"}, Lines(718, 2)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", path, "--raw"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = test::RunProcess(KORVANE_CLI, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
}

}  // namespace
}  // namespace korvane

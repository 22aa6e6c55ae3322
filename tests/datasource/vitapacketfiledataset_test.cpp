#include "datasource/vitapacketfiledataset.h"

#include <gtest/gtest.h>

#include <vector>

#include "packetwriter.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::PacketWriter;
using test::PackValues16;
using test::PackValues16BigEndian;
using test::TempFolder;
using test::VitaPacket;
using test::Words;

std::vector<std::uint16_t> Ramp(int start, int count) {
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>(start + i));
    }
    return values;
}

Words Join(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

void Open(VitaPacketFileDataSet& data, const std::string& path, int channels = 1, int devices = 1,
          bool bigEndian = false) {
    data.SetFileName(path);
    data.SetChannels(channels);
    data.SetDevices(devices);
    data.SetBits(16);
    data.SetBigEndian(bigEndian);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
}

std::vector<std::int32_t> Read(DataSet& data, int channel, std::int64_t first, int count) {
    data.SetChannel(channel);
    data.Seek(first);
    std::vector<std::int32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(data.GetSample().I().GetInt());
    }
    return values;
}

TEST(VitaPacketFileDataSet, TwoPacketsInOneTessPayload) {
    TempFolder folder;
    PacketWriter tess(4);
    tess.Packet(1, Join({VitaPacket(0x10, PackValues16(Ramp(0, 128))),
                         VitaPacket(0x10, PackValues16(Ramp(128, 128)))}));
    VitaPacketFileDataSet data;
    Open(data, folder.Write("two.tess", tess.Bytes()));
    // At open the first packet is indexed.
    EXPECT_EQ(data.IndexedDataPackets(), 1);
    EXPECT_EQ(data.Streams().at(0x10).Proxies()[0].sampleCount, 128);
    EXPECT_EQ(data.Streams().at(0x10).Proxies()[0].length, 72u);
    const auto values = Read(data, 0, 0, 257);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(values[k], k) << k;
    }
    EXPECT_EQ(values[256], 0);
    EXPECT_EQ(data.IndexedDataPackets(), 2);
    EXPECT_EQ(data.ImageSize(), data.Carrier().ImageSize() - 64);
    EXPECT_EQ(data.ImageSize(), 512);
    EXPECT_EQ(data.SampleCount(), 256);
}

struct LayoutCase {
    const char* name;
    Words payload;  // carrier payload
    int channels;
    int devices;
    int channel;
    std::int64_t first;
    std::vector<std::int32_t> expected;  // samples first.. of channel
    std::int64_t packets;                // VITA packets indexed after the read
};

TEST(VitaPacketFileDataSet, StreamsPadsAndTheEndOfTheParse) {
    TempFolder folder;
    const std::vector<LayoutCase> cases = {
        // Trailer pad 2 drops the payload's last value: 63 words hold 126 values - 1.
        {"pad 2", VitaPacket(1, PackValues16(Ramp(1, 126)), 2), 1, 1, 0, 123, {124, 125, 0}, 1},
        // Stream keys are the low 16 bits; device 0 reads the lower key.
        {"key 0x0100 first",
         Join({VitaPacket(0xAB000200, PackValues16({20, 21})),
               VitaPacket(0xCD000100, PackValues16({10, 11}))}),
         2,
         2,
         0,
         0,
         {10, 11, 0},
         2},
        {"key 0x0200 second",
         Join({VitaPacket(0xAB000200, PackValues16({20, 21})),
               VitaPacket(0xCD000100, PackValues16({10, 11}))}),
         2,
         2,
         1,
         0,
         {20, 21, 0},
         2},
        // A size of 0 ends the parse: the packet after it is never reached.
        {"size 0",
         Join({VitaPacket(1, PackValues16({1, 2})), Words{0, 1, 0, 0, 0, 0, 0, 0},
               VitaPacket(1, PackValues16({3, 4}))}),
         1,
         1,
         0,
         0,
         {1, 2, 0},
         1},
        // A size beyond the carrier's data: what is there is read, the rest is zero.
        {"size beyond the data",
         VitaPacket(1, PackValues16({5, 6}), 0, 0xFFFF),
         1,
         1,
         0,
         0,
         {5, 6, 0, 0},
         1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PacketWriter tess(4);
        tess.Packet(1, c.payload);
        VitaPacketFileDataSet data;
        Open(data, folder.Write("case.tess", tess.Bytes()), c.channels, c.devices);
        EXPECT_EQ(Read(data, c.channel, c.first, static_cast<int>(c.expected.size())), c.expected);
        EXPECT_EQ(data.IndexedDataPackets(), c.packets);
    }
}

// A VITA packet may be split over Tess packets, with an alert packet in between; the
// words still form one stream, and the alert is placed among the VITA samples.
TEST(VitaPacketFileDataSet, SplitPacketsAndCarrierAlerts) {
    TempFolder folder;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const auto pack = [&](int start) {
            Words header = VitaPacket(7, PackValues16(Ramp(start, 128)));
            if (bigEndian) {
                const Words values = PackValues16BigEndian(Ramp(start, 128));
                for (auto& w : header) {
                    w = __builtin_bswap32(w);
                }
                std::copy(values.begin(), values.end(), header.begin() + 7);
            }
            return header;
        };
        const Words v0 = pack(0), v1 = pack(128), v2 = pack(256);
        PacketWriter tess(4, bigEndian);
        tess.Packet(1, v0);                                            // @0, 304 bytes
        tess.Alert(0x10, 3, {0, 0, 0, 0, 99});                         // @304, 44 bytes
        tess.Packet(1, Words(v1.begin(), v1.begin() + 30));            // @348, 136 bytes
        tess.Packet(1, Join({Words(v1.begin() + 30, v1.end()), v2}));  // @484
        VitaPacketFileDataSet data;
        Open(data, folder.Write("split.tess", tess.Bytes()), 1, 1, bigEndian);
        const auto values = Read(data, 0, 0, 384);
        for (int k = 0; k < 384; ++k) {
            ASSERT_EQ(values[k], k) << k;
        }

        data.FillIncidentList(0, 383);
        ASSERT_EQ(data.GetIncidents().size(), 1u);
        const DatasetIncident& incident = data.GetIncidents()[0];
        EXPECT_EQ(incident.Description, "Alert #4 Arg:99");
        EXPECT_EQ(incident.Tag, 3u);
        // The VITA packets holding samples 0 and 383 start at words 0 and 144, in Tess
        // packets at bytes 0 and 484: the carrier places the alert at word
        // 144 x 304 / 484 = 90, which is sample 383 x 90 / 144 = 239.
        EXPECT_EQ(incident.FileOffset, 90u);
        EXPECT_EQ(incident.FirstSample, 239);
        EXPECT_EQ(incident.LastSample, 239);
    }
}

TEST(VitaPacketFileDataSet, ClosingForgetsTheIndexAndTheCarrier) {
    TempFolder folder;
    PacketWriter tess(4);
    tess.Packet(1, VitaPacket(1, PackValues16(Ramp(1, 4))));
    VitaPacketFileDataSet data;
    Open(data, folder.Write("one.tess", tess.Bytes()));
    EXPECT_TRUE(data.Carrier().GetEnabled());
    EXPECT_EQ(data.SampleCount(), 4);
    data.SetEnabled(false);
    EXPECT_FALSE(data.Carrier().GetEnabled());
    EXPECT_TRUE(data.Streams().empty());
    EXPECT_EQ(data.SampleCount(), 0);
    data.SetEnabled(true);
    EXPECT_EQ(Read(data, 0, 2, 2), (std::vector<std::int32_t>{3, 4}));
}

}  // namespace
}  // namespace korvane

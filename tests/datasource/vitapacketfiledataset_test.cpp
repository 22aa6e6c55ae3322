/*
 * Builds Tess carrier files of VITA packets with the test PacketWriter, opens them through
 * VitaPacketFileDataSet as 16-bit samples and checks the packet index, sample counts and the
 * values read back. The cases cover pad bytes, VITA packets split over carrier packets, alerts
 * between them, both byte orders, and closing and reopening. Each sample's value is its ramp
 * position, so any lost, doubled or misplaced word shows as a wrong number at a known index.
 */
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

// Values wrap modulo 65536 through the cast; the ranges used here stay below 385.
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

// Every format property is set before SetEnabled(true), and the enable must succeed; an ASSERT in
// a helper returns only from the helper, so the calling test goes on after a failure here.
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
    // Two payloads of 128 values make one stream of 256 samples.
    EXPECT_EQ(data.SampleCount(), 256);
    const PacketStream& stream = data.Index().streams.at(0x10);
    ASSERT_EQ(stream.packets.Size(), 2u);
    EXPECT_EQ(stream.packets[0].sampleCount, 128u);
    EXPECT_EQ(stream.packets[1].offset, 72);
    // One read past the last sample gives 0.
    const auto values = Read(data, 0, 0, 257);
    for (int k = 0; k < 256; ++k) {
        ASSERT_EQ(values[k], k) << k;
    }
    EXPECT_EQ(values[256], 0);
    EXPECT_EQ(data.IndexedDataPackets(), 2);
    // The data set's image is the 256 two-byte samples, 512 bytes, 64 fewer than the carrier's.
    EXPECT_EQ(data.ImageSize(), data.Carrier().ImageSize() - 64);
    EXPECT_EQ(data.ImageSize(), 512);
}

// A trailer's pad bytes drop the payload's last values.
TEST(VitaPacketFileDataSet, PadBytesAreNoSamples) {
    TempFolder folder;
    PacketWriter tess(4);
    tess.Packet(1, VitaPacket(1, PackValues16(Ramp(1, 126)), 2));
    VitaPacketFileDataSet data;
    Open(data, folder.Write("pad.tess", tess.Bytes()));
    // 126 packed values with 2 pad bytes leave 125 samples: the pad covers the last 16-bit value.
    EXPECT_EQ(data.SampleCount(), 125);
    // Reading from 123 gives the last two ramp values, then 0 past the end.
    EXPECT_EQ(Read(data, 0, 123, 3), (std::vector<std::int32_t>{124, 125, 0}));
}

// A VITA packet may be split over Tess packets, with an alert packet in between; the
// words still form one stream, and the alert is placed among the VITA samples.
TEST(VitaPacketFileDataSet, SplitPacketsAndCarrierAlerts) {
    TempFolder folder;
    // For big-endian every header word is byte-swapped and the values are repacked big-endian over
    // the words from index 7 on, so both passes hold the same samples in the other byte order.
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
        // v1 is cut after its 30th word and the rest joined with all of v2 in the next carrier
        // packet, so v1 straddles two carrier packets, after the alert.
        tess.Packet(1, Words(v1.begin(), v1.begin() + 30));            // @348, 136 bytes
        tess.Packet(1, Join({Words(v1.begin() + 30, v1.end()), v2}));  // @484
        VitaPacketFileDataSet data;
        Open(data, folder.Write("split.tess", tess.Bytes()), 1, 1, bigEndian);
        // All 384 values in order show the split packet rejoined and the alert's words kept out of
        // the samples.
        const auto values = Read(data, 0, 0, 384);
        for (int k = 0; k < 384; ++k) {
            ASSERT_EQ(values[k], k) << k;
        }

        // The incident list over all 384 samples must find the one alert.
        data.FillIncidentList(0, 383);
        ASSERT_EQ(data.GetIncidents().size(), 1u);
        const DatasetIncident& incident = data.GetIncidents()[0];
        EXPECT_EQ(incident.Description, "Alert #4 Arg:99");
        // The tag is the alert's second argument, 3.
        EXPECT_EQ(incident.Tag, 3u);
        // The VITA packets holding samples 0 and 383 start at words 0 and 144, in Tess
        // packets at bytes 0 and 484: the carrier places the alert at word
        // 144 x 304 / 484 = 90, which is sample 383 x 90 / 144 = 239.
        EXPECT_EQ(incident.FileOffset, 90u);
        // Following the trace above, the alert covers exactly one sample.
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
    // Disabling closes the carrier, empties the index and drops SampleCount to 0.
    data.SetEnabled(false);
    EXPECT_FALSE(data.Carrier().GetEnabled());
    EXPECT_TRUE(data.Index().streams.empty());
    EXPECT_EQ(data.SampleCount(), 0);
    data.SetEnabled(true);
    // Enabling again rebuilds from the same properties; the ramp starts at 1, so samples 2 and 3
    // hold 3 and 4.
    EXPECT_EQ(Read(data, 0, 2, 2), (std::vector<std::int32_t>{3, 4}));
}

}  // namespace
}  // namespace korvane

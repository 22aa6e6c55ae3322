#include "datasource/packetfiledataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "datasource/cordaleexception.h"
#include "datasource/tesspacketfiledataset.h"
#include "packetwriter.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::PacketWriter;
using test::PackValues16;
using test::PackValues16BigEndian;
using test::TempFolder;

struct Format {
    int channels = 1;
    int devices = 1;
    int bits = 16;
    bool complex = false;
    bool bigEndian = false;
};

template <class T>
std::unique_ptr<T> Open(const std::string& path, const Format& f) {
    auto data = std::make_unique<T>();
    data->SetFileName(path);
    data->SetChannels(f.channels);
    data->SetDevices(f.devices);
    data->SetBits(f.bits);
    data->SetComplex(f.complex);
    data->SetBigEndian(f.bigEndian);
    data->SetEnabled(true);
    return data;
}

// Reads count samples of channel from index first (element I).
std::vector<std::int32_t> ReadChannel(DataSet& data, int channel, std::int64_t first, int count) {
    data.SetChannel(channel);
    data.Seek(first);
    std::vector<std::int32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(data.GetSample().I().GetInt());
    }
    return values;
}

std::vector<std::uint16_t> Ramp(std::uint16_t start, int count, int step = 1) {
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>(start + i * step));
    }
    return values;
}

// Frames of two values per sample: (a + k, b + k).
std::vector<std::uint16_t> Frames(std::uint16_t a, std::uint16_t b, int first, int count) {
    std::vector<std::uint16_t> values;
    for (int k = first; k < first + count; ++k) {
        values.push_back(static_cast<std::uint16_t>(a + k));
        values.push_back(static_cast<std::uint16_t>(b + k));
    }
    return values;
}

// Two devices interleaved packet by packet: each device's packets hold 4 frames of 2
// values, so channel c reads value c mod 2 of device c / 2. The whole file is indexed once,
// the first time the count or a sample is asked for.
TEST(PacketFileDataSet, ReadsEachDeviceStream) {
    TempFolder folder;
    PacketWriter file(2);
    for (int p = 0; p < 5; ++p) {
        file.Packet(1, PackValues16(Frames(100, 200, 4 * p, 4)));
        file.Packet(2, PackValues16(Frames(300, 400, 4 * p, 4)));
    }
    auto data = Open<PacketFileDataSet>(folder.Write("two.pkt", file.Bytes()),
                                        {.channels = 4, .devices = 2});
    ASSERT_TRUE(data->GetEnabled());
    EXPECT_EQ(data->ValuesPerDevice(), 2);
    EXPECT_EQ(data->SampleCount(), 20);
    EXPECT_EQ(data->IndexedDataPackets(), 10);
    EXPECT_EQ(data->ImageSize(), file.Size() - 80);

    const int base[] = {100, 200, 300, 400};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const auto values = ReadChannel(*data, c, 0, 20);
        for (int k = 0; k < 20; ++k) {
            EXPECT_EQ(values[k], base[c] + k);
        }
    }
    // Past the end: zeros, and no sample counted there.
    EXPECT_EQ(ReadChannel(*data, 3, 20, 2), (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(data->SampleCount(), 20);
    // Random access backwards goes through the index.
    EXPECT_EQ(ReadChannel(*data, 2, 9, 1)[0], 309);
    EXPECT_EQ(data->GetElement(5).I().GetInt(), 305);
}

TEST(PacketFileDataSet, DevicesFollowAscendingStreamIds) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(7, PackValues16(Ramp(700, 4)));
    file.Packet(3, PackValues16(Ramp(300, 4)));
    file.Packet(7, PackValues16(Ramp(704, 4)));
    auto data = Open<PacketFileDataSet>(folder.Write("ids.pkt", file.Bytes()),
                                        {.channels = 2, .devices = 2});
    EXPECT_EQ(data->PidFromChannel(0), 3);
    EXPECT_EQ(data->PidFromChannel(1), 7);
    EXPECT_EQ(data->PidFromChannel(2), -1);
    EXPECT_EQ(ReadChannel(*data, 0, 0, 4), (std::vector<std::int32_t>{300, 301, 302, 303}));
    EXPECT_EQ(ReadChannel(*data, 1, 2, 4), (std::vector<std::int32_t>{702, 703, 704, 705}));
}

TEST(PacketFileDataSet, ComplexValuesAndElementWidths) {
    TempFolder folder;
    // 2 complex channels on one device: frames of I0 Q0 I1 Q1.
    PacketWriter file(2);
    file.Packet(1, PackValues16({10, 11, 20, 21, 12, 13, 22, 23}));
    auto data = Open<PacketFileDataSet>(folder.Write("iq.pkt", file.Bytes()),
                                        {.channels = 2, .complex = true});
    EXPECT_EQ(data->ValuesPerDevice(), 4);
    data->SetChannel(1);
    data->Seek(1);
    const ComplexSample s = data->GetSample();
    EXPECT_EQ(s.I().GetInt(), 22);
    EXPECT_EQ(s.Q().GetInt(), 23);

    // 8-bit and 32-bit values, signed by the significant bits.
    PacketWriter wide(2);
    wide.Packet(1, {0x807F01FFu, 0xFFFFFFFEu});
    auto bytes = Open<PacketFileDataSet>(folder.Write("b.pkt", wide.Bytes()), {.bits = 8});
    EXPECT_EQ(ReadChannel(*bytes, 0, 0, 5), (std::vector<std::int32_t>{-1, 1, 127, -128, -2}));
    auto words = Open<PacketFileDataSet>(folder.Write("w.pkt", wide.Bytes()), {.bits = 32});
    EXPECT_EQ(ReadChannel(*words, 0, 0, 2),
              (std::vector<std::int32_t>{static_cast<std::int32_t>(0x807F01FF), -2}));
}

// Headers are outside input: a packet claiming far more than the file holds keeps only
// what is there, in memory as well.
TEST(PacketFileDataSet, AnOverlongPacketKeepsWhatTheFileHolds) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, PackValues16(Ramp(1, 4)));
    file.Packet(1, PackValues16(Ramp(9, 2)), 0xFFFFFF);  // claims 64 MiB
    auto data = Open<PacketFileDataSet>(folder.Write("odd.pkt", file.Bytes()), {});
    EXPECT_EQ(data->SampleCount(), 6);
    EXPECT_EQ(ReadChannel(*data, 0, 0, 7), (std::vector<std::int32_t>{1, 2, 3, 4, 9, 10, 0}));
    const PacketStream& stream = data->Index().streams.at(1);
    ASSERT_EQ(stream.packets.Size(), 2u);
    EXPECT_EQ(stream.packets[1].payloadBytes, 4u);
    EXPECT_EQ(stream.packets[1].sampleCount, 2u);
}

// Alert packets become incidents placed between the packets that hold the span's ends.
TEST(PacketFileDataSet, AlertPacketsBecomeIncidents) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, PackValues16(Ramp(0, 4)));  // @0, samples 0-3
    file.Alert(0x8, 77, {0, 0, 0, 1024});      // @16, 32 bytes
    file.Packet(1, PackValues16(Ramp(4, 4)));  // @48, samples 4-7
    file.Alert(0x6, 78, {55, 66});             // @64, 24 bytes
    file.Packet(1, PackValues16(Ramp(8, 4)));  // @88, samples 8-11
    file.Alert(0x1, 79, {1});                  // @104: beyond the span
    file.Packet(1, PackValues16(Ramp(12, 4)));
    auto data = Open<PacketFileDataSet>(folder.Write("alerts.pkt", file.Bytes()), {});
    data->SetChannel(0);
    data->Seek(5);
    data->FillIncidentList(0, 11);
    const auto& incidents = data->GetIncidents();
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].Name, "Alert #3");
    EXPECT_EQ(incidents[0].Description, "Alert #3 Arg:1024");
    EXPECT_EQ(incidents[0].Tag, 77u);
    EXPECT_EQ(incidents[0].Value.I().GetInt(), 1024);
    EXPECT_EQ(incidents[0].Value.Q(), Sample::FromInt(0));
    EXPECT_EQ(incidents[0].FileOffset, 16u);
    EXPECT_FALSE(incidents[0].Flag);
    EXPECT_EQ(incidents[0].FirstSample, 2);  // 0 + 11 x 16 / 88, truncated
    EXPECT_EQ(incidents[0].LastSample, 2);
    EXPECT_EQ(incidents[1].Name, "Alert #0");  // 0x6 is not a single bit
    EXPECT_EQ(incidents[1].Description, "Alert #0 Arg:55");
    EXPECT_EQ(incidents[1].FirstSample, 8);  // 11 x 64 / 88
    // The reading position is left as it was.
    EXPECT_EQ(data->GetSample().I().GetInt(), 5);

    // A span held by one packet puts its alerts at the span's start.
    data->FillIncidentList(4, 6);
    EXPECT_TRUE(data->GetIncidents().empty());  // no alert lies at offset 48 exactly
    data->FillIncidentList(100, 200);           // beyond the data
    EXPECT_TRUE(data->GetIncidents().empty());
}

// An alert whose place falls exactly on a sample is put on that sample: the span is
// scaled before it is divided, so rounding never pulls it back by one.
TEST(PacketFileDataSet, AlertOnAWholeSampleIsPlacedOnIt) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, PackValues16(Ramp(0, 2)));   // @0, samples 0-1
    file.Alert(0x1, 5, {7, 0, 0, 0});           // @12
    file.Packet(1, PackValues16(Ramp(2, 64)));  // @44, samples 2-65
    auto data = Open<PacketFileDataSet>(folder.Write("whole.pkt", file.Bytes()), {});
    data->FillIncidentList(0, 55);
    ASSERT_EQ(data->GetIncidents().size(), 1u);
    EXPECT_EQ(data->GetIncidents()[0].FirstSample, 15);  // 55 x 12 / 44
    EXPECT_EQ(data->GetIncidents()[0].LastSample, 15);
}

// Alert packets after the last data packet are indexed once, however often a reader
// goes past the end.
TEST(PacketFileDataSet, TrailingAlertsAreIndexedOnce) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, PackValues16(Ramp(0, 4)));
    file.Alert(0x1, 1, {1});
    file.Alert(0x2, 2, {0, 2});
    auto data = Open<PacketFileDataSet>(folder.Write("tail.pkt", file.Bytes()), {});
    for (int i = 0; i < 5; ++i) {
        ReadChannel(*data, 0, 3, 3);
    }
    EXPECT_EQ(data->IndexedAlertPackets(), 2);
    EXPECT_EQ(data->Index().resumeAt, file.Size());
}

TEST(PacketFileDataSet, OpenFailuresAndClose) {
    TempFolder folder;
    PacketFileDataSet data;
    data.SetFileName(folder.File("missing.pkt"));
    EXPECT_THROW(data.SetEnabled(true), CordaleException);
    EXPECT_FALSE(data.GetEnabled());
    EXPECT_EQ(data.SampleCount(), 0);

    PacketWriter file(2);
    file.Packet(1, PackValues16(Ramp(0, 4)));
    auto open = Open<PacketFileDataSet>(folder.Write("one.pkt", file.Bytes()), {});
    EXPECT_EQ(open->SampleCount(), 4);
    open->SetEnabled(false);
    EXPECT_EQ(open->IndexedDataPackets(), 0);
    EXPECT_EQ(open->SampleCount(), 0);
    // An empty file opens with nothing in it.
    auto empty = Open<PacketFileDataSet>(folder.Write("empty.pkt", ""), {.devices = 3});
    EXPECT_TRUE(empty->GetEnabled());
    EXPECT_EQ(empty->SampleCount(), 0);
    EXPECT_EQ(empty->GetElement(0).I().GetInt(), 0);
}

TEST(TessPacketFileDataSet, SixteenByteHeadersInEitherByteOrder) {
    TempFolder folder;
    const auto values = Ramp(0xFF00, 512, 3);
    PacketWriter little(4);
    little.Packet(1, PackValues16(values));
    PacketWriter big(4, true);
    big.Packet(1, PackValues16BigEndian(values));
    for (const auto& [name, bytes, bigEndian] : {std::tuple{"little.tess", little.Bytes(), false},
                                                 std::tuple{"big.tess", big.Bytes(), true}}) {
        SCOPED_TRACE(name);
        auto data = Open<TessPacketFileDataSet>(folder.Write(name, bytes),
                                                {.bits = 16, .bigEndian = bigEndian});
        EXPECT_EQ(data->ImageSize(), static_cast<std::int64_t>(bytes.size()) - 16);
        EXPECT_EQ(data->SampleCount(), 512);
        const auto read = ReadChannel(*data, 0, 0, 512);
        for (int k = 0; k < 512; ++k) {
            ASSERT_EQ(read[k], static_cast<std::int16_t>(values[k])) << k;
        }
    }
}

TEST(TessPacketFileDataSet, AlertsCount160AndKeepTheirByteOrder) {
    TempFolder folder;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        PacketWriter file(4, bigEndian);
        const auto values = Ramp(1, 100);
        file.Packet(1, bigEndian ? PackValues16BigEndian(values) : PackValues16(values));
        file.Alert(0x4, 9, {0, 0, 4096});
        file.Packet(1, bigEndian ? PackValues16BigEndian(values) : PackValues16(values));
        auto data = Open<TessPacketFileDataSet>(folder.Write("a.tess", file.Bytes()),
                                                {.bigEndian = bigEndian});
        EXPECT_EQ(data->SampleCount(), 200);
        EXPECT_EQ(data->IndexedAlertPackets(), 1);
        EXPECT_EQ(data->ImageSize(), file.Size() - 2 * 16 - 160);
        data->FillIncidentList(0, 199);
        ASSERT_EQ(data->GetIncidents().size(), 1u);
        EXPECT_EQ(data->GetIncidents()[0].Description, "Alert #2 Arg:4096");
        EXPECT_EQ(data->GetIncidents()[0].Tag, 9u);
    }
}

}  // namespace
}  // namespace korvane

// The sample count of a packet, Tess or VITA recording is what a reader bounded by it
// reads: every sample of the channel's stream, each with the value written, and nothing
// past the stream's end (alert packets, other streams, partial frames, missing bytes).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datasource/datasetfactory.h"
#include "datasource/packetfiledataset.h"
#include "datasource/vitapacketfiledataset.h"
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
using Values = std::vector<std::int32_t>;

constexpr int kPacket = 2;
constexpr int kTess = 3;
constexpr int kVita = 4;

struct Layout {
    int channels = 1;
    int devices = 1;
    bool bigEndian = false;
    int header = 0;
};

std::unique_ptr<DataSet> OpenKind(int kind, const std::string& path, const Layout& layout) {
    auto data = CreateDataSetOfKind(kind, 0);
    data->SetFileName(path);
    data->SetChannels(layout.channels);
    data->SetDevices(layout.devices);
    data->SetBits(16);
    data->SetBigEndian(layout.bigEndian);
    data->SetHeader(layout.header);
    data->SetEnabled(true);
    return data;
}

// What a dump reads: the count is asked again after every sample.
Values ReadToCount(DataSet& data, int channel) {
    data.SetChannel(channel);
    data.Seek(0);
    Values values;
    while (static_cast<std::int64_t>(values.size()) < data.SampleCount()) {
        values.push_back(data.GetSample().I().GetInt());
    }
    return values;
}

Values Ramp(int start, int count) {
    Values values;
    for (int i = 0; i < count; ++i) {
        values.push_back(start + i);
    }
    return values;
}

std::vector<std::uint16_t> Raw(const Values& values) {
    return std::vector<std::uint16_t>(values.begin(), values.end());
}

Words Pack(const Values& values) {
    return PackValues16(Raw(values));
}

Values Join(std::initializer_list<Values> parts) {
    Values all;
    for (const Values& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

struct CountCase {
    const char* name;
    int kind;
    std::string bytes;
    Layout layout;
    std::vector<Values> channels;  // what each channel holds, in order
};

// Interleaved streams 1 and 2 of 54 and 56 samples in packets of 2 to 12 (16-bit values
// come two to a word), alerts between.
std::string InterleavedWithAlerts(Values& one, Values& two) {
    PacketWriter file(2);
    int a = 0;
    int b = 0;
    for (int p = 0; a < 54 || b < 56; ++p) {
        const int na = std::min(2 + 2 * (p % 6), 54 - a);
        const int nb = std::min(2 + 2 * ((p * 5) % 6), 56 - b);
        if (na > 0) {
            file.Packet(1, Pack(Ramp(1000 + a, na)));
        }
        if (p % 3 == 0) {
            file.Alert(0x2, 9, {0, 1});
        }
        if (nb > 0) {
            file.Packet(2, Pack(Ramp(2000 + b, nb)));
        }
        a += std::max(na, 0);
        b += std::max(nb, 0);
    }
    one = Ramp(1000, 54);
    two = Ramp(2000, 56);
    return file.Bytes();
}

// 255 VITA samples in packets of 100, 100 and 55 (the last with 2 pad bytes), their words
// cut into Tess payloads of 37 words with an alert packet among them.
std::string SplitVita() {
    Words stream;
    for (const auto& [start, count] :
         {std::pair{0, 100}, std::pair{100, 100}, std::pair{200, 55}}) {
        const Words packet = VitaPacket(5, Pack(Ramp(start, count)), count % 2 == 0 ? 0 : 2);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    PacketWriter tess(4);
    for (std::size_t at = 0, n = 0; at < stream.size(); at += 37, ++n) {
        const auto end = std::min(stream.size(), at + 37);
        tess.Packet(1, Words(stream.begin() + static_cast<std::ptrdiff_t>(at),
                             stream.begin() + static_cast<std::ptrdiff_t>(end)));
        if (n == 1) {
            tess.Alert(0x1, 4, {8});
        }
    }
    return tess.Bytes();
}

std::vector<CountCase> Cases() {
    std::vector<CountCase> cases;
    const auto add = [&cases](const char* name, int kind, std::string bytes, Layout layout,
                              std::vector<Values> channels) {
        cases.push_back({name, kind, std::move(bytes), layout, std::move(channels)});
    };
    {
        PacketWriter tess(4);
        tess.Alert(0x1, 7, {5});
        tess.Packet(1, Pack(Ramp(1, 16)));
        add("Tess: a leading alert", kTess, tess.Bytes(), {}, {Ramp(1, 16)});
    }
    {
        PacketWriter file(2);
        file.Alert(0x1, 1, {1});
        file.Alert(0x2, 2, {0, 2});
        file.Alert(0x4, 3, {0, 0, 3});
        add("only alerts", kPacket, file.Bytes(), {}, {{}});
    }
    {
        PacketWriter file(2);
        file.Alert(0x1, 1, {1});
        file.Packet(1, Pack(Ramp(10, 8)));
        add("an alert before 8 samples", kPacket, file.Bytes(), {}, {Ramp(10, 8)});
    }
    {
        PacketWriter file(2);
        file.Packet(255, Words(98, 0x01010101));
        file.Packet(1, Pack(Ramp(20, 16)));
        add("a 100-word alert", kPacket, file.Bytes(), {}, {Ramp(20, 16)});
    }
    {
        PacketWriter file(2);
        for (int p = 0; p < 2; ++p) {
            file.Packet(1, Pack(Ramp(100 + 8 * p, 8)));
            file.Packet(2, Pack(Ramp(200 + 8 * p, 8)));
        }
        add("2 devices x 16 samples", kPacket, file.Bytes(), {2, 2},
            {Ramp(100, 16), Ramp(200, 16)});
    }
    {
        Values one;
        Values two;
        std::string bytes = InterleavedWithAlerts(one, two);
        add("streams 1 and 2 of 54 and 56 with alerts", kPacket, std::move(bytes), {2, 2},
            {one, two});
    }
    {
        PacketWriter file(2);
        file.Packet(7, Pack(Ramp(700, 12)));
        file.Packet(3, Pack(Ramp(300, 6)));
        file.Packet(7, Pack(Ramp(712, 8)));
        add("streams 7 and 3, uneven", kPacket, file.Bytes(), {2, 2},
            {Ramp(300, 6), Ramp(700, 20)});
        add("a device without a stream", kPacket, file.Bytes(), {3, 3},
            {Ramp(300, 6), Ramp(700, 20), {}});
    }
    {
        PacketWriter file(2);
        file.Packet(1, Pack(Ramp(0, 8)));
        add("Header Bytes=64", kPacket, file.Bytes(), {.header = 64}, {Ramp(0, 8)});
    }
    {
        PacketWriter file(2);
        file.Packet(1, Pack(Ramp(1, 4)));
        file.Packet(1, {}, 0);
        file.Packet(1, {}, 1);
        file.Packet(1, {});
        file.Packet(1, Pack(Ramp(5, 4)));
        add("lengths 0, 1 and 2", kPacket, file.Bytes(), {}, {Ramp(1, 8)});
    }
    {
        PacketWriter file(2);
        file.Packet(1, Pack(Ramp(1, 4)));
        file.Packet(1, Pack(Ramp(5, 6)), 0xFFFFFF);
        add("length 0xFFFFFF at the end", kPacket, file.Bytes(), {}, {Ramp(1, 10)});
    }
    {
        PacketWriter file(4);
        file.Packet(1, Pack(Ramp(1, 4)));
        file.Packet(1, Pack(Ramp(5, 4)), 4 + 2 + 3);
        add("Tess: a length past the end", kTess, file.Bytes(), {}, {Ramp(1, 8)});
    }
    {
        // Frames of 3 values: 8 payload bytes hold one frame and 2 bytes of the next.
        PacketWriter file(2);
        file.Packet(1, Pack({7, 8, 9, 10}));
        add("a partial frame", kPacket, file.Bytes(), {3}, {{7}, {8}, {9}});
    }
    {
        PacketWriter big(4, true);
        big.Alert(0x1, 1, {2});
        big.Packet(1, PackValues16BigEndian(Raw(Ramp(30, 10))));
        add("Tess big-endian", kTess, big.Bytes(), {.bigEndian = true}, {Ramp(30, 10)});
    }
    {
        PacketWriter tess(4);
        tess.Packet(1, VitaPacket(0x42, Pack(Ramp(1, 16))));
        add("VITA: 16 samples", kVita, tess.Bytes(), {}, {Ramp(1, 16)});
    }
    add("VITA: split across Tess payloads, an alert between", kVita, SplitVita(), {},
        {Ramp(0, 255)});
    {
        PacketWriter tess(4);
        Words words = VitaPacket(1, Pack({1, 2}));
        const Words zero = {0, 1, 0, 0, 0, 0, 0, 0};
        const Words after = VitaPacket(1, Pack({3, 4}));
        words.insert(words.end(), zero.begin(), zero.end());
        words.insert(words.end(), after.begin(), after.end());
        tess.Packet(1, words);
        add("VITA: a size of 0 ends the stream", kVita, tess.Bytes(), {}, {{1, 2}});
    }
    {
        PacketWriter tess(4);
        tess.Alert(0x1, 2, {3});
        tess.Packet(1, VitaPacket(9, Pack(Ramp(40, 16))));
        add("VITA: a Tess alert first", kVita, tess.Bytes(), {}, {Ramp(40, 16)});
    }
    {
        PacketWriter tess(4);
        Words words = VitaPacket(1, Pack(Ramp(5, 6)), 0, 0xFFFF);
        words.pop_back();  // no trailer yet: the packet runs on past the data
        tess.Packet(1, words);
        add("VITA: a size past the data", kVita, tess.Bytes(), {}, {Ramp(5, 6)});
    }
    {
        PacketWriter tess(4);
        Words words = VitaPacket(0xAB000200, Pack({20, 21}));
        const Words second = VitaPacket(0xCD000100, Pack({10, 11, 12, 13}));
        words.insert(words.end(), second.begin(), second.end());
        tess.Packet(1, words);
        add("VITA: keys 0x0200 and 0x0100", kVita, tess.Bytes(), {2, 2},
            {{10, 11, 12, 13}, {20, 21}});
    }
    return cases;
}

TEST(PacketCounts, TheCountIsWhatAReaderBoundedByItReads) {
    TempFolder folder;
    for (const CountCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("case.pkt", c.bytes);
        auto data = OpenKind(c.kind, path, c.layout);
        ASSERT_TRUE(data->GetEnabled());
        for (int channel = 0; channel < c.layout.channels; ++channel) {
            SCOPED_TRACE(channel);
            data->SetChannel(channel);
            EXPECT_EQ(data->SampleCount(), static_cast<std::int64_t>(c.channels[channel].size()));
            EXPECT_EQ(ReadToCount(*data, channel), c.channels[channel]);
            // Random access lands on the same values.
            const Values& expected = c.channels[channel];
            for (std::size_t k = expected.size(); k-- > 0;) {
                ASSERT_EQ(data->GetElement(static_cast<std::int64_t>(k)).I().GetInt(), expected[k])
                    << k;
            }
        }
    }
}

// I and Q of a channel may come from two devices' streams: the count is the shorter's.
TEST(PacketCounts, ComplexChannelsCountTheShorterOfTheirStreams) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, Pack({1, 2, 3}));
    file.Packet(2, Pack({-1, -2}));
    auto data = OpenKind(kPacket, folder.Write("iq.pkt", file.Bytes()), {1, 2});
    data->SetComplex(true);
    ASSERT_EQ(static_cast<PacketFileDataSet&>(*data).ValuesPerDevice(), 1);
    EXPECT_EQ(data->SampleCount(), 2);
    data->Seek(1);
    const ComplexSample s = data->GetSample();
    EXPECT_EQ(s.I().GetInt(), 2);
    EXPECT_EQ(s.Q().GetInt(), -2);
}

// A file that grows, shrinks or is replaced between refreshes: the count follows it, a
// packet the data ended in is read again once it is complete, and a copy of the index
// taken before stays as it was.
TEST(PacketCounts, RefreshFollowsTheFile) {
    TempFolder folder;
    PacketWriter file(2);
    file.Packet(1, Pack(Ramp(0, 8)));
    file.Packet(1, Pack(Ramp(8, 8)));
    const std::string whole = file.Bytes();
    // The second packet cut after 3 of its 4 payload words.
    const std::string path = folder.Write("grow.pkt", whole.substr(0, whole.size() - 4));
    PacketFileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), 14);
    EXPECT_EQ(data.Refresh(), ImageChange::None);
    const auto before = data.IndexSnapshot();

    folder.Write("grow.pkt", whole + std::string(file.Bytes().substr(0, 16)));
    EXPECT_EQ(data.Refresh(), ImageChange::Resized);
    EXPECT_EQ(ReadToCount(data, 0), Join({Ramp(0, 16), Ramp(0, 4)}));
    EXPECT_EQ(before->Samples(1), 14);
    EXPECT_EQ(before->streams.at(1).packets.Size(), 2u);
    EXPECT_EQ(data.Index().streams.at(1).packets.Size(), 3u);

    std::filesystem::resize_file(path, 12);
    EXPECT_EQ(data.Refresh(), ImageChange::Resized);
    EXPECT_EQ(ReadToCount(data, 0), Ramp(0, 2));

    // Replaced by a rename: the new file is read.
    PacketWriter other(2);
    other.Packet(3, Pack(Ramp(50, 6)));
    const std::string next = folder.Write("next.pkt", other.Bytes());
    std::filesystem::rename(next, path);
    EXPECT_EQ(data.Refresh(), ImageChange::Replaced);
    EXPECT_TRUE(data.GetEnabled());
    EXPECT_EQ(ReadToCount(data, 0), Ramp(50, 6));
}

// A reader on another thread keeps the index as it was when it took it, while the data
// set takes the index further as the file grows.
TEST(PacketCounts, ASnapshotIsReadWhileTheIndexGrows) {
    TempFolder folder;
    PacketWriter file(2);
    for (int p = 0; p < 1000; ++p) {
        file.Packet(1, Pack({p & 0x7FFF, 1}));
    }
    const std::string path = folder.Write("grow.pkt", file.Bytes());
    PacketFileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    const std::shared_ptr<const PacketIndex> snapshot = data.IndexSnapshot();
    std::int64_t counted = 0;
    std::thread reader([&snapshot, &counted] {
        for (int pass = 0; pass < 200; ++pass) {
            const PacketStream& stream = snapshot->streams.at(1);
            std::int64_t total = 0;
            for (std::size_t i = 0; i < stream.packets.Size(); ++i) {
                total += stream.packets[i].sampleCount;
            }
            counted = total;
        }
    });
    for (int round = 0; round < 20; ++round) {
        for (int p = 0; p < 500; ++p) {
            file.Packet(1, Pack({1, 2}));
        }
        folder.Write("grow.pkt", file.Bytes());
        data.Refresh();
        data.IndexData();
    }
    reader.join();
    EXPECT_EQ(counted, 2000);
    EXPECT_EQ(data.SampleCount(), 2000 + 20 * 500 * 2);
}

// A VITA recording follows its carrier's file too.
TEST(PacketCounts, VitaRefreshFollowsTheCarrier) {
    TempFolder folder;
    PacketWriter tess(4);
    tess.Packet(1, VitaPacket(1, Pack(Ramp(0, 10))));
    const std::string path = folder.Write("v.tess", tess.Bytes());
    VitaPacketFileDataSet data;
    data.SetFileName(path);
    data.SetBits(16);
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), 10);
    tess.Packet(1, VitaPacket(1, Pack(Ramp(10, 6))));
    folder.Write("v.tess", tess.Bytes());
    EXPECT_EQ(data.Refresh(), ImageChange::Resized);
    EXPECT_EQ(ReadToCount(data, 0), Ramp(0, 16));
}

// The index keeps 24 bytes a packet, in chunks that are shared by a copy: a recording of
// many small packets costs little more than that, however it is read.
TEST(PacketCounts, TheIndexTakesTwentyFourBytesAPacket) {
    TempFolder folder;
    PacketWriter file(2);
    constexpr int kPackets = 100000;
    for (int p = 0; p < kPackets; ++p) {
        file.Packet(1 + p % 2, Pack({p & 0x7FFF}));
    }
    PacketFileDataSet data;
    data.SetFileName(folder.Write("many.pkt", file.Bytes()));
    data.SetChannels(2);
    data.SetDevices(2);
    data.SetEnabled(true);
    // Each packet holds one value and a zero: two samples.
    EXPECT_EQ(data.SampleCount(), kPackets);
    const PacketIndex& index = data.Index();
    EXPECT_EQ(index.Entries(), static_cast<std::size_t>(kPackets));
    EXPECT_LE(index.EntryBytes(), 24u * kPackets + 2 * 24u * 65536u);
}

}  // namespace
}  // namespace korvane

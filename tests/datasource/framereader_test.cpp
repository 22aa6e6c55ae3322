#include "datasource/framereader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datasource/eventstreamreader.h"
#include "datasource/filedataset.h"
#include "datasource/mappeddataset.h"
#include "datasource/packetfiledataset.h"
#include "datasource/tesspacketfiledataset.h"
#include "datasource/vitapacketfiledataset.h"
#include "packetwriter.h"
#include "support/countingrecording.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::PacketWriter;
using test::TempFolder;
using test::Words;

// Channel values of a stretch of frames: I, and Q for complex data.
struct Values {
    std::vector<double> i;
    std::vector<double> q;
};

// What GetSample gives for frames [first, first + count) of channel, read as its callers
// read it; raw: with scaling off.
Values ByGetSample(DataSet& data, int channel, std::int64_t first, std::int64_t count, bool raw) {
    const bool scaling = data.GetScalingEnabled();
    data.SetScalingEnabled(!raw && scaling);
    data.SetChannel(channel);
    data.Seek(first);
    const bool unsignedValues = data.GetPolarity() == PolarityType::Unsigned;
    Values values;
    for (std::int64_t k = 0; k < count; ++k) {
        const ComplexSample sample = data.GetSample();
        values.i.push_back(sample.I().GetDouble(unsignedValues));
        if (data.GetComplex()) {
            values.q.push_back(sample.Q().GetDouble(unsignedValues));
        }
    }
    data.SetScalingEnabled(scaling);
    return values;
}

// What the reader delivers, column by column; checks that the blocks follow each other
// from first on and are never larger than promised.
std::vector<Values> ByReader(FrameReader& reader, std::int64_t first, std::int64_t count,
                             const std::vector<ReadColumn>& columns, ReadResult& result) {
    std::vector<Values> values(columns.size());
    std::int64_t next = std::clamp<std::int64_t>(first, 0, reader.Frames());
    result = reader.ReadFrames(first, count, columns, [&](const FrameBlock& block) {
        EXPECT_EQ(block.First(), next);
        EXPECT_GT(block.Count(), 0);
        EXPECT_LE(block.Count(), FrameReader::kMaxBlockFrames);
        next += block.Count();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            values[c].i.insert(values[c].i.end(), block.I(c).begin(), block.I(c).end());
            values[c].q.insert(values[c].q.end(), block.Q(c).begin(), block.Q(c).end());
        }
        return true;
    });
    return values;
}

// Equal bit for bit (NaNs included).
::testing::AssertionResult SameValues(const std::vector<double>& expected,
                                      const std::vector<double>& actual) {
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " values where " << expected.size() << " were expected";
    }
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (std::bit_cast<std::uint64_t>(expected[k]) != std::bit_cast<std::uint64_t>(actual[k])) {
            return ::testing::AssertionFailure() << "value " << k << ": " << actual[k]
                                                 << " where GetSample gives " << expected[k];
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads [first, first + count) through a fresh reader, one channel (the last) and then all
// channels at once (the bit view's raw values too), and holds every value to GetSample's.
void ExpectReadsAsGetSample(DataSet& data, std::int64_t first, std::int64_t count,
                            const std::string& context) {
    SCOPED_TRACE(context + " [" + std::to_string(first) + ", +" + std::to_string(count) + ")");
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    const std::int64_t frames = reader->Frames();
    const std::int32_t current = data.GetChannel();
    for (std::int32_t c = 0; c < data.GetChannels(); ++c) {
        data.SetChannel(c);
        ASSERT_EQ(reader->ChannelFrames(c), data.SampleCount()) << "channel " << c;
        ASSERT_LE(reader->ChannelFrames(c), frames);
    }
    data.SetChannel(current);
    const std::int64_t from = std::clamp<std::int64_t>(first, 0, frames);
    const std::int64_t expectedCount = std::clamp<std::int64_t>(first + count, from, frames) - from;
    const int channels = data.GetChannels();
    std::vector<std::vector<ReadColumn>> requests = {{{channels - 1, false}},
                                                     AllChannels(reader->Layout())};
    requests.back().push_back({0, true});
    for (const std::vector<ReadColumn>& columns : requests) {
        ReadResult result;
        const std::vector<Values> values = ByReader(*reader, first, count, columns, result);
        EXPECT_EQ(result.status, JobStatus::Complete);
        EXPECT_EQ(result.frames, expectedCount);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE("channel " + std::to_string(columns[c].channel) +
                         (columns[c].raw ? " raw" : ""));
            const Values expected =
                ByGetSample(data, columns[c].channel, from, expectedCount, columns[c].raw);
            EXPECT_TRUE(SameValues(expected.i, values[c].i)) << "I";
            EXPECT_TRUE(SameValues(expected.q, values[c].q)) << "Q";
        }
    }
}

struct Format {
    DataType type = DataType::Int;
    int bits = 16;
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
    bool complex = false;
    float scaleFactor = 1.0f;
    float offset = 0.0f;

    std::string Name() const {
        std::ostringstream name;
        name << "type " << static_cast<int>(type) << ", " << bits << " bits, "
             << (polarity == PolarityType::Signed ? "signed" : "unsigned")
             << (bigEndian ? ", big-endian" : "") << (complex ? ", complex" : "") << ", scale "
             << scaleFactor << " offset " << offset;
        return name.str();
    }
};

std::vector<Format> EveryFormat() {
    std::vector<Format> formats;
    for (const int bits : {1, 7, 8, 9, 12, 16, 17, 24, 32}) {
        for (const PolarityType polarity : {PolarityType::Signed, PolarityType::Unsigned}) {
            for (const bool bigEndian : {false, true}) {
                formats.push_back({DataType::Int, bits, polarity, bigEndian});
            }
        }
    }
    for (const DataType type : {DataType::Float, DataType::TiFloat}) {
        for (const bool bigEndian : {false, true}) {
            formats.push_back({type, 32, PolarityType::Signed, bigEndian});
            formats.push_back({type, 32, PolarityType::Signed, bigEndian, false, -2.5f, 0.75f});
        }
    }
    for (const DataType type : {DataType::ALaw, DataType::MuLaw}) {
        for (const int bits : {8, 12, 16}) {
            for (const PolarityType polarity : {PolarityType::Signed, PolarityType::Unsigned}) {
                formats.push_back({type, bits, polarity});
            }
        }
        formats.push_back({type, 16, PolarityType::Signed, false, true, 0.5f, 1.0f});
    }
    // Complex, scaled, and scaled past float's range (the element becomes an infinity).
    formats.push_back({DataType::Int, 16, PolarityType::Signed, false, true});
    formats.push_back({DataType::Int, 12, PolarityType::Signed, true, true, 0.125f, -3.0f});
    formats.push_back({DataType::Int, 16, PolarityType::Unsigned, false, false, -0.5f, 2.0f});
    formats.push_back({DataType::Int, 14, PolarityType::Signed, false, false, 0.001f, 0.5f});
    formats.push_back({DataType::Int, 32, PolarityType::Unsigned, false, false, 1e30f, 0.0f});
    formats.push_back({DataType::Float, 32, PolarityType::Signed, true, true});
    formats.push_back({DataType::TiFloat, 32, PolarityType::Signed, false, true, 3e38f, 0.0f});
    // Just past the largest float, less than half a step beyond it: an infinity, where a
    // plain conversion would round down to the largest float.
    formats.push_back({DataType::Int, 16, PolarityType::Signed, false, false,
                       std::numeric_limits<float>::max(), 1e31f});
    // A polarity that is neither: masked, but read as signed, as GetSample reads it.
    formats.push_back({DataType::Int, 24, static_cast<PolarityType>(2)});
    return formats;
}

// Odd framing everywhere, so that no element lies on a word boundary.
constexpr int kChannels = 3;
constexpr int kHeader = 11;  // a mapped image's 8-byte size prefix, then 3 more
constexpr int kTrailer = 5;
constexpr int kEventHeader = 1;
constexpr int kEventTrailer = 2;

void Describe(DataSet& data, const Format& f) {
    data.SetChannels(kChannels);
    data.SetHeader(kHeader);
    data.SetTrailer(kTrailer);
    data.SetEventHeader(kEventHeader);
    data.SetEventTrailer(kEventTrailer);
    data.SetType(f.type);
    data.SetBits(f.bits);
    data.SetPolarity(f.polarity);
    data.SetBigEndian(f.bigEndian);
    data.SetComplex(f.complex);
    data.SetScaleFactor(f.scaleFactor);
    data.SetOffset(f.offset);
}

// Random bytes for frames events and a partial one, with the mapped image's size prefix
// in front. Half the bytes are edge bytes (0, 1, 0x7F, 0x80, 0xFF), so that the edge
// elements turn up often: sign bits alone, zero fractions, NaNs and infinities, TI zeros
// and TI's -2^e.
std::string RandomImage(std::int64_t eventSize, std::int64_t frames, unsigned seed) {
    std::mt19937 random(seed);
    constexpr char kEdges[] = {0x00, 0x01, 0x7F, static_cast<char>(0x80), static_cast<char>(0xFF)};
    std::string bytes(
        static_cast<std::size_t>(kHeader + frames * eventSize + eventSize / 2 + kTrailer), '\0');
    for (char& b : bytes) {
        const std::uint32_t draw = random();
        b = (draw & 0x100u) != 0 ? kEdges[draw % 5] : static_cast<char>(draw);
    }
    const auto size = static_cast<std::uint64_t>(bytes.size());
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    }
    return bytes;
}

TEST(FrameReader, EveryFormatReadsAsGetSampleFromFilesAndMappings) {
    TempFolder folder;
    // Two blocks and a part: reads straddle block boundaries.
    constexpr std::int64_t kFrames = 2 * FrameReader::kMaxBlockFrames + 123;
    unsigned seed = 1;
    for (const Format& f : EveryFormat()) {
        FileDataSet described;
        Describe(described, f);
        const std::string path = folder.Write("format" + std::to_string(seed) + ".bin",
                                              RandomImage(described.GetEventSize(), kFrames, seed));
        ++seed;

        FileDataSet file;
        Describe(file, f);
        file.SetFileName(path);
        file.SetEnabled(true);
        ASSERT_EQ(file.SampleCount(), kFrames);
        ExpectReadsAsGetSample(file, 0, kFrames, "file, " + f.Name());
        ExpectReadsAsGetSample(file, FrameReader::kMaxBlockFrames - 2, 7, "file, " + f.Name());
        // Cut at the end of the data, and at its start.
        ExpectReadsAsGetSample(file, kFrames - 3, 100, "file, " + f.Name());
        ExpectReadsAsGetSample(file, -3, 5, "file, " + f.Name());

        MappedDataSet mapped;
        Describe(mapped, f);
        mapped.SetFileName(path);
        mapped.SetEnabled(true);
        ASSERT_TRUE(mapped.GetEnabled());
        ExpectReadsAsGetSample(mapped, 0, kFrames, "mapping, " + f.Name());
        ExpectReadsAsGetSample(mapped, kFrames - 3, 100, "mapping, " + f.Name());
        if (HasFailure()) {
            return;
        }
    }
}

// Scaled 16-bit integers are decoded by their loop until a reader has decoded half as many
// as there are words, then through a table of every word made by that loop: every word,
// read both ways by one reader, gives GetSample's value.
TEST(FrameReader, ScaledWordsReadAsGetSampleBeforeAndAfterTheirTable) {
    TempFolder folder;
    std::string image;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t w = 0; w < (1u << 16); ++w) {
            image += static_cast<char>(w & 0xFF);
            image += static_cast<char>(w >> 8);
        }
    }
    const std::string path = folder.Write("words.bin", image);
    const Format formats[] = {
        {DataType::Int, 16, PolarityType::Signed, false, false, 0.37f, -1.5f},
        {DataType::Int, 14, PolarityType::Unsigned, true, false, -2.0f, 3.0f},
    };
    for (const Format& f : formats) {
        FileDataSet file;
        file.SetType(f.type);
        file.SetBits(f.bits);
        file.SetPolarity(f.polarity);
        file.SetBigEndian(f.bigEndian);
        file.SetScaleFactor(f.scaleFactor);
        file.SetOffset(f.offset);
        file.SetFileName(path);
        file.SetEnabled(true);
        ASSERT_EQ(file.SampleCount(), std::int64_t{2} << 16);
        ExpectReadsAsGetSample(file, 0, file.SampleCount(), f.Name());
    }
}

TEST(FrameReader, FileReadsStraddleTheirLargeReadsAndTheEndOfTheFile) {
    TempFolder folder;
    for (const Format& f : {Format{DataType::Int, 14, PolarityType::Signed, true},
                            Format{DataType::TiFloat, 32, PolarityType::Signed, false, true},
                            Format{DataType::MuLaw, 12, PolarityType::Unsigned}}) {
        FileDataSet data;
        Describe(data, f);
        const std::int64_t eventSize = data.GetEventSize();
        // Events that do not divide the read size: one straddles each read's end.
        const std::int64_t perRead = EventStreamReader::kChunkBytes / eventSize;
        const std::int64_t frames = 2 * perRead + 77;
        data.SetFileName(folder.Write("large.bin", RandomImage(eventSize, frames, 99)));
        data.SetEnabled(true);
        ExpectReadsAsGetSample(data, 0, frames, f.Name());
        ExpectReadsAsGetSample(data, perRead - 5, 10, f.Name());
        ExpectReadsAsGetSample(data, 2 * perRead - 1, 1000, f.Name());
    }
}

std::vector<std::uint16_t> Values16(std::uint16_t start, int count, int step) {
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(static_cast<std::uint16_t>(start + i * step));
    }
    return values;
}

// Two devices, packets of each in turn; complex data of 3 channels spreads 3 values over
// each device, so channel 1's I and Q come from different devices.
TEST(FrameReader, PacketFileOfTwoDevicesReadsAsGetSample) {
    TempFolder folder;
    for (const bool complex : {false, true}) {
        PacketWriter file(2);
        const int values = complex ? 3 : 2;  // per device frame
        for (int p = 0; p < 40; ++p) {
            // Packets of uneven length: runs end anywhere within a block.
            const int frames = 5 + p % 7;
            file.Packet(1, test::PackValues16(
                               Values16(static_cast<std::uint16_t>(1000 * p), frames * values, 3)));
            file.Packet(2, test::PackValues16(Values16(static_cast<std::uint16_t>(500 * p + 7),
                                                       frames * values, 5)));
        }
        // The last packet claims more than the file holds.
        file.Packet(2, test::PackValues16(Values16(9, 6, 1)), 40);
        PacketFileDataSet data;
        data.SetFileName(folder.Write("two.pkt", file.Bytes()));
        data.SetChannels(complex ? 3 : 4);
        data.SetDevices(2);
        data.SetComplex(complex);
        data.SetScaleFactor(0.5f);
        data.SetEnabled(true);
        ASSERT_TRUE(data.GetEnabled());
        ASSERT_GT(data.SampleCount(), 300);
        const std::string name = complex ? "complex" : "real";
        ExpectReadsAsGetSample(data, 0, data.MakeFrameReader()->Frames(), name);
        ExpectReadsAsGetSample(data, 37, 50, name);
    }
}

// Big-endian headers and data, an alert packet among the data packets.
TEST(FrameReader, TessFileReadsAsGetSample) {
    TempFolder folder;
    PacketWriter file(4, true);
    for (int p = 0; p < 30; ++p) {
        file.Packet(3, test::PackValues16BigEndian(
                           Values16(static_cast<std::uint16_t>(0x8000 + 77 * p), 64, 11)));
        if (p == 10) {
            file.Alert(1u << 2, 42, {1, 2, 3});
        }
    }
    TessPacketFileDataSet data;
    data.SetFileName(folder.Write("run.tess", file.Bytes()));
    data.SetChannels(2);
    data.SetBigEndian(true);
    data.SetBits(12);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    ASSERT_GT(data.SampleCount(), 600);
    ExpectReadsAsGetSample(data, 0, data.SampleCount(), "Tess");
}

TEST(FrameReader, VitaFileReadsAsGetSample) {
    TempFolder folder;
    PacketWriter tess(4);
    for (int p = 0; p < 20; ++p) {
        Words payload = test::VitaPacket(
            0x10, test::PackValues16(Values16(static_cast<std::uint16_t>(100 * p), 128, 1)));
        const Words second = test::VitaPacket(
            0x20, test::PackValues16(Values16(static_cast<std::uint16_t>(7 * p), 128, 2)));
        payload.insert(payload.end(), second.begin(), second.end());
        tess.Packet(1, payload);
    }
    VitaPacketFileDataSet data;
    data.SetFileName(folder.Write("run.vita", tess.Bytes()));
    data.SetChannels(2);
    data.SetDevices(2);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    ASSERT_GT(data.SampleCount(), 1000);
    ExpectReadsAsGetSample(data, 0, data.SampleCount(), "VITA");
}

// A packet reader reads the file its data set has open, even when another file has been
// renamed over the path since; readers made one after another reuse the copy the data set
// keeps for them, and once the data set is reopened none reads the old file.
TEST(FrameReader, PacketReadersReadTheFileTheirDataSetHasOpen) {
    TempFolder folder;
    const auto write = [&](const std::string& name, std::uint16_t start) {
        PacketWriter file(2);
        for (int p = 0; p < 4; ++p) {
            file.Packet(
                1, test::PackValues16(Values16(static_cast<std::uint16_t>(start + 8 * p), 8, 1)));
        }
        return folder.Write(name, file.Bytes());
    };
    const std::string path = write("run.pkt", 100);
    PacketFileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    const ReadColumn column{0, false};
    const auto first = [&] {
        double value = -1;
        data.MakeFrameReader()->ReadFrames(0, 1, {&column, 1}, [&](const FrameBlock& block) {
            value = block.I(0)[0];
            return true;
        });
        return value;
    };
    std::filesystem::rename(write("next.pkt", 300), path);
    EXPECT_EQ(data.GetElement(0).I().GetInt(), 100);
    EXPECT_EQ(first(), 100);
    EXPECT_EQ(first(), 100);
    data.SetEnabled(false);
    data.SetEnabled(true);
    EXPECT_EQ(first(), 300);
    ExpectReadsAsGetSample(data, 0, data.SampleCount(), "reopened");
}

// The reader owns what it reads: the data set may be closed and destroyed and the file
// replaced while a reader made before works on another thread; it reads the file it was
// made from, up to the count it was made with.
TEST(FrameReader, OutlivesItsDataSetAndReadsTheFileItWasMadeFrom) {
    TempFolder folder;
    constexpr std::int64_t kFrames = 300000;
    const std::string path = test::WriteCountingRecording(folder, kFrames);
    auto data = test::OpenCountingRecording(path);
    std::unique_ptr<FrameReader> reader = data->MakeFrameReader();

    std::atomic<bool> started{false};
    std::int64_t wrong = 0;
    ReadResult result;
    std::thread worker([&] {
        const ReadColumn column{1, false};
        result = reader->ReadFrames(0, kFrames, {&column, 1}, [&](const FrameBlock& block) {
            started = true;
            for (std::int64_t k = 0; k < block.Count(); ++k) {
                const auto expected = static_cast<std::uint16_t>(2 * (block.First() + k) + 1);
                wrong += block.I(0)[static_cast<std::size_t>(k)] != expected ? 1 : 0;
            }
            return true;
        });
    });
    while (!started) {
        std::this_thread::yield();
    }
    data->SetEnabled(false);
    data.reset();
    std::filesystem::rename(folder.Write("other.bin", "short"), path);
    worker.join();
    EXPECT_EQ(result.status, JobStatus::Complete);
    EXPECT_EQ(result.frames, kFrames);
    EXPECT_EQ(wrong, 0);
}

// A window reads a range of the data as if it were all the data: frames numbered from the
// range's start, each channel ending where its stream or the range ends, whatever the
// reader is asked for beyond it; a window of a window narrows further, and forks keep it.
TEST(FrameReader, WindowReadsARangeAsTheWholeData) {
    TempFolder folder;
    PacketWriter file(2);
    for (int p = 0; p < 30; ++p) {
        file.Packet(1, test::PackValues16(Values16(static_cast<std::uint16_t>(100 * p), 16, 1)));
        if (p < 20) {  // the second device's stream ends first
            file.Packet(2, test::PackValues16(Values16(static_cast<std::uint16_t>(7 * p), 16, 3)));
        }
    }
    PacketFileDataSet data;
    data.SetFileName(folder.Write("uneven.pkt", file.Bytes()));
    data.SetChannels(2);
    data.SetDevices(2);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    const std::unique_ptr<FrameReader> whole = data.MakeFrameReader();
    ASSERT_EQ(whole->ChannelFrames(0), 480);
    ASSERT_EQ(whole->ChannelFrames(1), 320);

    const std::vector<ReadColumn> columns = {{0, false}, {1, false}};
    ReadResult result;
    const std::vector<Values> expected = ByReader(*whole, 300, 100, columns, result);
    const std::unique_ptr<FrameReader> windowed = data.MakeFrameReader();
    windowed->Window(300, 100);
    EXPECT_EQ(windowed->WindowFirst(), 300);
    EXPECT_EQ(windowed->Frames(), 100);
    EXPECT_EQ(windowed->ChannelFrames(0), 100);
    EXPECT_EQ(windowed->ChannelFrames(1), 20);
    // Asked for more than the window holds, it delivers the window and no frame after it.
    const std::vector<Values> read = ByReader(*windowed, 0, 1000, columns, result);
    EXPECT_EQ(result.frames, 100);
    EXPECT_EQ(read[0].i, expected[0].i);
    EXPECT_EQ(read[1].i, expected[1].i);

    windowed->Window(90, 50);
    EXPECT_EQ(windowed->WindowFirst(), 390);
    EXPECT_EQ(windowed->Frames(), 10);
    EXPECT_EQ(windowed->ChannelFrames(1), 0);
    const std::vector<Values> tail = ByReader(*windowed, 0, 10, {{0, false}}, result);
    EXPECT_EQ(tail[0].i, std::vector<double>(expected[0].i.begin() + 90, expected[0].i.end()));

    // Past the end: an empty window.
    const std::unique_ptr<FrameReader> beyond = data.MakeFrameReader();
    beyond->Window(5000, 10);
    EXPECT_EQ(beyond->Frames(), 0);
    EXPECT_EQ(ByReader(*beyond, 0, 10, columns, result)[0].i.size(), 0u);
}

TEST(FrameReader, ForkOfAWindowReadsTheSameWindow) {
    TempFolder folder;
    const std::string path = test::WriteCountingRecording(folder, 20000);
    auto data = test::OpenCountingRecording(path);
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();
    reader->Window(12345, 3000);
    const std::unique_ptr<FrameReader> fork = reader->Fork();
    ASSERT_NE(fork, nullptr);
    EXPECT_EQ(fork->Frames(), 3000);
    const std::vector<ReadColumn> columns = {{1, false}};
    ReadResult result;
    const std::vector<Values> read = ByReader(*fork, 0, 3000, columns, result);
    ASSERT_EQ(read[0].i.size(), 3000u);
    EXPECT_EQ(read[0].i.front(), 2 * 12345 + 1);
    EXPECT_EQ(read[0].i.back(), 2 * (12345 + 2999) + 1);
}

TEST(FrameReader, StopsBetweenBlocksAndReportsProgress) {
    TempFolder folder;
    constexpr std::int64_t kFrames = 100000;
    auto data = test::OpenCountingRecording(test::WriteCountingRecording(folder, kFrames));
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();
    const std::vector<ReadColumn> both = AllChannels(reader->Layout());

    // Cancelled mid-file: the block under way is the last one delivered.
    std::stop_source stop;
    std::int64_t delivered = 0;
    ReadResult cancelled = reader->ReadFrames(
        10, kFrames, both,
        [&](const FrameBlock& block) {
            delivered += block.Count();
            if (delivered >= 3 * FrameReader::kMaxBlockFrames) {
                stop.request_stop();
            }
            return true;
        },
        stop.get_token());
    EXPECT_EQ(cancelled.status, JobStatus::Cancelled);
    EXPECT_EQ(cancelled.frames, 3 * FrameReader::kMaxBlockFrames);
    EXPECT_EQ(delivered, cancelled.frames);

    // Progress: now and then, rising, ending at the whole read.
    std::vector<std::int64_t> reports;
    const ReadResult whole =
        reader->ReadFrames(0, kFrames, both, {}, {}, [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, kFrames);
            EXPECT_TRUE(reports.empty() || done > reports.back());
            reports.push_back(done);
        });
    EXPECT_EQ(whole.status, JobStatus::Complete);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), kFrames);
    EXPECT_LE(reports.size(), 300u);

    // A sink that has what it wants ends the read.
    const ReadResult ended =
        reader->ReadFrames(0, kFrames, both, [](const FrameBlock&) { return false; });
    EXPECT_EQ(ended.status, JobStatus::Complete);
    EXPECT_EQ(ended.frames, FrameReader::kMaxBlockFrames);
}

TEST(FrameReader, RefusesChannelsItDoesNotHaveAndReadsNothingOfAClosedDataSet) {
    TempFolder folder;
    auto data = test::OpenCountingRecording(test::WriteCountingRecording(folder, 10));
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();
    for (const std::int32_t channel : {-1, 2}) {
        const ReadColumn column{channel, false};
        bool called = false;
        const ReadResult result = reader->ReadFrames(0, 10, {&column, 1}, [&](const FrameBlock&) {
            called = true;
            return true;
        });
        EXPECT_EQ(result.status, JobStatus::Failed) << channel;
        EXPECT_FALSE(called);
    }
    // "To the end" asked for with the largest count there is.
    const ReadColumn second{1, false};
    EXPECT_EQ(reader->ReadFrames(3, INT64_MAX, {&second, 1}, {}).frames, 7);

    data->SetEnabled(false);
    const std::unique_ptr<FrameReader> closed = data->MakeFrameReader();
    EXPECT_EQ(closed->Frames(), 0);
    const ReadColumn column{0, false};
    const ReadResult result = closed->ReadFrames(0, 10, {&column, 1}, {});
    EXPECT_EQ(result.status, JobStatus::Complete);
    EXPECT_EQ(result.frames, 0);
}

}  // namespace
}  // namespace korvane

// The conversions between recordings, text tables and interleaved copies, on real files.
#include "settings/fileconversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "datasource/packetfiledataset.h"
#include "datasource/packetwriter.h"
#include "datasource/sampleconversion.h"
#include "ini/inifile.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

// The element format of a test data set. Cases list it by position, so the order type, bits,
// polarity, bigEndian, complex, scaleFactor, offset must stay as it is.
struct Format {
    DataType type = DataType::Int;
    std::int32_t bits = 16;
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
    bool complex = false;
    float scaleFactor = 1.0f;
    float offset = 0.0f;
};

// The bytes around the samples: a file header, bytes before and after each frame's elements, and a
// file trailer. channels comes first, so {framing.channels} gives a framing with only the channel
// count set.
struct Framing {
    std::int32_t channels = 2;
    std::int32_t header = 0;
    std::int32_t eventHeader = 0;
    std::int32_t eventTrailer = 0;
    std::int32_t trailer = 0;
};

std::string ReadFile(const std::string& path) {
    // Binary mode and rdbuf return every byte as stored, so binary outputs compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names in a folder, to see that a conversion left no temporary file behind.
std::vector<std::string> FolderNames(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A data set over bin, described by format and framing, with its description at bdd.
std::unique_ptr<FileDataSet> OpenData(const std::string& bin, const std::string& bdd,
                                      const Format& f, const Framing& framing = {}) {
    // Every setting is applied and written to bdd before SetEnabled, and the test fails if the
    // description cannot be written.
    auto data = std::make_unique<FileDataSet>();
    data->SetChannels(framing.channels);
    data->SetHeader(framing.header);
    data->SetTrailer(framing.trailer);
    data->SetEventHeader(framing.eventHeader);
    data->SetEventTrailer(framing.eventTrailer);
    data->SetType(f.type);
    data->SetBits(f.bits);
    data->SetPolarity(f.polarity);
    data->SetBigEndian(f.bigEndian);
    data->SetComplex(f.complex);
    data->SetScaleFactor(f.scaleFactor);
    data->SetOffset(f.offset);
    data->SetFileName(bin);
    EXPECT_TRUE(data->WriteIniFile(bdd));
    data->SetEnabled(true);
    return data;
}

// A data set opened from a description alone, the way the viewer opens "_.bdd".
std::unique_ptr<FileDataSet> OpenDescribed(const std::string& bdd) {
    auto data = std::make_unique<FileDataSet>();
    // All settings come from the description, so this checks that a written .bdd is complete on
    // its own.
    data->ReadIniFile(bdd);
    data->SetEnabled(true);
    return data;
}

// Every value of every channel, frame by frame: I then Q of channel 0, then of channel 1.
std::vector<double> AllValues(DataSet& data) {
    // The values go frame by frame: for two complex channels each frame adds I0 Q0 I1 Q1, so the
    // result can be compared value for value.
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    const std::vector<ReadColumn> columns = AllChannels(reader->Layout());
    std::vector<double> values;
    reader->ReadFrames(0, reader->Frames(), columns, [&](const FrameBlock& block) {
        for (std::int64_t k = 0; k < block.Count(); ++k) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                values.push_back(block.I(c)[static_cast<std::size_t>(k)]);
                // A real channel has an empty Q, so it adds one value per frame.
                if (!block.Q(c).empty()) {
                    values.push_back(block.Q(c)[static_cast<std::size_t>(k)]);
                }
            }
        }
        return true;
    });
    return values;
}

void PutElement(std::string& bytes, std::uint32_t payload, int width, bool bigEndian) {
    // Writes the low width bytes of payload: for width 2 and payload 0x1234, little-endian order
    // gives 34 12 and big-endian order gives 12 34.
    for (int b = 0; b < width; ++b) {
        const int shift = 8 * (bigEndian ? width - 1 - b : b);
        bytes.push_back(static_cast<char>(payload >> shift));
    }
}

// frames events of random elements with random framing bytes around them. Float
// payloads are drawn as values, so that no NaN (which equals nothing) turns up.
std::string RandomImage(const Format& f, const Framing& framing, int frames, unsigned seed) {
    std::mt19937 random(seed);
    // The element width in bytes: integers of up to 8 bits take 1, up to 16 bits take 2, and wider
    // ones take 4. IEEE and TI floats take 4, and every other type takes 1. A 12-bit integer
    // therefore fills 2 bytes.
    const int width = f.type == DataType::Int                                    ? (f.bits <= 8    ? 1
                                                                                    : f.bits <= 16 ? 2
                                                                                                   : 4)
                      : f.type == DataType::Float || f.type == DataType::TiFloat ? 4
                                                                                 : 1;
    // A different fill byte for the header, event header, event trailer and trailer makes any
    // misplaced read show up as wrong values.
    std::string bytes(static_cast<std::size_t>(framing.header), '\x5A');
    std::normal_distribution<float> value(0.0f, 1000.0f);
    for (int k = 0; k < frames; ++k) {
        bytes.append(static_cast<std::size_t>(framing.eventHeader), '\xA5');
        for (int e = 0; e < framing.channels * (f.complex ? 2 : 1); ++e) {
            // An integer uses a full random word, of which PutElement keeps only the low width
            // bytes.
            std::uint32_t payload = random();
            if (f.type == DataType::Float) {
                // A float is drawn as a normally distributed value and stored by its bit pattern,
                // so no NaN pattern can turn up.
                payload = std::bit_cast<std::uint32_t>(value(random));
            } else if (f.type == DataType::TiFloat) {
                payload = FloatToTi(value(random));
            }
            PutElement(bytes, payload, width, f.bigEndian);
        }
        bytes.append(static_cast<std::size_t>(framing.eventTrailer), '\xC3');
    }
    bytes.append(static_cast<std::size_t>(framing.trailer), '\x3C');
    return bytes;
}

ConversionResult ToText(DataSet& data, const std::string& out, const char* format,
                        bool overwrite = false, std::stop_token stop = {}) {
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    // The format is printed once per value, so its trailing blank or tab is what separates the
    // values on a line, as the expected tables show.
    BinaryToTextRequest request{out, data.GetFileName(),
                                *UserFormat::Parse(format, kFloatingFormats), overwrite};
    return BinaryToText(*reader, request, stop, {});
}

ConversionResult ToInterleaved(DataSet& data, const std::string& out, std::stop_token stop = {}) {
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    InterleaveRequest request;
    request.output = out;
    request.source = data.GetFileName();
    // The copy's description is named after the copy (x_.bin gives x_.bdd), and the source's
    // description after the source file; the comments of the source description reach the copy, as
    // a test below shows.
    request.description = DescriptionNameOf(out);
    request.sourceDescription = DescriptionNameOf(data.GetFileName());
    request.sampleRate = data.GetSampleRate();
    return Interleave(*reader, request, stop, {});
}

TextToBinaryRequest TextRequest(const std::string& in, const Format& f, bool overwrite = false) {
    // The output sits next to the input with .bin in place of its extension, so in.txt gives
    // in.bin.
    return {in, BinaryOutputName(in), f.type, f.bits, f.polarity, f.bigEndian, overwrite};
}

TEST(FileConversion, OutputNamesFollowTheDataFile) {
    // The interleaved copy adds an underscore before .bin even when the source has no extension,
    // and a dot in a folder name is not taken for an extension.
    EXPECT_EQ(TextOutputName("/d/x.bin"), "/d/x.txt");
    EXPECT_EQ(InterleavedOutputName("/d/x.bin"), "/d/x_.bin");
    EXPECT_EQ(InterleavedOutputName("/d.v/x"), "/d.v/x_.bin");
    EXPECT_EQ(BinaryOutputName("/d/x.dat"), "/d/x.bin");
    EXPECT_EQ(DescriptionNameOf("/d/x_.bin"), "/d/x_.bdd");
}

TEST(FileConversion, TextHasOneLinePerFrameWithIAndQOfEveryChannel) {
    TempFolder folder;
    std::string bytes;
    // Two frames of two complex 16-bit channels, little-endian, in the order I0 Q0 I1 Q1 of each
    // frame.
    for (const std::int16_t v : {1, -2, 3, -4, 5, 6, 7, 8}) {
        PutElement(bytes, static_cast<std::uint16_t>(v), 2, false);
    }
    // The 64-byte header of 0x7F filler is declared in the framing, so none of it appears in the
    // table.
    const std::string bin = folder.Write("x.bin", std::string(64, '\x7F') + bytes);
    Format f;
    f.complex = true;
    Framing framing;
    framing.header = 64;
    auto data = OpenData(bin, folder.File("x.bdd"), f, framing);

    const ConversionResult result = ToText(*data, TextOutputName(bin), "% 11.6f ");
    ASSERT_EQ(result.status, JobStatus::Complete) << result.error;
    EXPECT_EQ(result.frames, 2);
    EXPECT_EQ(result.values, 8);
    EXPECT_EQ(ReadFile(folder.File("x.txt")),
              "   1.000000   -2.000000    3.000000   -4.000000 \n"
              "   5.000000    6.000000    7.000000    8.000000 \n");
}

TEST(FileConversion, TextToBinaryReadsNumbersBetweenAnySeparators) {
    TempFolder folder;
    // Text to binary picks out every number, whatever stands between them. "3a4" gives 3 and 4,
    // "+7.9e0" is stored as 7, "-0x10" as -16 in one byte, and a dangling "1e" still gives 1. A
    // 12-bit -1 takes two bytes in the requested order, and text with no numbers gives an empty
    // file.
    const struct {
        const char* text;
        Format format;
        std::string expected;
    } cases[] = {
        {"1,2;3a4", {}, std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8)},
        {"-1", {DataType::Int, 12}, std::string("\xFF\x0F", 2)},
        {"-1", {DataType::Int, 12, PolarityType::Signed, true}, std::string("\x0F\xFF", 2)},
        {" +7.9e0\n-0x10 1e", {DataType::Int, 8}, std::string("\x07\xF0\x01", 3)},
        {"4000000000",
         {DataType::Int, 32, PolarityType::Unsigned},
         std::string("\x00\x28\x6B\xEE", 4)},
        {"0.1 x -2", {DataType::Float}, std::string("\xCD\xCC\xCC\x3D\x00\x00\x00\xC0", 8)},
        {"1.0", {DataType::TiFloat}, std::string("\x00\x00\x00\x00", 4)},
        {"-1.5;1000",
         {DataType::Float, 32, PolarityType::Signed, true},
         std::string("\xBF\xC0\x00\x00\x44\x7A\x00\x00", 8)},
        {"1000 -1000",
         {DataType::ALaw, 8},
         {static_cast<char>(LinearToALaw(1000)), static_cast<char>(LinearToALaw(-1000))}},
        {"no numbers here", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string in = folder.Write("in.txt", c.text);
        // Overwrite is set because every case writes in.bin again.
        const ConversionResult result = TextToBinary(TextRequest(in, c.format, true), {}, {});
        ASSERT_EQ(result.status, JobStatus::Complete) << result.error;
        EXPECT_EQ(ReadFile(folder.File("in.bin")), c.expected);
    }
}

// Binary to text and back gives the very samples, and so does reading the interleaved
// copy through its own description, whatever the element type and framing of the source.
TEST(FileConversion, RoundTripsKeepEverySample) {
    // textRoundTrip is false only where the text cannot carry the samples back into the same
    // format.
    const struct {
        Format format;
        bool textRoundTrip;
    } cases[] = {
        {{DataType::Int, 12}, true},
        {{DataType::Int, 8, PolarityType::Unsigned}, true},
        {{DataType::Int, 24, PolarityType::Signed, true, true}, true},
        {{DataType::Int, 32, PolarityType::Unsigned}, true},
        {{DataType::Float, 32, PolarityType::Signed, true}, true},
        {{DataType::TiFloat, 32, PolarityType::Signed, false, true}, true},
        {{DataType::ALaw, 16}, true},
        {{DataType::MuLaw, 16, PolarityType::Signed, false, true}, true},
        // Scaled values come out as floats: the interleaved copy keeps them, text to
        // binary in the 16-bit format cannot.
        {{DataType::Int, 16, PolarityType::Signed, false, false, 0.25f, 3.0f}, false},
    };
    // Three channels with every kind of framing byte, so both conversions must strip all of it.
    Framing framing;
    framing.channels = 3;
    framing.header = 64;
    framing.eventHeader = 3;
    framing.eventTrailer = 1;
    framing.trailer = 5;
    // Each case gets its own fixed seed, starting at 2, so every run produces the same data.
    unsigned seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(DataTypeName(c.format.type) + " " + std::to_string(c.format.bits));
        TempFolder folder;
        const std::string bin = folder.Write("x.bin", RandomImage(c.format, framing, 5000, ++seed));
        auto source = OpenData(bin, folder.File("x.bdd"), c.format, framing);
        const std::vector<double> expected = AllValues(*source);
        ASSERT_EQ(expected.size(), 5000u * 3 * (c.format.complex ? 2 : 1));

        const ConversionResult interleaved = ToInterleaved(*source, InterleavedOutputName(bin));
        ASSERT_EQ(interleaved.status, JobStatus::Complete) << interleaved.error;
        EXPECT_EQ(interleaved.frames, 5000);
        auto copy = OpenDescribed(folder.File("x_.bdd"));
        // The copy's description names its data file by absolute path.
        EXPECT_EQ(copy->GetFileName(), std::filesystem::absolute(folder.File("x_.bin")).string());
        EXPECT_EQ(AllValues(*copy), expected);

        if (c.textRoundTrip) {
            // "%.17g" prints enough significant digits for a double to read back unchanged, and
            // the tab separates the values.
            const ConversionResult text = ToText(*source, folder.File("x.txt"), "%.17g\t");
            ASSERT_EQ(text.status, JobStatus::Complete) << text.error;
            const ConversionResult binary =
                TextToBinary(TextRequest(folder.File("x.txt"), c.format, true), {}, {});
            ASSERT_EQ(binary.status, JobStatus::Complete) << binary.error;
            EXPECT_EQ(binary.values, static_cast<std::int64_t>(expected.size()));
            // The binary made from text has no framing bytes, only the source's element format, so
            // only the channel count of the framing is passed.
            auto back = OpenData(folder.File("x.bin"), folder.File("back.bdd"), c.format,
                                 {framing.channels});
            EXPECT_EQ(AllValues(*back), expected);
        }
    }
}

TEST(FileConversion, InterleavedDescriptionStatesTheCopysLayout) {
    TempFolder folder;
    // The source holds big-endian 12-bit integers with a header and event headers; the checks
    // below expect the copy to hold neither and to be little-endian.
    Format f{DataType::Int, 12, PolarityType::Signed, true};
    Framing framing;
    framing.header = 64;
    framing.eventHeader = 2;
    const std::string bin = folder.Write("x.bin", RandomImage(f, framing, 10, 7));
    auto source = OpenData(bin, folder.File("x.bdd"), f, framing);
    {
        IniFile ini(folder.File("x.bdd"));
        ini.SetSection("Comments");
        ini.WriteString("Line1", "kept");
        ini.SetSection("Data");
        ini.WriteInt("Number of Devices", 2);
    }
    ASSERT_EQ(ToInterleaved(*source, folder.File("x_.bin")).status, JobStatus::Complete);
    // 10 frames of 2 channels of 2-byte elements make 40 bytes, so no header or event header bytes
    // were copied.
    EXPECT_EQ(std::filesystem::file_size(folder.File("x_.bin")), 10u * 2 * 2);  // no header
    IniFile ini(folder.File("x_.bdd"), false, IniProtocol::kDefaultMaxLineLength, false);
    ini.SetSection("Data");
    EXPECT_EQ(ini.ReadInt("Header Bytes", -1), 0);
    EXPECT_EQ(ini.ReadInt("Event Header", -1), 0);
    // Number of Devices is set to 1 although the source said 2, while the Comments section is
    // carried over.
    EXPECT_EQ(ini.ReadInt("Number of Devices", -1), 1);
    EXPECT_FALSE(ini.ReadBool("Big Endian", true));
    EXPECT_EQ(ini.ReadInt("Significant Bits", 0), 12);
    ini.SetSection("System");
    EXPECT_EQ(ini.ReadInt("Source", -1), 0);
    ini.SetSection("Comments");
    EXPECT_EQ(ini.ReadString("Line1", ""), "kept");
}

TEST(FileConversion, AnExistingOutputIsKeptUnlessOverwriteIsAsked) {
    TempFolder folder;
    // 40 bytes of 0x01 make 10 frames of two 16-bit channels, and each value is 0x0101 = 257, as
    // the last check reads.
    const std::string bin = folder.Write("x.bin", std::string(40, '\x01'));
    auto data = OpenData(bin, folder.File("x.bdd"), {});
    folder.Write("x.txt", "old");
    folder.Write("x_.bin", "old");
    folder.Write("n.txt", "1 2");
    folder.Write("n.bin", "old");
    // The listing taken before, used to check that failed conversions leave neither a temporary
    // file nor a new description.
    const auto before = FolderNames(folder);

    const ConversionResult text = ToText(*data, folder.File("x.txt"), "%g ");
    const ConversionResult interleaved = ToInterleaved(*data, folder.File("x_.bin"));
    const ConversionResult binary = TextToBinary(TextRequest(folder.File("n.txt"), {}), {}, {});
    // Each conversion fails, reports that its output existed, and leaves the old contents in
    // place.
    for (const ConversionResult* result : {&text, &interleaved, &binary}) {
        EXPECT_EQ(result->status, JobStatus::Failed);
        EXPECT_TRUE(result->outputExisted);
    }
    EXPECT_EQ(ReadFile(folder.File("x.txt")), "old");
    EXPECT_EQ(ReadFile(folder.File("x_.bin")), "old");
    EXPECT_EQ(ReadFile(folder.File("n.bin")), "old");
    EXPECT_EQ(FolderNames(folder), before);  // and no "x_.bdd"

    // Nor is the source replaced by its own conversion, overwrite or not.
    const ConversionResult self = ToText(*data, bin, "%g ", true);
    // Writing over the source's own file fails even with overwrite, and the source keeps its 40
    // bytes.
    EXPECT_EQ(self.status, JobStatus::Failed);
    EXPECT_EQ(std::filesystem::file_size(bin), 40u);

    const ConversionResult replaced = ToText(*data, folder.File("x.txt"), "%g ", true);
    EXPECT_EQ(replaced.status, JobStatus::Complete);
    // With overwrite the text is replaced: "%g " prints each value as 257, with one line per
    // frame.
    EXPECT_EQ(ReadFile(folder.File("x.txt")).substr(0, 10), "257 257 \n2");
}

TEST(FileConversion, AStoppedConversionLeavesNoOutput) {
    TempFolder folder;
    // Stop is requested before any conversion starts, and each of the three must return Cancelled
    // and leave the folder as it was.
    const std::string bin = folder.Write("x.bin", std::string(200000, '\x02'));
    auto data = OpenData(bin, folder.File("x.bdd"), {});
    std::string numbers;
    for (int k = 0; k < 1000000; ++k) {
        numbers += "12 ";
    }
    folder.Write("n.txt", numbers);
    const auto before = FolderNames(folder);
    std::stop_source stop;
    stop.request_stop();

    const ConversionResult text =
        ToText(*data, folder.File("x.txt"), "%g ", false, stop.get_token());
    const ConversionResult interleaved =
        ToInterleaved(*data, folder.File("x_.bin"), stop.get_token());
    const ConversionResult binary =
        TextToBinary(TextRequest(folder.File("n.txt"), {}), stop.get_token(), {});
    for (const ConversionResult* result : {&text, &interleaved, &binary}) {
        EXPECT_EQ(result->status, JobStatus::Cancelled);
        EXPECT_TRUE(result->output.empty());
        // A cancelled result carries an error text but no output name.
        EXPECT_FALSE(result->error.empty());
    }
    EXPECT_EQ(FolderNames(folder), before);
}

TEST(FileConversion, FailuresSayWhy) {
    TempFolder folder;
    // Both a missing input and an output in a folder that does not exist fail, with the offending
    // name in the error.
    const ConversionResult missing =
        TextToBinary(TextRequest(folder.File("missing.txt"), {}), {}, {});
    EXPECT_EQ(missing.status, JobStatus::Failed);
    EXPECT_NE(missing.error.find("missing.txt"), std::string::npos) << missing.error;

    const std::string in = folder.Write("n.txt", "1 2 3");
    TextToBinaryRequest request = TextRequest(in, {});
    request.output = folder.File("no-such-folder/n.bin");
    const ConversionResult uncreatable = TextToBinary(request, {}, {});
    EXPECT_EQ(uncreatable.status, JobStatus::Failed);
    EXPECT_NE(uncreatable.error.find("no-such-folder"), std::string::npos) << uncreatable.error;
}

// A packet file whose devices recorded different lengths, behind an alert packet: the
// conversions write the frames every channel has, say how many samples that leaves out,
// and the copy reads as the source over those frames.
TEST(FileConversion, PacketFileOfUnevenDevicesWritesWholeFrames) {
    TempFolder folder;
    // A file of two devices whose first packet is an alert, which must not be read as samples.
    test::PacketWriter file(2);
    file.Alert(1u << 2, 42, {1, 2, 3});
    std::uint16_t next = 1;
    // Ten rounds give device 1 sixteen values and device 2 twelve, numbered consecutively so that
    // every sample is distinct; the assertions below require the channels to end with different
    // frame counts.
    for (int p = 0; p < 10; ++p) {
        std::vector<std::uint16_t> first(16);
        std::vector<std::uint16_t> second(12);
        for (auto* values : {&first, &second}) {
            for (std::uint16_t& v : *values) {
                v = next++;
            }
        }
        file.Packet(1, test::PackValues16(first));
        file.Packet(2, test::PackValues16(second));
    }
    PacketFileDataSet data;
    data.SetFileName(folder.Write("run.pkt", file.Bytes()));
    data.SetChannels(4);
    data.SetDevices(2);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    // shortest is the fewest frames held by any channel, and all is the total number of samples
    // over the four channels.
    std::int64_t shortest = reader->Frames();
    std::int64_t all = 0;
    for (int c = 0; c < 4; ++c) {
        shortest = std::min(shortest, reader->ChannelFrames(c));
        all += reader->ChannelFrames(c);
    }
    ASSERT_GT(shortest, 0);
    ASSERT_LT(shortest, reader->Frames()) << "the devices must differ for this test";

    std::vector<double> expected = AllValues(data);
    // Only the first shortest frames, at four values each, are expected in the copy.
    expected.resize(static_cast<std::size_t>(shortest * 4));
    const ConversionResult interleaved = ToInterleaved(data, folder.File("run_.bin"));
    ASSERT_EQ(interleaved.status, JobStatus::Complete) << interleaved.error;
    EXPECT_EQ(interleaved.frames, shortest);
    // Samples beyond the shortest channel are reported as left out: the total minus four per
    // written frame.
    EXPECT_EQ(interleaved.samplesLeftOut, all - 4 * shortest);
    auto copy = OpenDescribed(folder.File("run_.bdd"));
    // The copy is described as a single device.
    EXPECT_EQ(copy->GetDevices(), 1);
    EXPECT_EQ(AllValues(*copy), expected);

    const ConversionResult text = ToText(data, folder.File("run.txt"), "%g ");
    ASSERT_EQ(text.status, JobStatus::Complete) << text.error;
    EXPECT_EQ(text.frames, shortest);
    const std::string table = ReadFile(folder.File("run.txt"));
    // One line per frame, so the number of newlines equals the frames written.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), shortest);
}

TEST(FileConversion, GridNamesEveryDataType) {
    EXPECT_EQ(DataTypeName(DataType::Int), "Integer");
    EXPECT_EQ(DataTypeName(DataType::Float), "IEEE Float");
    EXPECT_EQ(DataTypeName(DataType::TiFloat), "TI Float");
    EXPECT_EQ(DataTypeName(DataType::ALaw), "A-Law");
    EXPECT_EQ(DataTypeName(DataType::MuLaw), "Mu-Law");
    // TI floats convert at 32 bits whatever the bits setting says, while integers keep their own
    // bit count.
    EXPECT_EQ(ConversionPrecision(DataType::TiFloat, 12), 32);
    EXPECT_EQ(ConversionPrecision(DataType::Int, 12), 12);
}

}  // namespace
}  // namespace korvane

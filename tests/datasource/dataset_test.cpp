/*
 * Tests DataSet through MemoryDataSet, which holds the byte image in memory and lets a test choose
 * whether opening succeeds, fails or throws, and counts the closes. A test sets the layout with
 * setters, enables the set to open it, then reads with Seek and GetSample, which advances, or
 * GetElement, which addresses one sample. Each setter recomputes the derived sizes, mask and shift
 * and raises the change event; ReadIniFile and WriteIniFile carry the layout through the [Data]
 * section of a description, and some layouts are refused only when the set is enabled.
 */
#include "datasource/dataset.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <vector>

#include "datasource/cordaleexception.h"
#include "datasource/memorydataset.h"
#include "ini/inifile.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::MemoryDataSet;
using test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Little-endian words, e.g. 0x1234 becomes 34 12.
Bytes Words16(const std::vector<std::uint16_t>& words) {
    Bytes bytes;
    for (const std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

std::vector<double> ReadChannel(DataSet& data, std::int64_t count) {
    std::vector<double> values;
    data.Seek(0);
    for (std::int64_t i = 0; i < count; ++i) {
        values.push_back(
            data.GetSample().I().GetDouble(data.GetPolarity() == PolarityType::Unsigned));
    }
    return values;
}

TEST(DataSet, DerivesSizesFromTheFormat) {
    struct Case {
        DataType type;
        int bits;
        bool complex;
        int channels;
        int eventHeader;
        int eventTrailer;
        int elementBytes;
        std::int64_t eventSize;
        std::uint32_t mask;
        int shift;
    };
    // Element bytes round the bits up to 1, 2 or 4 for integers, while the float rows take 4 and
    // the companded rows 1 at 16 bits. Event size is event header + channels * sample bytes +
    // event trailer, e.g. 2 + 2 * 8 + 6 = 24 for the complex float row. The mask keeps the low
    // bits and the shift is 32 - bits, e.g. 20 for 12 bits.
    const std::vector<Case> cases = {
        {DataType::Int, 16, false, 1, 0, 0, 2, 2, 0xFFFF, 16},
        {DataType::Int, 8, false, 3, 0, 0, 1, 3, 0xFF, 24},
        {DataType::Int, 12, false, 4, 0, 0, 2, 8, 0xFFF, 20},
        {DataType::Int, 20, false, 2, 4, 0, 4, 12, 0xFFFFF, 12},
        {DataType::Int, 24, true, 1, 0, 0, 4, 8, 0xFFFFFF, 8},
        {DataType::Int, 32, false, 1, 0, 0, 4, 4, 0xFFFFFFFF, 0},
        {DataType::Int, 1, false, 1, 0, 0, 1, 1, 0x1, 31},
        {DataType::Float, 16, true, 2, 2, 6, 4, 24, 0xFFFF, 16},
        {DataType::TiFloat, 32, false, 1, 0, 0, 4, 4, 0xFFFFFFFF, 0},
        {DataType::ALaw, 16, false, 2, 1, 1, 1, 4, 0xFFFF, 16},
        {DataType::MuLaw, 16, true, 1, 0, 0, 1, 2, 0xFFFF, 16},
    };
    for (const Case& c : cases) {
        MemoryDataSet data;
        data.SetType(c.type);
        data.SetBits(c.bits);
        data.SetComplex(c.complex);
        data.SetChannels(c.channels);
        data.SetEventHeader(c.eventHeader);
        data.SetEventTrailer(c.eventTrailer);
        EXPECT_EQ(data.GetElementBytes(), c.elementBytes) << int(c.type) << "/" << c.bits;
        EXPECT_EQ(data.GetSampleBytes(), c.elementBytes * (c.complex ? 2 : 1));
        EXPECT_EQ(data.GetEventSize(), c.eventSize) << int(c.type) << "/" << c.bits;
        EXPECT_EQ(data.GetMask(), c.mask);
        EXPECT_EQ(data.GetShift(), c.shift);
    }
}

// Channel and count setters ignore invalid values, but a channel count that drops below the
// current channel pulls it to the last one, 3 becoming 1 under 2 channels. Bits are clamped to
// 1..32 instead, and negative header, trailer and event sizes leave the previous value.
TEST(DataSet, SettersIgnoreOutOfRangeValues) {
    MemoryDataSet data;
    data.SetChannels(4);
    data.SetChannel(3);
    data.SetChannels(2);
    EXPECT_EQ(data.GetChannel(), 1);
    data.SetChannels(4);
    data.SetChannel(5);
    EXPECT_EQ(data.GetChannel(), 1);
    data.SetChannel(-1);
    EXPECT_EQ(data.GetChannel(), 1);
    data.SetChannels(0);
    EXPECT_EQ(data.GetChannels(), 4);
    data.SetDevices(-2);
    EXPECT_EQ(data.GetDevices(), 1);
    data.SetBits(40);
    EXPECT_EQ(data.GetBits(), 32);
    data.SetBits(0);
    EXPECT_EQ(data.GetBits(), 1);
    data.SetHeader(10);
    data.SetHeader(-1);
    data.SetTrailer(-1);
    data.SetEventHeader(-5);
    data.SetEventTrailer(-5);
    EXPECT_EQ(data.GetHeader(), 10);
    EXPECT_EQ(data.GetTrailer(), 0);
    EXPECT_EQ(data.GetEventHeader(), 0);
    EXPECT_EQ(data.GetEventTrailer(), 0);
}

TEST(DataSet, AddressesChannelsAndComplexElementsWithinEvents) {
    // Complex 16-bit, 2 channels, reading channel 1: I at offset 4, Q at offset 6.
    MemoryDataSet data(Words16({1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}));
    data.SetComplex(true);
    data.SetChannels(2);
    data.SetChannel(1);
    // Pre-skip is channel 1 times the 4-byte complex sample; each event is 8 bytes, so the 24-byte
    // image holds 3.
    EXPECT_EQ(data.GetPreSkip(), 4);
    EXPECT_EQ(data.GetPostSkip(), 0);
    EXPECT_EQ(data.GetEventSize(), 8);
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), 3);
    data.Seek(0);
    ComplexSample s = data.GetSample();
    EXPECT_EQ(s.I().GetInt(), 3);
    EXPECT_EQ(s.Q().GetInt(), 4);
    s = data.GetSample();  // consecutive calls read consecutive samples
    EXPECT_EQ(s.I().GetInt(), 13);
    EXPECT_EQ(s.Q().GetInt(), 14);
    s = data.GetElement(2);
    EXPECT_EQ(s.I().GetInt(), 23);

    // Header 3, event header 1, event trailer 2, 8-bit, 3 channels, channel 2.
    MemoryDataSet framed(Bytes{9, 9, 9, 0xE0, 1, 2, 3, 0xF0, 0xF1, 0xE0, 4, 5, 6, 0xF0, 0xF1});
    // The bytes are 3 header bytes, then two 6-byte events of 0xE0, three channel bytes and 0xF0
    // 0xF1; the 12 event bytes give 2 samples, and channel 2 reads 3 and 6.
    framed.SetBits(8);
    framed.SetHeader(3);
    framed.SetEventHeader(1);
    framed.SetEventTrailer(2);
    framed.SetChannels(3);
    framed.SetChannel(2);
    framed.SetEnabled(true);
    EXPECT_EQ(framed.SampleCount(), 2);
    EXPECT_EQ(ReadChannel(framed, 2), (std::vector<double>{3, 6}));
}

TEST(DataSet, DecodesIntegersOfAnyWidthAndByteOrder) {
    struct Case {
        int bits;
        PolarityType polarity;
        bool bigEndian;
        Bytes raw;  // one element
        double value;
    };
    using P = PolarityType;
    // The expected values match keeping the low bits through the mask and sign-extending from the
    // top kept bit when signed: 0x0FFF at 12 bits is -1, the unsigned 0xF123 loses its top nibble
    // to give 0x123, 0xF8 at 4 bits is -8, and the 20-bit value 0x00080000 held in 4 bytes is
    // -524288.
    const std::vector<Case> cases = {
        {12, P::Signed, false, {0xFF, 0x0F}, -1},
        {12, P::Signed, false, {0xFF, 0x07}, 2047},
        {12, P::Signed, false, {0x00, 0x08}, -2048},
        {12, P::Unsigned, false, {0x23, 0xF1}, 0x123},
        {16, P::Signed, true, {0x12, 0x34}, 0x1234},
        {16, P::Signed, true, {0xFF, 0xFE}, -2},
        {16, P::Unsigned, false, {0xFE, 0xFF}, 65534},
        {8, P::Signed, false, {0x80}, -128},
        {8, P::Unsigned, false, {0x80}, 128},
        {4, P::Signed, false, {0xF8}, -8},
        {1, P::Signed, false, {0x01}, -1},
        {20, P::Signed, false, {0x00, 0x00, 0x08, 0x00}, -524288},
        {24, P::Signed, true, {0x00, 0x80, 0x00, 0x00}, -8388608},
        {32, P::Signed, false, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {32, P::Unsigned, false, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {32, P::Signed, true, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
    };
    for (const Case& c : cases) {
        MemoryDataSet data(c.raw);
        data.SetBits(c.bits);
        data.SetPolarity(c.polarity);
        data.SetBigEndian(c.bigEndian);
        data.SetEnabled(true);
        ASSERT_EQ(data.SampleCount(), 1) << c.bits;
        const ComplexSample s = data.GetElement(0);
        EXPECT_EQ(s.I().GetType(), DataType::Int);
        EXPECT_EQ(s.I().GetDouble(c.polarity == P::Unsigned), c.value)
            << c.bits << " bits, " << (c.bigEndian ? "big" : "little") << " endian";
    }
}

TEST(DataSet, DecodesFloatsAndCompandedCodes) {
    const auto floatBytes = [](std::uint32_t bits, bool bigEndian) {
        Bytes b = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                   std::uint8_t(bits >> 24)};
        if (bigEndian) {
            std::reverse(b.begin(), b.end());
        }
        return b;
    };
    struct Case {
        DataType type;
        int bits;
        PolarityType polarity;
        bool bigEndian;
        Bytes raw;
        double value;
    };
    using P = PolarityType;
    // The IEEE rows keep a 4-byte float even with 16 bits set, in both byte orders, and each
    // sample keeps the data type it was read as.
    const std::uint32_t quarter = std::bit_cast<std::uint32_t>(-0.25f);
    const std::uint32_t threeHalves = std::bit_cast<std::uint32_t>(3.5f);
    const std::vector<Case> cases = {
        {DataType::Float, 16, P::Signed, false, floatBytes(quarter, false), -0.25},
        {DataType::Float, 16, P::Signed, true, floatBytes(threeHalves, true), 3.5},
        {DataType::TiFloat, 16, P::Unsigned, false, floatBytes(0xFF800000u, false), -1},
        {DataType::TiFloat, 16, P::Signed, true, floatBytes(0x01000000u, true), 2},
        // Companded codes pass through the sign extension or mask of their linear value:
        // unchanged at 16 signed bits, re-encoded otherwise (-32256 masked to 12 bits is
        // 512, whose nearest A-law step is 528).
        {DataType::ALaw, 16, P::Signed, false, {0x2A}, -32256},
        {DataType::MuLaw, 16, P::Signed, false, {0x00}, -32124},
        {DataType::ALaw, 12, P::Unsigned, false, {0x2A}, 528},
        {DataType::ALaw, 4, P::Signed, false, {0xD5}, -8},
    };
    for (const Case& c : cases) {
        MemoryDataSet data(c.raw);
        data.SetType(c.type);
        data.SetBits(c.bits);
        data.SetPolarity(c.polarity);
        data.SetBigEndian(c.bigEndian);
        data.SetEnabled(true);
        const ComplexSample s = data.GetElement(0);
        EXPECT_EQ(s.I().GetType(), c.type);
        EXPECT_EQ(s.I().GetDouble(), c.value) << int(c.type) << "/" << c.bits;
    }
}

TEST(DataSet, ScalesOnlyWhenEnabledAndNotTrivial) {
    MemoryDataSet data(Words16({10, 0xFFFF}));
    data.SetEnabled(true);
    data.Seek(0);
    EXPECT_EQ(data.GetSample().I(), Sample::FromInt(10)) << "factor 1, offset 0: no conversion";

    // From here factor 2 and offset 1 turn samples into floats, 10 into 21; the GetSample below
    // reads element 1, as the one above took element 0, and 0xFFFF is -1 while signed.
    data.SetScaleFactor(2.0f);
    data.SetOffset(1.0f);
    ComplexSample s = data.GetElement(0);
    EXPECT_EQ(s.I().GetType(), DataType::Float);
    EXPECT_EQ(s.I().GetDouble(), 21.0);
    EXPECT_EQ(data.GetSample().I().GetDouble(), -1.0);  // -1 * 2 + 1

    data.SetPolarity(PolarityType::Unsigned);
    EXPECT_EQ(data.GetElement(1).I().GetDouble(), 131071.0);  // 65535 * 2 + 1

    data.SetScalingEnabled(false);
    s = data.GetElement(0);
    EXPECT_EQ(s.I(), Sample::FromInt(10));

    // With complex set the two words form one sample, I 10 and Q 0xFFFF, and Q is scaled as well,
    // still unsigned.
    data.SetScalingEnabled(true);
    data.SetComplex(true);
    s = data.GetElement(0);
    EXPECT_EQ(s.Q().GetType(), DataType::Float);
    EXPECT_EQ(s.Q().GetDouble(), 131071.0);
}

TEST(DataSet, CountsWholeEventsBetweenHeaderAndTrailer) {
    struct Case {
        std::size_t imageBytes;
        int header;
        int trailer;
        std::int64_t count;
    };
    // Four 16-bit channels make 8-byte events, so 1024 bytes give (1024 - 100 - 28) / 8 = 112;
    // images no larger than header plus trailer, or leaving fewer than 8 bytes between them, give
    // 0.
    const std::vector<Case> cases = {
        {1024, 100, 28, 112}, {120, 100, 28, 0}, {128, 100, 28, 0}, {135, 100, 28, 0},
        {136, 100, 28, 1},    {0, 0, 0, 0},      {7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryDataSet data(Bytes(c.imageBytes));
        data.SetChannels(4);
        data.SetHeader(c.header);
        data.SetTrailer(c.trailer);
        EXPECT_EQ(data.SampleCount(), c.count) << c.imageBytes;
    }
}

TEST(DataSet, DisabledOrFailedDataSetsReadZeros) {
    MemoryDataSet data(Words16({5, 6}));
    // Not yet enabled: the seek leaves the position at 0 and the read gives a default sample.
    data.Seek(1);
    EXPECT_EQ(data.GetSample(), ComplexSample());
    EXPECT_EQ(data.Position(), 0);

    data.SetOpenResult(MemoryDataSet::OpenResult::Fails);
    data.SetEnabled(true);
    EXPECT_FALSE(data.GetEnabled());

    // A throwing open passes the exception out and still leaves the set disabled.
    data.SetOpenResult(MemoryDataSet::OpenResult::Throws);
    EXPECT_THROW(data.SetEnabled(true), std::runtime_error);
    EXPECT_FALSE(data.GetEnabled());

    data.SetOpenResult(MemoryDataSet::OpenResult::Opens);
    data.SetEnabled(true);
    EXPECT_TRUE(data.GetEnabled());
    // The repeated calls change nothing, so only one close is counted.
    data.SetEnabled(true);  // no second open
    data.SetEnabled(false);
    data.SetEnabled(false);
    EXPECT_EQ(data.CloseCount(), 1);
    EXPECT_EQ(data.GetElement(1), ComplexSample());
}

TEST(DataSet, RaisesTheChangeEventOnEveryRecomputation) {
    MemoryDataSet data;
    int changes = 0;
    DataSet* sender = nullptr;
    data.SetOnChange([&](DataSet& s) {
        ++changes;
        sender = &s;
    });
    // Each of the three setter calls raises the change event once, with the set itself as sender;
    // setting the file name counts too.
    data.SetBits(12);
    data.SetChannels(3);
    data.SetFileName("x.bin");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(sender, &data);
    EXPECT_EQ(data.GetFileName(), "x.bin");
}

TEST(DataSet, WritesTheDataSectionInTheEngineOrder) {
    TempFolder folder;
    const std::string path = folder.File("run.bdd");
    MemoryDataSet data;
    ASSERT_TRUE(data.WriteIniFile(path));
    // Keys appear in alphabetical order with the values of a fresh set: one channel and one
    // device, 16 bits, scale factor 1, sample rate 100000.
    EXPECT_EQ(TempFolder::Read(path),
              "[Data]\n"
              "Big Endian=0\n"
              "Complex=0\n"
              "Current Channel=0\n"
              "Data Polarity=1\n"
              "Data Type=0\n"
              "Event Header=0\n"
              "Event Trailer=0\n"
              "File Name\n"
              "Header Bytes=0\n"
              "Number of Channels=1\n"
              "Number of Devices=1\n"
              "Offset=0\n"
              "Sample Rate=100000\n"
              "Scale Factor=1\n"
              "Significant Bits=16\n"
              "Trailer Bytes=0\n");
}

TEST(DataSet, ReadsBackWhatItWroteAndKeepsOtherSections) {
    TempFolder folder;
    // The existing [System] section and the unknown Units key in [Data] must survive the write.
    const std::string path =
        folder.Write("run.bdd", "[System]\nSource=0\n[Data]\nUnits=mV\nHeader Bytes=3\n");
    MemoryDataSet written;
    written.SetBigEndian(true);
    written.SetBits(12);
    written.SetPolarity(PolarityType::Unsigned);
    written.SetType(DataType::TiFloat);
    written.SetHeader(100);
    written.SetTrailer(28);
    written.SetEventHeader(4);
    written.SetEventTrailer(2);
    written.SetChannels(6);
    written.SetDevices(2);
    written.SetChannel(5);
    written.SetOffset(-1.5f);
    written.SetScaleFactor(0.25f);
    written.SetSampleRate(1000.0f);
    written.SetComplex(true);
    written.SetFileName("/data/run 1.bin");
    ASSERT_TRUE(written.WriteIniFile(path));

    MemoryDataSet read;
    read.ReadIniFile(path);
    EXPECT_TRUE(read.GetBigEndian());
    EXPECT_EQ(read.GetBits(), 12);
    EXPECT_EQ(read.GetPolarity(), PolarityType::Unsigned);
    EXPECT_EQ(read.GetType(), DataType::TiFloat);
    EXPECT_EQ(read.GetHeader(), 100);
    EXPECT_EQ(read.GetTrailer(), 28);
    EXPECT_EQ(read.GetEventHeader(), 4);
    EXPECT_EQ(read.GetEventTrailer(), 2);
    EXPECT_EQ(read.GetChannels(), 6);
    EXPECT_EQ(read.GetDevices(), 2);
    EXPECT_EQ(read.GetChannel(), 5);
    EXPECT_EQ(read.GetOffset(), -1.5f);
    EXPECT_EQ(read.GetScaleFactor(), 0.25f);
    EXPECT_EQ(read.GetSampleRate(), 1000.0f);
    EXPECT_TRUE(read.GetComplex());
    EXPECT_EQ(read.GetFileName(), "/data/run 1.bin");
    // Six complex 4-byte channels make 48 bytes per event, plus the 4-byte event header and 2-byte
    // trailer.
    EXPECT_EQ(read.GetEventSize(), 6 * 8 + 6);  // derived values are recomputed

    IniFile ini(path);
    ini.SetSection("System");
    EXPECT_EQ(ini.ReadInt("Source", -1), 0);
    ini.SetSection("Data");
    EXPECT_EQ(ini.ReadString("Units", ""), "mV");
}

TEST(DataSet, ReadingADescriptionUsesDefaultsForWhatIsMissingOrAbsurd) {
    TempFolder folder;
    const std::string missing = folder.File("missing.bdd");
    MemoryDataSet data;
    data.SetBits(8);
    data.SetChannels(3);
    // A missing description resets the layout to defaults rather than keeping 8 bits and 3
    // channels, and the file is not created.
    data.ReadIniFile(missing);
    EXPECT_EQ(data.GetBits(), 16);
    EXPECT_EQ(data.GetChannels(), 1);
    EXPECT_EQ(data.GetSampleRate(), 100000.0f);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The lowercase [data] section is still read, as 40 bits clamped to 32 shows; negative sizes
    // end at 0, counts at 1, the out-of-range channel at 0, the unknown polarity at Signed and the
    // unreadable rate at its default.
    const std::string text =
        "[data]\n"
        "header bytes=-5\n"
        "Trailer Bytes=-1\n"
        "Event Header=-100\n"
        "Event Trailer=-2\n"
        "Number of Channels=0\n"
        "Number of Devices=-3\n"
        "Current Channel=9\n"
        "Significant Bits=40\n"
        "Data Polarity=7\n"
        "Sample Rate=fast\n";
    const std::string path = folder.Write("odd.bdd", text);
    data.ReadIniFile(path);
    EXPECT_EQ(data.GetHeader(), 0);
    EXPECT_EQ(data.GetTrailer(), 0);
    EXPECT_EQ(data.GetEventHeader(), 0);
    EXPECT_EQ(data.GetEventTrailer(), 0);
    EXPECT_EQ(data.GetChannels(), 1);
    EXPECT_EQ(data.GetDevices(), 1);
    EXPECT_EQ(data.GetChannel(), 0);
    EXPECT_EQ(data.GetBits(), 32);
    EXPECT_EQ(data.GetPolarity(), PolarityType::Signed);
    EXPECT_EQ(data.GetSampleRate(), 100000.0f);
    EXPECT_GT(data.GetEventSize(), 0);
    EXPECT_EQ(TempFolder::Read(path), text) << "reading must not rewrite the description";
}

TEST(DataSet, ReadingADescriptionKeepsAnOpenImageOpen) {
    TempFolder folder;
    const std::string path = folder.Write("run.bdd", "[Data]\nSignificant Bits=8\n");
    // The new 8-bit layout applies to the open image at once: 4 bytes become 4 samples, the last
    // reading 4.
    MemoryDataSet data(Bytes{1, 2, 3, 4});
    data.SetEnabled(true);
    data.ReadIniFile(path);
    EXPECT_TRUE(data.GetEnabled());
    EXPECT_EQ(data.CloseCount(), 0);
    EXPECT_EQ(data.SampleCount(), 4);
    EXPECT_EQ(data.GetElement(3).I().GetInt(), 4);
}

// A layout the data set cannot honour is refused at the open with a message that names
// the key and its value; the description keeps what it holds. An image too short for any
// sample is empty, not refused.
TEST(DataSet, LayoutsThatCannotBeHonouredAreRefusedAtTheOpen) {
    TempFolder folder;
    struct Case {
        const char* text;
        std::size_t bytes;
        const char* message;  // empty: opens
    };
    // Traced at 16 bits: 2147483647 channels need 4294967294 bytes per frame, reported without
    // overflow; 33 channels need 66 of 64 bytes while 32 fit exactly; 1000 channels over an empty
    // image open; the 4096-channel cap holds even for an empty image, as 4097 over 0 bytes shows.
    const std::vector<Case> cases = {
        {"[Data]\nData Type=7\n", 64, "Data Type=7 is not a data type"},
        {"[Data]\nData Type=257\n", 64, "Data Type=257 is not a data type"},
        {"[Data]\nData Type=-1\n", 64, "Data Type=-1 is not a data type"},
        {"[Data]\nData Type=4\n", 64, ""},
        {"[Data]\nNumber of Channels=2147483647\n", 1000,
         "Number of Channels=2147483647: one sample of every channel takes 4294967294 bytes, "
         "more than the 1000 bytes"},
        {"[Data]\nNumber of Channels=33\n", 64, "Number of Channels=33"},
        {"[Data]\nNumber of Channels=32\n", 64, ""},
        {"[Data]\nNumber of Channels=1000\n", 0, ""},
        // A million bytes hold 8 frames of 65536 channels, but no page could show them.
        {"[Data]\nNumber of Channels=65536\n", 1 << 20,
         "Number of Channels=65536 is more than the 4096 channels Korvane reads"},
        {"[Data]\nNumber of Channels=4097\n", 0, "Number of Channels=4097 is more than"},
        {"[Data]\nNumber of Channels=4096\n", 1 << 20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = folder.Write("layout.bdd", c.text);
        MemoryDataSet data(Bytes(c.bytes, 1));
        data.ReadIniFile(path);
        if (*c.message == '\0') {
            data.SetEnabled(true);
            EXPECT_TRUE(data.GetEnabled());
            continue;
        }
        try {
            data.SetEnabled(true);
            ADD_FAILURE() << "opened";
        } catch (const CordaleException& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.message), std::string::npos)
                << refused.what();
        }
        EXPECT_FALSE(data.GetEnabled());
        // A type number is written back as it stands, not as some other type.
        if (std::string(c.text).find("Data Type") != std::string::npos) {
            // substr(7) drops the 7 characters of the section line, leaving e.g. Data Type=7 and
            // its newline to find in the rewritten file.
            data.WriteIniFile(path);
            EXPECT_NE(TempFolder::Read(path).find(std::string(c.text).substr(7)),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvane

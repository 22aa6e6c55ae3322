/*
 * Builds WAV files byte by byte in a temporary folder and checks the code that reads and writes
 * them: DescribeWaveFile for the layout a disk data set needs, FileDataSet reading samples through
 * that layout, KvWaveFile for opening, error texts, info items and copying, and KvRiffFile for
 * walking chunks. The Put, Chunk, List, Fmt and Wave helpers write little-endian RIFF structures
 * so each test can vary one field, pad byte or chunk order. Samples writes a known pattern
 * starting 1, 8 so a test can check where a reported offset lands.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "support/tempfolder.h"
#include "wav/kvrifffile.h"
#include "wav/kvwavefile.h"
#include "wav/wavdescription.h"

namespace korvane {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first, the little-endian order RIFF uses.
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// Byte i holds bits 8i to 8i+7, so 0x40000008 is written 08 00 00 40.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}
// Copies exactly four characters, the fixed width of a chunk id, with no terminator.
void PutId(Bytes& b, const char* id) {
    b.insert(b.end(), id, id + 4);
}

// A chunk with its header; odd contents get the pad byte unless told otherwise.
Bytes Chunk(const char* id, const Bytes& contents, bool pad = true) {
    Bytes b;
    PutId(b, id);
    // The size field counts the contents without the pad byte, so a 3-byte chunk takes 8 + 3 + 1 =
    // 12 bytes in the file.
    Put32(b, static_cast<std::uint32_t>(contents.size()));
    b.insert(b.end(), contents.begin(), contents.end());
    if (pad && (contents.size() & 1)) {
        b.push_back(0);
    }
    return b;
}

// A list is a chunk whose contents start with a four-character form type followed by the child
// chunks, so its size is 4 plus the children's lengths.
Bytes List(const char* id, const char* form, const std::vector<Bytes>& children) {
    Bytes contents;
    PutId(contents, form);
    for (const auto& c : children) {
        contents.insert(contents.end(), c.begin(), c.end());
    }
    return Chunk(id, contents);
}

Bytes Fmt(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
          std::size_t size = 16, std::uint16_t subFormat = 0) {
    Bytes b;
    // Block align is channels times bytes per sample rounded up: 2 channels of 24 bits give 6, and
    // the byte rate is rate * block.
    const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    Put16(b, format);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * block);
    Put16(b, block);
    Put16(b, bits);
    // The extension count is size - 18, so an 18-byte fmt writes 0 and a 40-byte fmt writes 22.
    if (size >= 18) {
        Put16(b, static_cast<std::uint16_t>(size - 18));
    }
    if (size >= 40) {
        Put16(b, bits);       // valid bits
        Put32(b, 3);          // channel mask
        Put16(b, subFormat);  // first bytes of the sub-format GUID
        // 26 bytes are written by now; the rest of the 40 fills the sub-format GUID past its first
        // two bytes with 0x11.
        b.resize(40, 0x11);
    }
    b.resize(size, 0);
    return Chunk("fmt ", b);
}

Bytes Wave(const std::vector<Bytes>& chunks) {
    return List("RIFF", "WAVE", chunks);
}

// Byte i is i * 7 + 1 modulo 256, so the first two bytes are 1 and 8.
Bytes Samples(std::size_t n) {
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) {
        b.push_back(static_cast<unsigned char>(i * 7 + 1));
    }
    return b;
}

// Write stores bytes under a name in the fixture's temporary folder and returns the path; File
// gives the path for a name without writing it, so "missing.wav" stays absent.
class WavTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        return m_folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }

    static Bytes Read(const std::string& path) {
        const std::string text = test::TempFolder::Read(path);
        return Bytes(text.begin(), text.end());
    }

    std::string File(const std::string& name) const { return m_folder.File(name); }

    test::TempFolder m_folder;
};

// One expected description: channels, rate in kHz, significant bits, offset of the first sample
// byte, data type and polarity.
struct DescribeCase {
    const char* name;
    Bytes file;
    int channels;
    double rateKHz;
    int bits;
    std::int64_t header;
    DataType type;
    PolarityType polarity;
};

TEST_F(WavTest, DescribesLayoutFromHeader) {
    const Bytes data = Chunk("data", Samples(16));
    const Bytes list = List("LIST", "INFO", {Chunk("IART", {'A', 'b', 0})});
    // The canonical header is 12 for RIFF and form, 24 for the 16-byte fmt and 8 for the data
    // header, 44 in all; an 18-byte fmt adds 2 (46) and a 40-byte one adds 24 (68), while A-law
    // and mu-law codes of 8 bits report 16 significant bits.
    const std::vector<DescribeCase> cases = {
        {"canonical 16-bit stereo", Wave({Fmt(1, 2, 44100, 16), data}), 2, 44.1, 16, 44,
         DataType::Int, PolarityType::Signed},
        // LIST: 8 header + 4 form + 8 item header + 3 text + pad = 24 bytes
        {"LIST before data", Wave({Fmt(1, 2, 44100, 16), list, data}), 2, 44.1, 16, 68,
         DataType::Int, PolarityType::Signed},
        // odd chunk: 8 + 3 + 1 pad byte
        {"odd-sized chunk", Wave({Fmt(1, 1, 8000, 16), Chunk("junk", {1, 2, 3}), data}), 1, 8.0, 16,
         56, DataType::Int, PolarityType::Signed},
        {"32-bit float", Wave({Fmt(3, 1, 48000, 32), data}), 1, 48.0, 32, 44, DataType::Float,
         PolarityType::Signed},
        {"A-law read as 16-bit signed", Wave({Fmt(6, 1, 8000, 8), data}), 1, 8.0, 16, 44,
         DataType::ALaw, PolarityType::Signed},
        {"mu-law read as 16-bit signed", Wave({Fmt(7, 2, 8000, 8), data}), 2, 8.0, 16, 44,
         DataType::MuLaw, PolarityType::Signed},
        {"8-bit PCM unsigned", Wave({Fmt(1, 1, 11025, 8), data}), 1, 11.025, 8, 44, DataType::Int,
         PolarityType::Unsigned},
        {"18-byte fmt", Wave({Fmt(1, 2, 22050, 16, 18), data}), 2, 22.05, 16, 46, DataType::Int,
         PolarityType::Signed},
        {"40-byte extensible PCM", Wave({Fmt(0xFFFE, 2, 96000, 24, 40, 1), data}), 2, 96.0, 24, 68,
         DataType::Int, PolarityType::Signed},
        {"40-byte extensible float", Wave({Fmt(0xFFFE, 1, 96000, 32, 40, 3), data}), 1, 96.0, 32,
         68, DataType::Float, PolarityType::Signed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same name, so each file replaces the previous one before it is
        // described.
        const std::string path = Write("case.wav", c.file);
        const WavDescription d = DescribeWaveFile(path);
        EXPECT_TRUE(d.opened) << d.errorText;
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_DOUBLE_EQ(d.sampleRateKHz, c.rateKHz);
        EXPECT_EQ(d.significantBits, c.bits);
        EXPECT_EQ(d.headerBytes, c.header);
        EXPECT_EQ(d.dataType, c.type);
        EXPECT_EQ(d.polarity, c.polarity);
        // The offset really is the first sample byte.
        const Bytes bytes = Read(path);
        // Samples starts with 1 then 8, so an offset pointing at the data chunk's header instead
        // of its contents would read the id letters and fail.
        ASSERT_GE(bytes.size(), static_cast<std::size_t>(c.header) + 2);
        EXPECT_EQ(bytes[c.header], 1);
        EXPECT_EQ(bytes[c.header + 1], 8);
    }
}

// The description makes a disk file read the samples the WAV file holds: A-law and
// mu-law codes expand to their 16-bit values, 8-bit PCM reads unsigned.
TEST_F(WavTest, DescriptionReadsTheSamplesBack) {
    const Bytes codes = {0xD5, 0x55, 0x80, 0x2A, 0xFF, 0x00, 0x7F, 0xC8};
    struct Case {
        const char* name;
        std::uint16_t format;
        // Gives the value each code byte should read back as; a plain function pointer is enough
        // because the lambdas capture nothing.
        std::int32_t (*expand)(std::uint8_t);
    };
    const std::vector<Case> cases = {
        {"A-law", 6, [](std::uint8_t c) { return ALawToLinear(c); }},
        {"mu-law", 7, [](std::uint8_t c) { return MuLawToLinear(c); }},
        {"8-bit PCM", 1, [](std::uint8_t c) { return std::int32_t{c}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            Write("codes.wav", Wave({Fmt(c.format, 1, 8000, 8), Chunk("data", codes)}));
        const WavDescription d = DescribeWaveFile(path);
        FileDataSet data;
        data.SetFileName(path);
        // The description's fields are copied one by one into the data set; SampleCount must then
        // be 8, one per code byte, even though A-law and mu-law report 16 bits.
        data.SetHeader(static_cast<std::int32_t>(d.headerBytes));
        data.SetChannels(d.channels);
        data.SetBits(d.significantBits);
        data.SetType(d.dataType);
        data.SetPolarity(d.polarity);
        data.SetEnabled(true);
        ASSERT_EQ(data.SampleCount(), 8);
        data.Seek(0);
        for (std::uint8_t code : codes) {
            EXPECT_EQ(data.GetSample().I().GetInt(), c.expand(code)) << int{code};
        }
    }
}

TEST_F(WavTest, OpenReadReportsEachFailure) {
    Bytes fmtBeyondFile = Wave({Fmt(1, 1, 8000, 16)});
    // 12 bytes of RIFF header and form type plus the 4-byte "fmt " id put the size field at offset
    // 16.
    fmtBeyondFile[16] = 0xFF;  // "fmt " size low byte: claims 255 bytes
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    // A non-RIFF file and an empty file give the same text as a missing file; a RIFF with the
    // wrong form or no fmt chunk shares one text.
    const std::vector<Case> cases = {
        {"not RIFF", Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0}, "Couldn't open file"},
        {"empty file", Bytes{}, "Couldn't open file"},
        {"RIFF but AVI", List("RIFF", "AVI ", {Fmt(1, 1, 8000, 16)}),
         "Couldn't find RIFF, WAVE, or fmt"},
        {"no fmt", Wave({Chunk("data", Samples(4))}), "Couldn't find RIFF, WAVE, or fmt"},
        {"fmt beyond the file", fmtBeyondFile, "Error reading format chunk"},
        {"no data", Wave({Fmt(1, 1, 8000, 16)}), "Couldn't find data chunk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvWaveFile wave;
        EXPECT_FALSE(wave.OpenRead(Write("bad.wav", c.file)));
        EXPECT_EQ(wave.GetErrorText(), c.error);
        // After each failure the object must be neither open nor holding a FILE.
        EXPECT_FALSE(wave.IsOpenForReading());
        EXPECT_EQ(wave.GetFile(), nullptr);
    }
    KvWaveFile wave;
    EXPECT_FALSE(wave.OpenRead(File("missing.wav")));
    EXPECT_EQ(wave.GetErrorText(), "Couldn't open file");
    // A failed open describes nothing rather than an earlier file.
    ASSERT_TRUE(wave.OpenRead(Write("good.wav", Wave({Fmt(1, 2, 8000, 16), Chunk("data", {})}))));
    EXPECT_FALSE(wave.OpenRead(File("missing.wav")));
    EXPECT_EQ(wave.GetNumChannels(), 0);
    EXPECT_EQ(DescribeWave(wave).headerBytes, 0);
}

// push enters the next child of the current chunk and pop returns to the parent; formSize is the
// file size minus the 8-byte RIFF header and the 4-byte form type.
TEST_F(WavTest, RiffWalkEntersAndLeavesChunks) {
    const std::string path = Write(
        "walk.wav", Wave({Fmt(1, 1, 8000, 16), Chunk("junk", {9, 9, 9}), Chunk("data", {1, 2})}));
    KvRiffFile riff(path);
    ASSERT_NE(riff.filep(), nullptr);
    EXPECT_STREQ(riff.chunkName(), "RIFF");
    EXPECT_STREQ(riff.subType(), "WAVE");
    EXPECT_EQ(riff.formSize(), riff.fileSize() - 12);
    EXPECT_FALSE(riff.pop());  // never leaves RIFF
    ASSERT_TRUE(riff.push());
    EXPECT_STREQ(riff.chunkName(), "fmt ");
    EXPECT_TRUE(riff.pop());
    ASSERT_TRUE(riff.push());
    EXPECT_STREQ(riff.chunkName(), "junk");
    // chunkSize reports the 3 bytes of contents, not the 12 the chunk takes, and the next push
    // still finds data, so the pad byte is skipped.
    EXPECT_EQ(riff.chunkSize(), 3u);
    EXPECT_TRUE(riff.pop());
    ASSERT_TRUE(riff.push());
    EXPECT_STREQ(riff.chunkName(), "data");
    EXPECT_TRUE(riff.pop());
    EXPECT_FALSE(riff.push());  // no more children
    // A named push searches from the start of the parent, case-sensitively.
    EXPECT_FALSE(riff.push("DATA"));
    EXPECT_TRUE(riff.push("junk"));
    EXPECT_FALSE(riff.push("fmt "));  // a "junk" chunk has no children
}

TEST_F(WavTest, ExtraItemsWalkInfoListAndDisp) {
    // DISP contents are a 4-byte clipboard format followed by the text.
    Bytes disp;
    Put32(disp, 1);  // clipboard format
    disp.insert(disp.end(), {'T', 'i', 't', 'l', 'e', 0});
    // IART and ICMT come back as "Artist" and "Comments", an unknown id keeps its four letters,
    // trailing NULs are dropped and the unterminated "note" reads whole.
    const Bytes info = List("LIST", "INFO",
                            {Chunk("IART", {'S', 'o', 'm', 'e', 'o', 'n', 'e', 0}),
                             Chunk("ICMT", {'n', 'o', 't', 'e'}), Chunk("IXYZ", {'q', 0})});
    // The adtl list and its item contribute nothing to the expected items.
    const Bytes other = List("LIST", "adtl", {Chunk("labl", {'x', 0})});
    const std::string path = Write(
        "info.wav",
        Wave({Fmt(1, 1, 8000, 16), info, other, Chunk("DISP", disp), Chunk("data", Samples(4))}));
    KvWaveFile wave;
    ASSERT_TRUE(wave.OpenRead(path));
    std::vector<std::pair<std::string, std::string>> items;
    std::string type, value;
    for (bool more = wave.GetFirstExtraItem(type, value); more;
         more = wave.GetNextExtraItem(type, value)) {
        items.emplace_back(type, value);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Artist", "Someone"}, {"Comments", "note"}, {"IXYZ", "q"}, {"Display name", "Title"}};
    EXPECT_EQ(items, expected);
    EXPECT_FALSE(wave.GetNextExtraItem(type, value));  // stays finished
    // The walk moved the file; a reset brings it back to the samples.
    ASSERT_TRUE(wave.ResetToStart());
    // After the reset the file position is the data offset again, where the first sample is.
    EXPECT_EQ(std::ftell(wave.GetFile()), wave.GetDataOffset());
}

TEST_F(WavTest, WriteCopiesSamplesAndRewritesHeader) {
    const Bytes samples = Samples(10000);  // more than two 4096-byte blocks
    const std::string source =
        Write("in.wav", Wave({Fmt(1, 2, 44100, 16), List("LIST", "INFO", {Chunk("INAM", {'n', 0})}),
                              Chunk("data", samples)}));
    const std::string target = File("out.wav");
    KvWaveFile in, out;
    ASSERT_TRUE(in.OpenRead(source));
    ASSERT_TRUE(out.OpenWrite(target));
    // The format is copied before the samples, so the header written on Close describes them.
    out.CopyFormatFrom(in);
    EXPECT_TRUE(out.FormatMatches(in));
    ASSERT_TRUE(out.CopyFrom(in)) << out.GetErrorText();
    EXPECT_TRUE(out.IsChanged());
    EXPECT_EQ(out.GetDataLength(), samples.size());
    ASSERT_TRUE(out.Close());

    const Bytes written = Read(target);
    // The LIST chunk isn't copied: the written file is a 44-byte canonical header followed by the
    // samples.
    ASSERT_EQ(written.size(), 44 + samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), written.begin() + 44));
    KvWaveFile back;
    ASSERT_TRUE(back.OpenRead(target));
    EXPECT_TRUE(back.FormatMatches(in));
    EXPECT_EQ(back.GetDataLength(), samples.size());
    EXPECT_EQ(back.GetDataOffset(), 44);
    KvRiffFile riff(target);
    // The RIFF size field holds samples + 36; formSize drops the 4-byte form type.
    EXPECT_EQ(riff.formSize(), samples.size() + 36 - 4);

    // SetNumSamples counts in blocks.
    back.SetBytesPerSample(4);
    back.SetNumSamples(10);
    // 10 blocks of 4 bytes give 40.
    EXPECT_EQ(back.GetDataLength(), 40u);
}

TEST_F(WavTest, CopyReportsItsFailures) {
    const std::string good =
        Write("in.wav", Wave({Fmt(1, 1, 8000, 16), Chunk("data", Samples(8))}));
    KvWaveFile in, out, unopened;
    ASSERT_TRUE(in.OpenRead(good));
    // The target has not been opened yet, so the copy fails before reading.
    EXPECT_FALSE(out.CopyFrom(in));
    EXPECT_EQ(out.GetErrorText(), "Copy to an unopened file");
    ASSERT_TRUE(out.OpenWrite(File("out.wav")));
    EXPECT_FALSE(out.CopyFrom(unopened));
    EXPECT_EQ(out.GetErrorText(), "Copy from an unopened file");

    // A data chunk that claims more than the file holds: the copy stops with an error,
    // having read no more than the file has.
    Bytes shortData = Wave({Fmt(1, 1, 8000, 16), Chunk("data", Samples(8))});
    // The data chunk is last and its 8 samples need no pad, so its size field ends just before
    // them and size - 8 - 1 is that field's high byte.
    shortData[shortData.size() - 8 - 1] = 0x40;  // data size: 0x40000008
    KvWaveFile truncated;
    ASSERT_TRUE(truncated.OpenRead(Write("short.wav", shortData)));
    // OpenRead takes the claimed length as written, larger than the file, and reports it as such.
    EXPECT_EQ(truncated.GetDataLength(), 0x40000008u);
    EXPECT_FALSE(out.CopyFrom(truncated));
    EXPECT_EQ(out.GetErrorText(), "Error reading samples from input file");
}

TEST_F(WavTest, HeaderWriteFailureIsReported) {
    KvWaveFile wave;
    // Opening inside a directory that doesn't exist fails with its own text.
    EXPECT_FALSE(wave.OpenWrite(File("no-such-dir/x.wav")));
    EXPECT_EQ(wave.GetErrorText(), "Couldn't open output file");
    // The stream is opened for reading only, so writing the header to it must fail.
    std::FILE* readOnly = std::fopen(Write("ro.wav", Bytes(4)).c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(wave.WriteHeaderToFile(readOnly));
    EXPECT_EQ(wave.GetErrorText(), "Error writing header");
    std::fclose(readOnly);
}

}  // namespace
}  // namespace korvane

/*
 * Tests DescribeSigmfRecording, which opens a recording through its .sigmf-data, its .sigmf-meta
 * or a .sigmf tar archive. It returns the layout, description and annotations that the metadata
 * states. Test data is encoded per datatype with test::EncodeValues and written with WritePair,
 * then read back through the returned layout with test::ReadElements, so the layout must find the
 * samples exactly. Each refusal must begin with the file's path and contain its reason. The
 * archive test uses the system's tar and is skipped when tar fails.
 */
#include "sigmf/sigmfrecording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sigmffiles.h"

namespace korvane {
namespace {

using test::Metadata;
using test::TempFolder;
using test::WritePair;

// Picks values at each datatype's limits. For 16-bit signed, max is 32767, giving 0, -1, 32767 and
// -32768. For 16-bit unsigned, 2 * max + 1 gives 65535. The float values, including the float
// literal 1e-3f, are exact in 32 bits.
std::vector<double> ValuesFor(const SigmfFormat& format) {
    if (format.type == DataType::Float) {
        return {1.5, -2.25, 1e-3f, 65504, -0.0, 3.75};
    }
    const std::int64_t max = (std::int64_t{1} << (format.bits - 1)) - 1;
    if (format.polarity == PolarityType::Unsigned) {
        return {0, 1, static_cast<double>(2 * max + 1), static_cast<double>(max), 7, 200};
    }
    return {0, -1, static_cast<double>(max), static_cast<double>(-max - 1), 100, -100};
}

// A recording in each datatype Korvane reads: two channels, the values it was written
// with read back, in either byte order.
TEST(SigmfRecording, ReadsBackTheValuesOfEveryReadableDatatype) {
    TempFolder folder;
    for (const char* complex : {"r", "c"}) {
        for (const char* value : {"f32", "i32", "u32", "i16", "u16", "i8", "u8"}) {
            // The second character is '8' only for i8 and u8.
            const bool byteWide = value[1] == '8';
            for (const char* order : {"_le", "_be"}) {
                // Byte-wide datatypes have no order suffix, so the "_be" pass would only repeat
                // the "_le" one.
                if (byteWide && std::string(order) == "_be") {
                    continue;
                }
                const std::string datatype = std::string(complex) + value + (byteWide ? "" : order);
                SCOPED_TRACE(datatype);
                std::string reason;
                const SigmfFormat format = *ParseSigmfDatatype(datatype, reason);
                const std::vector<double> values = ValuesFor(format);
                // Six values: three frames of two real channels, or one and a half of two
                // complex ones (the half frame is no sample).
                const std::string data =
                    WritePair(folder, "rec", Metadata(datatype, "\"core:num_channels\": 2"),
                              test::EncodeValues(format, values));
                std::string error;
                const auto recording = DescribeSigmfRecording(data, error);
                ASSERT_TRUE(recording) << error;
                const std::vector<double> read = test::ReadElements(data, recording->layout);
                // Two complex channels take 4 values per frame, so only the first 4 of the 6
                // values form a whole frame.
                const std::size_t whole = format.complex ? 4 : 6;
                EXPECT_EQ(read, std::vector<double>(values.begin(), values.begin() + whole));
            }
        }
    }
}

TEST(SigmfRecording, DescribesTheLayoutTheMetadataStates) {
    TempFolder folder;
    const std::string data =
        WritePair(folder, "rec",
                  Metadata("ri16_le",
                           "\"core:sample_rate\": 48000, \"core:num_channels\": 2, "
                           "\"core:trailing_bytes\": 2, \"core:description\": \"one\\ntwo\"",
                           R"({"core:sample_start": 0, "core:header_bytes": 6})",
                           R"({"core:sample_start": 1, "core:label": "x"})"),
                  std::string(6 + 4 * 3 + 2, '\0'));
    std::string error;
    const auto recording = DescribeSigmfRecording(data, error);
    ASSERT_TRUE(recording) << error;
    RecordingLayout expected;
    expected.channels = 2;
    // 48000 Hz in the metadata becomes 48 kHz in the layout.
    expected.sampleRateKHz = 48;
    expected.bits = 16;
    expected.headerBytes = 6;
    expected.trailerBytes = 2;
    EXPECT_EQ(recording->layout, expected);
    EXPECT_EQ(recording->description, "one\ntwo");
    EXPECT_EQ(recording->annotations, (std::vector<SigmfAnnotation>{{1, std::nullopt, "x", ""}}));
    // Named by its metadata file, the recording is the same.
    EXPECT_EQ(SigmfDataFileFor(folder.File("rec.sigmf-meta")), data);
    EXPECT_EQ(SigmfMetadataFileFor(data), folder.File("rec.sigmf-meta"));
}

TEST(SigmfRecording, RefusesNamingTheFileAndTheReason) {
    TempFolder folder;
    struct Case {
        std::string name;
        std::string metadata;  // empty: none written
        std::size_t dataBytes;
        bool writeData;
        std::string reason;
    };
    // In "beyond", 4 header bytes plus 5 trailing bytes exceed the 8-byte file. "huge-header" must
    // be refused the same way rather than have the sum wrap to a small number. In "channels", ci16
    // elements take 4 bytes each, so 3 channels need 12 of the 8 bytes.
    const std::vector<Case> cases = {
        {"no-meta", "", 8, true, "no-meta.sigmf-meta: No such file or directory"},
        {"no-data", Metadata("ri8"), 0, false, "no-data.sigmf-data: No such file or directory"},
        {"f64", Metadata("cf64_le"), 16, true, "64-bit IEEE"},
        {"beyond",
         Metadata("ri8", "\"core:trailing_bytes\": 5",
                  R"({"core:sample_start": 0, "core:header_bytes": 4})"),
         8, true, "core:header_bytes (4) and core:trailing_bytes (5) are more than the 8 bytes"},
        {"huge-header", Metadata("ri8", "", R"({"core:sample_start": 0,
                                               "core:header_bytes": 18446744073709551615})"),
         8, true, "are more than the 8 bytes"},
        {"gaps",
         Metadata("ri8", "",
                  R"({"core:sample_start": 0, "core:header_bytes": 2},
                             {"core:sample_start": 3, "core:header_bytes": 2})"),
         8, true, "several captures with header bytes"},
        {"channels", Metadata("ci16_le", "\"core:num_channels\": 3"), 8, true,
         "3 channels of 4 bytes each are more than the 8 bytes of samples"},
        {"absurd-channels", Metadata("ri8", "\"core:num_channels\": 9223372036854775807"), 8, true,
         "channels of 1 bytes each"},
        {"only-meta", Metadata("ri8", "\"core:metadata_only\": true"), 8, true, "metadata only"},
        {"bad-json", "{\"global\":", 8, true, "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.metadata.empty()) {
            folder.Write(c.name + ".sigmf-meta", c.metadata);
        }
        if (c.writeData) {
            folder.Write(c.name + ".sigmf-data", std::string(c.dataBytes, '\x01'));
        }
        std::string error;
        EXPECT_FALSE(DescribeSigmfRecording(folder.File(c.name + ".sigmf-data"), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // rfind at position 0 tests whether the error starts with the folder path.
        EXPECT_EQ(error.rfind(folder.Path().string(), 0), 0u) << "names the file: " << error;
    }
}

// The archive's members as the system's tar writes them: POSIX (pax) headers, and names
// longer than the 100 bytes of the plain header.
TEST(SigmfRecording, ReadsTheDataStraightFromATarArchive) {
    TempFolder folder;
    // With the "src/" prefix and "/rec.sigmf-meta", the member names exceed the 100 bytes of a
    // plain tar header's name field.
    const std::string folderName = "recording-" + std::string(110, 'x');
    std::filesystem::create_directory(folder.Path() / "src");
    std::filesystem::create_directory(folder.Path() / "src" / folderName);
    const std::string member = "src/" + folderName + "/rec";
    std::string reason;
    const SigmfFormat format = *ParseSigmfDatatype("ci16_be", reason);
    const std::vector<double> values = {1, -2, 300, -400, 5, 6};
    folder.Write(member + ".sigmf-meta",
                 Metadata("ci16_be", "\"core:trailing_bytes\": 2",
                          R"({"core:sample_start": 0, "core:header_bytes": 4})",
                          R"({"core:sample_start": 1, "core:label": "tone"})"));
    folder.Write(member + ".sigmf-data", "HEAD" + test::EncodeValues(format, values) + "TT");
    for (const char* tarFormat : {"--format=pax", "--format=gnu"}) {
        SCOPED_TRACE(tarFormat);
        const std::string archive = folder.File("rec.sigmf");
        std::remove(archive.c_str());
        const auto tar = test::RunProcess(
            "/usr/bin/tar", {tarFormat, "-cf", archive, "-C", folder.File("src"), folderName});
        if (tar.exitCode != 0) {
            GTEST_SKIP() << "no tar to write an archive with: " << tar.err;
        }
        std::string error;
        const auto recording = DescribeSigmfRecording(archive, error);
        ASSERT_TRUE(recording) << error;
        // Tar starts a member's contents on a 512-byte block, so the offset is a multiple of 512
        // plus the 4 "HEAD" bytes.
        EXPECT_EQ(recording->layout.headerBytes % 512, 4);
        // Past the 2 "TT" bytes lie the member's padding and the archive's end, which is at least
        // two 512-byte zero blocks.
        EXPECT_GT(recording->layout.trailerBytes, 1024);
        EXPECT_EQ(test::ReadElements(archive, recording->layout), values);
        EXPECT_EQ(recording->annotations,
                  (std::vector<SigmfAnnotation>{{1, std::nullopt, "tone", ""}}));
    }

    // 2048 bytes of 'x' cannot be read as tar headers.
    const std::string notTar = folder.Write("plain.sigmf", std::string(2048, 'x'));
    std::string error;
    EXPECT_FALSE(DescribeSigmfRecording(notTar, error));
    EXPECT_NE(error.find("not a tar archive"), std::string::npos) << error;
    // This archive holds only the metadata member, so there is no data to pair it with.
    const auto tar =
        test::RunProcess("/usr/bin/tar", {"-cf", folder.File("lonely.sigmf"), "-C",
                                          folder.File("src"), folderName + "/rec.sigmf-meta"});
    if (tar.exitCode == 0) {
        EXPECT_FALSE(DescribeSigmfRecording(folder.File("lonely.sigmf"), error));
        EXPECT_NE(error.find("no .sigmf-meta with its .sigmf-data"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace korvane

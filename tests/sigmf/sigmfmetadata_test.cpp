/*
 * Tests the SigMF datatype and metadata parsers. ParseSigmfDatatype turns a datatype string into a
 * SigmfFormat, and SigmfDatatypeName turns a format back into the same string. ParseSigmfMetadata
 * pulls out the format, channels, rate, header and trailing bytes, description and annotations,
 * and keeps no other member. Each refusal is checked by a substring of its error text.
 * ReadSigmfMetadataText loads a metadata file and refuses any file longer than
 * kMaxSigmfMetadataBytes.
 */
#include "sigmf/sigmfmetadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sigmf/sigmfdatatype.h"
#include "support/sigmffiles.h"

namespace korvane {
namespace {

// Covers the 14 readable datatypes. Each must parse to its fields and print back to the identical
// string.
TEST(SigmfDatatype, EveryReadableDatatypeGivesItsLayoutAndBack) {
    struct Case {
        const char* text;
        bool complex;
        DataType type;
        int bits;
        PolarityType polarity;
        bool bigEndian;
    };
    const auto S = PolarityType::Signed;
    const auto U = PolarityType::Unsigned;
    // The 8-bit entries all expect bigEndian false, since their names carry no order.
    const std::vector<Case> cases = {
        {"rf32_le", false, DataType::Float, 32, S, false},
        {"cf32_be", true, DataType::Float, 32, S, true},
        {"ri32_le", false, DataType::Int, 32, S, false},
        {"ci32_be", true, DataType::Int, 32, S, true},
        {"ru32_be", false, DataType::Int, 32, U, true},
        {"cu32_le", true, DataType::Int, 32, U, false},
        {"ri16_le", false, DataType::Int, 16, S, false},
        {"ci16_be", true, DataType::Int, 16, S, true},
        {"ru16_le", false, DataType::Int, 16, U, false},
        {"cu16_be", true, DataType::Int, 16, U, true},
        {"ri8", false, DataType::Int, 8, S, false},
        {"ci8", true, DataType::Int, 8, S, false},
        {"ru8", false, DataType::Int, 8, U, false},
        {"cu8", true, DataType::Int, 8, U, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string reason;
        const auto format = ParseSigmfDatatype(c.text, reason);
        ASSERT_TRUE(format) << reason;
        EXPECT_EQ(format->complex, c.complex);
        EXPECT_EQ(format->type, c.type);
        EXPECT_EQ(format->bits, c.bits);
        EXPECT_EQ(format->polarity, c.polarity);
        EXPECT_EQ(format->bigEndian, c.bigEndian);
        EXPECT_EQ(SigmfDatatypeName(*format), c.text);
    }
}

// Everything malformed gets the same "is no SigMF datatype" reason. That includes wrong case,
// surrounding spaces, a missing or extra order suffix, 16- and 24-bit floats, 64-bit integers, and
// cf64 with no order.
TEST(SigmfDatatype, RefusesWhatIsNoDatatypeAndSaysWhy64BitFloatsAreNotRead) {
    const std::vector<std::string> invalid = {
        "",         "r",        "ri16",    "rf32",    "ri8_le",   "ru8_be", "xi16_le",
        "Ri16_le",  "RI16_LE",  "ri24_le", "ri16_ne", "ri16_le_", "i16_le", "rf32le",
        "ci16_le ", " ci16_le", "ci64_le", "cf64",    "rf16_le",  "cu8_",   "ri16__le"};
    for (const std::string& text : invalid) {
        SCOPED_TRACE(text);
        std::string reason;
        EXPECT_FALSE(ParseSigmfDatatype(text, reason));
        EXPECT_NE(reason.find("is no SigMF datatype"), std::string::npos) << reason;
    }
    // Only a well-formed 64-bit float name gets its own reason, so the reader learns the datatype
    // exists but is not read.
    for (const char* text : {"rf64_le", "cf64_be"}) {
        std::string reason;
        EXPECT_FALSE(ParseSigmfDatatype(text, reason));
        EXPECT_NE(reason.find("64-bit IEEE"), std::string::npos) << reason;
    }
}

// Of the five annotations, three are kept. The one with start -3 and the one with no start are
// dropped. Start 2.0 is taken as 2, and count -1 is read as no count. The largest 64-bit start
// survives unchanged.
TEST(SigmfMetadata, ReadsTheLayoutTheAnnotationsAndNothingElse) {
    const std::string text = R"({
      "global": {"core:datatype": "ci16_be", "core:version": "1.0.0",
                 "core:sample_rate": 2.5e6, "core:num_channels": 3,
                 "core:trailing_bytes": 8, "core:description": "roof antenna\nnight",
                 "ext:gain": {"value": [1, 2, {"deep": true}]}, "core:hw": "SDR 7"},
      "captures": [{"core:sample_start": 0, "core:header_bytes": 32, "core:frequency": 1e9},
                   {"core:sample_start": 100, "core:datetime": "2024-01-01T00:00:00Z"}],
      "annotations": [
        {"core:sample_start": 10, "core:sample_count": 5, "core:label": "burst",
         "core:comment": "first", "ext:confidence": 0.9},
        {"core:sample_start": -3, "core:label": "before the data"},
        {"core:label": "no position"},
        {"core:sample_start": 2.0, "core:sample_count": -1, "core:comment": "count unreadable"},
        {"core:sample_start": 18446744073709551615}
      ],
      "ext:unknown member": [null, true]
    })";
    std::string error;
    const auto metadata = ParseSigmfMetadata(text, error);
    ASSERT_TRUE(metadata) << error;
    EXPECT_TRUE(metadata->format.complex);
    EXPECT_TRUE(metadata->format.bigEndian);
    EXPECT_EQ(metadata->channels, 3u);
    EXPECT_EQ(metadata->sampleRateHz, 2.5e6);
    // Taken from the first capture; the second capture states no header bytes.
    EXPECT_EQ(metadata->headerBytes, 32u);
    EXPECT_EQ(metadata->trailingBytes, 8u);
    // False because only the first capture has core:header_bytes.
    EXPECT_FALSE(metadata->laterCaptureHeaders);
    EXPECT_EQ(metadata->description, "roof antenna\nnight");
    // Fields are start, count, label and comment. Extension keys such as ext:confidence are not
    // kept.
    const std::vector<SigmfAnnotation> expected = {
        {10, 5, "burst", "first"},
        {2, std::nullopt, "", "count unreadable"},
        {18446744073709551615u, std::nullopt, "", ""},
    };
    EXPECT_EQ(metadata->annotations, expected);
}

TEST(SigmfMetadata, RefusesWithAReasonAPersonCanAct) {
    // Places the given members after core:datatype inside "global". Some cases close "global"
    // early and open "y" at the end so the braces balance. For example, global("\"x\": 0},
    // \"captures\": [5], \"y\": {") yields {"global": {"core:datatype": "ri16_le", "x": 0},
    // "captures": [5], "y": {}}.
    const auto global = [](const std::string& members) {
        return "{\"global\": {\"core:datatype\": \"ri16_le\", " + members + "}}";
    };
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"not json", "not valid JSON"},
        {"{\"global\": {\"core:datatype\": \"ri16_le\"}} trailing", "not valid JSON"},
        {"[]", "no JSON object"},
        {"42", "no JSON object"},
        {"{}", "no \"global\""},
        {"{\"global\": []}", "\"global\" must be an object"},
        {"{\"global\": 1}", "\"global\" must be an object"},
        {"{\"global\": {}}", "no core:datatype"},
        {"{\"global\": {\"core:datatype\": 5}}", "core:datatype must be a text"},
        {"{\"global\": {\"core:datatype\": \"rf64_le\"}}", "64-bit IEEE"},
        {global("\"core:num_channels\": 0"), "at least 1"},
        {global("\"core:num_channels\": -2"), "at least 1"},
        {global("\"core:num_channels\": 1.5"), "at least 1"},
        {global("\"core:num_channels\": \"2\""), "at least 1"},
        {global("\"core:sample_rate\": 0"), "positive number"},
        {global("\"core:sample_rate\": -48000"), "positive number"},
        {global("\"core:sample_rate\": \"fast\""), "positive number"},
        {global("\"core:sample_rate\": 1e400"), "not valid JSON"},
        {global("\"core:trailing_bytes\": -1"), "whole number of bytes"},
        {global("\"core:version\": \"1.0.0\"}, \"captures\": {"), "must be an array"},
        {global("\"x\": 0}, \"captures\": [5], \"y\": {"), "must be an object"},
        {global("\"x\": 0}, \"annotations\": 7, \"y\": {"), "must be an array"},
        {global("\"x\": 0}, \"captures\": [{\"core:header_bytes\": -4}], \"y\": {"),
         "whole number of bytes"},
        {global("\"core:description\": \"\xC3\x28\""), "not valid JSON"},
        {global("\"ext:deep\": " + std::string(600, '[') + std::string(600, ']')),
         "nested more than 512 levels"},
        {std::string(static_cast<std::size_t>(kMaxSigmfMetadataBytes) + 1, ' '), "64 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        std::string error;
        EXPECT_FALSE(ParseSigmfMetadata(c.text, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A header after the first capture interrupts the samples; one at the first does not.
TEST(SigmfMetadata, TellsHeaderBytesOfLaterCapturesApart) {
    struct Case {
        std::string captures;
        std::uint64_t header;
        bool later;
    };
    // An explicit zero at a later capture does not count as a later header. A nonzero one sets
    // laterCaptureHeaders but leaves headerBytes at the first capture's value.
    const std::vector<Case> cases = {
        {R"({"core:sample_start": 0, "core:header_bytes": 16}, {"core:sample_start": 9})", 16,
         false},
        {R"({"core:sample_start": 0}, {"core:sample_start": 9, "core:header_bytes": 0})", 0, false},
        {R"({"core:sample_start": 0}, {"core:sample_start": 9, "core:header_bytes": 4})", 0, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto metadata = ParseSigmfMetadata(test::Metadata("ri16_le", "", c.captures), error);
        ASSERT_TRUE(metadata) << error;
        EXPECT_EQ(metadata->headerBytes, c.header);
        EXPECT_EQ(metadata->laterCaptureHeaders, c.later);
    }
}

// Read as a whole document would be: a member named twice counts as its last spelling.
TEST(SigmfMetadata, AMemberNamedTwiceCountsAsTheLastOne) {
    // The second "global" replaces the first, so core:num_channels 4 is lost. The later
    // "annotations" replaces the earlier. The duplicate core:label ends as an object.
    const std::string text = R"({
      "global": {"core:datatype": "ri8", "core:num_channels": 4},
      "annotations": [{"core:sample_start": 1, "core:label": "old"}],
      "global": {"core:datatype": "ru16_le"},
      "annotations": [{"core:sample_start": 2, "core:label": "a", "core:label": {"x": 1}}]
    })";
    std::string error;
    const auto metadata = ParseSigmfMetadata(text, error);
    ASSERT_TRUE(metadata) << error;
    // With core:num_channels gone, channels falls back to 1.
    EXPECT_EQ(metadata->channels, 1u);
    EXPECT_EQ(metadata->format.bits, 16);
    // The last core:label is not a text, so the label reads as empty; the annotation itself is
    // kept.
    EXPECT_EQ(metadata->annotations, (std::vector<SigmfAnnotation>{{2, std::nullopt, "", ""}}));
}

TEST(SigmfMetadata, ReadsAFileUpToTheLimitOnly) {
    test::TempFolder folder;
    std::string text;
    std::string error;
    EXPECT_FALSE(ReadSigmfMetadataText(folder.File("gone.sigmf-meta"), text, error));
    // The error for a missing file is the system's message alone, with no path.
    EXPECT_EQ(error, "No such file or directory");
    const std::string huge = folder.File("huge.sigmf-meta");
    {
        std::FILE* file = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // A sparse file: its length is past the limit, its bytes are never read.
        ASSERT_EQ(std::fseek(file, kMaxSigmfMetadataBytes, SEEK_SET), 0);
        std::fputc(' ', file);
        std::fclose(file);
    }
    EXPECT_FALSE(ReadSigmfMetadataText(huge, text, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    // A refused file leaves the output text empty.
    EXPECT_TRUE(text.empty());
    // A folder is refused as well.
    EXPECT_FALSE(ReadSigmfMetadataText(folder.Path().string(), text, error));
}

}  // namespace
}  // namespace korvane

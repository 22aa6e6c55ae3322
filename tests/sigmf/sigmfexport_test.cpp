/*
 * Tests export of a data set to SigMF. SigmfFormatOf maps a data set's layout to a SigMF datatype,
 * or gives a reason for refusing it. ExportSigmf then writes a .sigmf-meta file beside a
 * .sigmf-data file, which is either a copy of the source or a link to it. Each export is checked
 * by parsing the metadata it wrote and testing the fields readers need, then reopening the result
 * with DescribeSigmfRecording and comparing layout, values and annotations. Metadata read from a
 * source recording goes in through request.sourceMetadata and comes out with its other members
 * kept. Output files that already exist stay untouched unless request.force is set.
 */
#include "sigmf/sigmfexport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "sigmf/sigmfrecording.h"
#include "support/sigmffiles.h"

namespace korvane {
namespace {

using test::Metadata;
using test::TempFolder;

// The parts of the format every SigMF reader relies on.
void ExpectValidMetadata(const nlohmann::json& metadata) {
    ASSERT_TRUE(metadata.is_object());
    const nlohmann::json& global = metadata.at("global");
    ASSERT_TRUE(global.at("core:datatype").is_string());
    // The datatype is r or c, then either a multi-byte type with a byte order or i8/u8 with none.
    // So "ci16_be" and "ru8" match, but "ri8_le" and "ri16" do not.
    EXPECT_TRUE(std::regex_match(global["core:datatype"].get<std::string>(),
                                 std::regex("[cr]((f32|f64|i32|i16|u32|u16)_(le|be)|i8|u8)")))
        << global["core:datatype"];
    EXPECT_TRUE(global.at("core:version").is_string());
    ASSERT_TRUE(metadata.at("captures").is_array());
    for (const auto& capture : metadata["captures"]) {
        // at() throws on a capture with no core:sample_start, and a negative or fractional start
        // fails is_number_unsigned.
        EXPECT_TRUE(capture.at("core:sample_start").is_number_unsigned());
    }
    ASSERT_TRUE(metadata.at("annotations").is_array());
    for (const auto& annotation : metadata["annotations"]) {
        EXPECT_TRUE(annotation.at("core:sample_start").is_number_unsigned());
    }
}

// A data set over a file of the given layout.
struct Recording {
    // Writes the bytes as run.bin in the folder, points the data set at that file, then lets
    // ApplyLayout set the channels, format, header and trailer from the layout.
    Recording(const TempFolder& folder, const RecordingLayout& layout, const std::string& bytes) {
        data.SetFileName(folder.Write("run.bin", bytes));
        ApplyLayout(layout, data);
    }
    FileDataSet data;
};

// Each case changes a default FileDataSet and looks for its text inside either the datatype name
// or the refusal reason. The first case shows the default exports as ri16_le.
TEST(SigmfExport, StatesWhatSigmfCanAndRefusesTheRestWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(DataSet&)> change;
        int source;
        // Matched as a substring, so a case names only the part of a reason it cares about.
        const char* result;  // the datatype, or a piece of the reason
    };
    const std::vector<Case> cases = {
        {"16-bit", [](DataSet&) {}, 0, "ri16_le"},
        {"complex big-endian", [](DataSet& d) { d.SetComplex(true), d.SetBigEndian(true); }, 0,
         "ci16_be"},
        {"unsigned bytes",
         [](DataSet& d) {
             // Big-endian is set, yet the expected name is ru8: byte-wide datatypes carry no byte
             // order.
             d.SetBits(8), d.SetPolarity(PolarityType::Unsigned), d.SetBigEndian(true);
         },
         0, "ru8"},
        {"32-bit", [](DataSet& d) { d.SetBits(32); }, 0, "ri32_le"},
        {"IEEE", [](DataSet& d) { d.SetType(DataType::Float), d.SetBits(12); }, 0, "rf32_le"},
        {"12 bits in 16", [](DataSet& d) { d.SetBits(12); }, 0,
         "12 significant bits in 2-byte values"},
        {"event header", [](DataSet& d) { d.SetEventHeader(4); }, 0, "4 header and 0 trailer"},
        {"event trailer", [](DataSet& d) { d.SetEventTrailer(2); }, 0, "0 header and 2 trailer"},
        {"A-law", [](DataSet& d) { d.SetType(DataType::ALaw); }, 0, "not TI floats, A-law"},
        {"TI float", [](DataSet& d) { d.SetType(DataType::TiFloat); }, 0, "not TI floats"},
        {"packets", [](DataSet&) {}, 2, "not a Packet File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDataSet data;
        c.change(data);
        std::string reason;
        // On refusal the optional is empty and reason holds the text; on success the datatype name
        // is compared instead.
        const auto format = SigmfFormatOf(data, c.source, reason);
        const std::string result = format ? SigmfDatatypeName(*format) : reason;
        EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
    // The refusal points at the way out.
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.Write("x.bin", "ab"));
    // A 2-byte event header on a 2-byte file is refused by ExportSigmf itself, not only by
    // SigmfFormatOf.
    data.SetEventHeader(2);
    SigmfExportRequest request;
    request.base = folder.File("x");
    std::string error;
    EXPECT_FALSE(ExportSigmf(data, 0, request, error));
    EXPECT_NE(error.find("interleave conversion"), std::string::npos) << error;
    // A refusal leaves no metadata file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.sigmf-meta")));
}

// Exported, then opened as SigMF: the same layout, the same bytes, the same samples.
TEST(SigmfExport, WritesValidMetadataThatOpensAsTheSameRecording) {
    TempFolder folder;
    RecordingLayout layout;
    layout.channels = 2;
    // Stored in kHz here; the metadata must state 44100.0 Hz.
    layout.sampleRateKHz = 44.1f;
    layout.complex = true;
    layout.bigEndian = true;
    // The 16 'H' bytes before the samples go into the first capture's core:header_bytes. The 3 'T'
    // bytes after them go into global core:trailing_bytes.
    layout.headerBytes = 16;
    layout.trailerBytes = 3;
    std::string reason;
    // Eight values in ci16_be over 2 channels: each complex element takes 2 values, so this is 2
    // frames of 2 channels, 32 bytes in all.
    const std::vector<double> values = {1, -2, 3, -4, 500, -600, 7000, -8000};
    const std::string bytes = std::string(16, 'H') +
                              test::EncodeValues(*ParseSigmfDatatype("ci16_be", reason), values) +
                              "TTT";
    Recording recording(folder, layout, bytes);
    SigmfExportRequest request;
    request.base = folder.File("out/take");
    request.comments = {"first line", "second line"};
    // The output base lies in a subfolder, which the test makes before exporting.
    std::filesystem::create_directory(folder.File("out"));
    std::string error;
    ASSERT_TRUE(ExportSigmf(recording.data, 0, request, error)) << error;

    const auto metadata = nlohmann::json::parse(TempFolder::Read(request.base + ".sigmf-meta"));
    ExpectValidMetadata(metadata);
    EXPECT_EQ(metadata["global"]["core:datatype"], "ci16_be");
    EXPECT_EQ(metadata["global"]["core:sample_rate"], 44100.0);
    EXPECT_EQ(metadata["global"]["core:num_channels"], 2);
    EXPECT_EQ(metadata["global"]["core:trailing_bytes"], 3);
    // The request's comment lines are joined with a newline to form core:description.
    EXPECT_EQ(metadata["global"]["core:description"], "first line\nsecond line");
    EXPECT_EQ(metadata["captures"][0]["core:header_bytes"], 16);
    // The data file matches the source byte for byte, header and trailer included.
    EXPECT_EQ(TempFolder::Read(request.base + ".sigmf-data"), bytes);

    const auto reopened = DescribeSigmfRecording(request.base + ".sigmf-data", error);
    ASSERT_TRUE(reopened) << error;
    // The layout survives the round trip whole, including the rate converted to Hz and back to
    // kHz.
    EXPECT_EQ(reopened->layout, layout);
    EXPECT_EQ(test::ReadElements(request.base + ".sigmf-data", reopened->layout), values);
}

// A recording described from SigMF metadata goes back out with everything that metadata
// held besides the layout: extension keys, unknown members, captures, annotations.
TEST(SigmfExport, KeepsExtensionKeysUnknownMembersAndAnnotations) {
    TempFolder folder;
    const std::string source = R"({
      "global": {"core:datatype": "ri16_le", "core:version": "1.2.0", "core:hw": "SDR 7",
                 "core:description": "from the field", "ext:gain": {"db": [10, 20]},
                 "core:sample_rate": 8000, "core:metadata_only": false},
      "captures": [{"core:sample_start": 0, "core:frequency": 915e6},
                   {"core:sample_start": 2, "ext:retune": true}],
      "annotations": [{"core:sample_start": 1, "core:sample_count": 2, "core:label": "burst",
                       "ext:confidence": 0.75, "core:uuid": "9b0c"}],
      "ext:unknown": [null, {"x": "y"}]
    })";
    // WritePair writes rec.sigmf-meta and rec.sigmf-data and returns the data file's path. The
    // eight 0x02 bytes are four ri16_le samples.
    const std::string data = test::WritePair(folder, "rec", source, std::string(8, '\x02'));
    std::string error;
    const auto recording = DescribeSigmfRecording(data, error);
    ASSERT_TRUE(recording) << error;
    FileDataSet dataSet;
    dataSet.SetFileName(data);
    ApplyLayout(recording->layout, dataSet);

    SigmfExportRequest request;
    request.base = folder.File("copy");
    // Ignored, because the source metadata already has a core:description.
    request.comments = {"not used: the metadata has a description"};
    // Supplies the source metadata that the export carries over into its output.
    ASSERT_TRUE(ReadSigmfRecordingMetadata(data, request.sourceMetadata, error));
    ASSERT_TRUE(ExportSigmf(dataSet, 0, request, error)) << error;

    auto written = nlohmann::json::parse(TempFolder::Read(request.base + ".sigmf-meta"));
    ExpectValidMetadata(written);
    auto expected = nlohmann::json::parse(source);
    // Apart from these three changes, the written metadata must equal the source exactly. That
    // covers ext: keys, the unknown top-level member, both captures and the annotation. The export
    // adds core:num_channels, drops core:metadata_only and writes the integer rate 8000 as 8000.0.
    expected["global"]["core:num_channels"] = 1;
    expected["global"].erase("core:metadata_only");
    expected["global"]["core:sample_rate"] = 8000.0;
    EXPECT_EQ(written, expected);
    const auto reopened = DescribeSigmfRecording(request.base + ".sigmf-data", error);
    ASSERT_TRUE(reopened) << error;
    // Annotations read back from the exported copy equal those of the original.
    EXPECT_EQ(reopened->annotations, recording->annotations);

    // Rewriting the recording's own metadata in place needs --force and leaves the data.
    request.base = folder.File("rec");
    // The base "rec" names the recording's own metadata, which already exists, so the export is
    // refused.
    EXPECT_FALSE(ExportSigmf(dataSet, 0, request, error));
    EXPECT_NE(error.find("rec.sigmf-meta is already there; --force replaces it"), std::string::npos)
        << error;
    request.force = true;
    ASSERT_TRUE(ExportSigmf(dataSet, 0, request, error)) << error;
    EXPECT_EQ(nlohmann::json::parse(TempFolder::Read(folder.File("rec.sigmf-meta"))), expected);
    // A forced export onto the recording's own base replaces only the metadata. The data file
    // keeps its eight bytes.
    EXPECT_EQ(TempFolder::Read(data), std::string(8, '\x02'));
}

TEST(SigmfExport, LinksInsteadOfCopyingAndReplacesOnlyWhenForced) {
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.Write("run.bin", "abcd"));
    // An existing take.sigmf-data blocks the link while force is unset.
    folder.Write("take.sigmf-data", "old");
    SigmfExportRequest request;
    request.base = folder.File("take");
    request.link = true;
    std::string error;
    EXPECT_FALSE(ExportSigmf(data, 0, request, error));
    EXPECT_NE(error.find("take.sigmf-data is already there"), std::string::npos) << error;
    // The refusal neither overwrites the existing data nor writes metadata.
    EXPECT_EQ(TempFolder::Read(folder.File("take.sigmf-data")), "old");
    EXPECT_FALSE(std::filesystem::exists(folder.File("take.sigmf-meta")));

    request.force = true;
    ASSERT_TRUE(ExportSigmf(data, 0, request, error)) << error;
    struct stat original {};
    struct stat linked {};
    ASSERT_EQ(stat(folder.File("run.bin").c_str(), &original), 0);
    ASSERT_EQ(stat(folder.File("take.sigmf-data").c_str(), &linked), 0);
    // stat resolves each name to a file, so equal inode numbers show that take.sigmf-data reaches
    // run.bin's own file rather than a copy.
    EXPECT_EQ(original.st_ino, linked.st_ino) << "the data file itself, not a copy";
    // Nothing half-made is left beside them.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Exactly the source and the two SigMF files remain, with no temporary file left over from
    // replacing take.sigmf-data.
    EXPECT_EQ(names, (std::vector<std::string>{"run.bin", "take.sigmf-data", "take.sigmf-meta"}));
}

}  // namespace
}  // namespace korvane

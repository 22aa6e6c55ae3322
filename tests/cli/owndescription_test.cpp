// korvane-cli on recordings that describe themselves: WAV files and SigMF recordings
// opened without a description, and the SigMF export.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/sigmffiles.h"
#include "support/tempfolder.h"
#include "support/wavefile.h"

namespace korvane {
namespace {

using test::ProcessResult;
using test::TempFolder;

ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// Collects the names of the folder's direct entries, so comparing the sets before and after a
// command shows any file it wrote.
std::set<std::string> FilesIn(const TempFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Without a description a WAV file reads as its header says, not as 16-bit samples of
// its header bytes; and the CLI writes no description for it.
TEST(CliOwnDescription, AWaveFileReadsAsItsHeaderSays) {
    TempFolder folder;
    // rate is info's sample_rate, in thousands per second, so 48000 Hz shows as 48; samples counts
    // frames per channel.
    struct Case {
        const char* name;
        std::string bytes;
        int channels;
        int bits;
        int type;
        double rate;
        int samples;
        std::vector<std::string> dumpArgs;
        std::string dump;
    };
    const std::string stereo("\x18\xFC\xD0\x07\xFD\xFF\x04\x00", 8);  // (-1000, 2000), (-3, 4)
    const std::string floats("\x00\x00\xC0\x3F\x00\x00\x10\xC0", 8);  // 1.5, -2.25
    // WaveBytes takes the WAV format tag first: 1 for integer PCM, 3 for IEEE float, 6 for A-law,
    // which info reports as types 0, 1 and 3, with A-law read as 16 bits. Frames: 8 / (2 × 2) = 2,
    // 8 / 4 = 2 and 2 / 1 = 2.
    const std::vector<Case> cases = {
        {"stereo.wav",
         test::WaveBytes(1, 2, 48000, 16, stereo),
         2,
         16,
         0,
         48,
         2,
         {"--channel", "1"},
         "2000\n4\n"},
        {"mono.wav",
         test::WaveBytes(3, 1, 44100, 32, floats),
         1,
         32,
         1,
         44.1,
         2,
         {},
         "1.5\n-2.25\n"},
        // A-law codes 0xD5 and 0x55 expand to 8 and -8.
        {"alaw.wav", test::WaveBytes(6, 1, 8000, 8, "\xD5\x55"), 1, 16, 3, 8, 2, {}, "8\n-8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write(c.name, c.bytes);
        const std::set<std::string> before = FilesIn(folder);
        const ProcessResult info = Cli({"info", path});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        const auto json = nlohmann::json::parse(info.out);
        EXPECT_EQ(json["source"], 0);
        EXPECT_EQ(json["channels"], c.channels);
        EXPECT_EQ(json["bits"], c.bits);
        EXPECT_EQ(json["type"], c.type);
        // The samples start after the 44-byte header.
        EXPECT_EQ(json["header"], 44);
        EXPECT_FLOAT_EQ(json["sample_rate"].get<double>(), c.rate);
        EXPECT_EQ(json["samples"], c.samples);
        std::vector<std::string> dump = {"dump", path, "--raw"};
        dump.insert(dump.end(), c.dumpArgs.begin(), c.dumpArgs.end());
        const ProcessResult values = Cli(dump);
        ASSERT_EQ(values.exitCode, 0) << values.err;
        EXPECT_EQ(values.out, c.dump);
        // Neither info nor dump may write a description or any other file.
        EXPECT_EQ(FilesIn(folder), before) << "nothing written";
    }

    // Two 24-bit samples packed in 3 bytes each; analyze refuses them with exit code 1 and says
    // why.
    const std::string deep =
        folder.Write("deep.wav", test::WaveBytes(1, 1, 8000, 24, std::string(6, '\0')));
    const ProcessResult refused = Cli({"analyze", deep});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("24-bit samples stored in 3 bytes each cannot be read"),
              std::string::npos)
        << refused.err;
}

class CliSigmf : public ::testing::Test {
protected:
    // Writes a SigMF metadata and data pair named name, with one capture at sample 0 and the given
    // annotations as they are. The datatype must be one the parser accepts, because .value() is
    // taken from its result, and the values are encoded in that format.
    std::string WriteRecording(const std::string& name, const std::string& datatype,
                               const std::string& globalExtra, const std::string& annotations,
                               const std::vector<double>& values) {
        std::string reason;
        const SigmfFormat format = ParseSigmfDatatype(datatype, reason).value();
        return test::WritePair(
            m_folder, name,
            test::Metadata(datatype, globalExtra, "{\"core:sample_start\": 0}", annotations),
            test::EncodeValues(format, values));
    }

    nlohmann::json Info(const std::string& path) {
        const ProcessResult r = Cli({"info", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // On failure an empty JSON value is returned, so the caller's checks fail and no parse
        // runs on empty output.
        return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }

    // Each test gets a folder of its own.
    TempFolder m_folder;
};

TEST_F(CliSigmf, OpensAPairByEitherFileAndListsItsAnnotations) {
    const std::string data =
        WriteRecording("rec", "ci8", "\"core:num_channels\": 2, \"core:sample_rate\": 1e6",
                       R"({"core:sample_start": 1, "core:sample_count": 1, "core:label": "burst",
            "core:comment": "strong"},
           {"core:sample_start": 0, "core:label": "start"})",
                       {1, -1, 2, -2, 3, -3, 4, -4});
    // The data file, the metadata file and the bare base name all open the same pair.
    for (const std::string& path : {data, m_folder.File("rec.sigmf-meta"), m_folder.File("rec")}) {
        SCOPED_TRACE(path);
        const auto info = Info(path);
        EXPECT_EQ(info["file"], data);
        EXPECT_EQ(info["channels"], 2);
        EXPECT_EQ(info["complex"], true);
        EXPECT_EQ(info["bits"], 8);
        // 1e6 samples per second shows as 1000.
        EXPECT_EQ(info["sample_rate"], 1000.0);
        EXPECT_EQ(info["samples"], 2);
        // Annotations keep their file order with "core:" taken off; a comment that is absent shows
        // as empty, and a count that is absent is left out.
        EXPECT_EQ(info["annotations"], nlohmann::json::parse(R"([
                    {"sample_start": 1, "sample_count": 1, "label": "burst", "comment": "strong"},
                    {"sample_start": 0, "label": "start", "comment": ""}])"));
    }
    const ProcessResult dump = Cli({"dump", data, "--channel", "1"});
    // The frames are (1,-1 | 2,-2) and (3,-3 | 4,-4); channel 1 takes the second pair of each.
    EXPECT_EQ(dump.out, "2 -2\n4 -4\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("rec.bdd"))) << "the CLI writes none";
}

TEST_F(CliSigmf, RefusesWhatItCannotReadNamingTheReason) {
    // No reader format exists for rf64, so its bytes are written by hand: two doubles.
    test::WritePair(m_folder, "wide", test::Metadata("rf64_le"), std::string(16, '\0'));
    m_folder.Write("lost.sigmf-meta", test::Metadata("ri16_le"));
    m_folder.Write("bare.sigmf-data", std::string(4, '\0'));
    struct Case {
        std::string path;
        std::string message;
    };
    // rf64 is refused for its 64-bit width, and a metadata or data file with no partner fails
    // because the other file cannot be found.
    const std::vector<Case> cases = {
        {m_folder.File("wide.sigmf-data"), "64-bit IEEE values; Korvane reads IEEE values of 32"},
        {m_folder.File("lost.sigmf-meta"), "lost.sigmf-data: No such file or directory"},
        {m_folder.File("bare.sigmf-data"), "bare.sigmf-meta: No such file or directory"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = Cli({"info", c.path});
        EXPECT_EQ(r.exitCode, 1);
        // Every open failure is one message that begins with the program name and the same prefix.
        EXPECT_EQ(r.err.rfind("korvane-cli: Can't open data source! ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Exported, then opened: the same samples and the same annotations, through any command.
TEST_F(CliSigmf, ExportsADescribedRecordingThatOpensAsTheSame) {
    // Two channels of 16-bit samples after a 6-byte header, with a 2-byte trailer.
    std::string bytes = "HEADER";
    // Little-endian words after the 6-byte "HEADER"; over two channels the frames are (1,-1),
    // (300,-300) and (7,8), and "TT" is the 2-byte trailer.
    for (const int v : {1, -1, 300, -300, 7, 8}) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    const std::string bin = m_folder.Write("run.bin", bytes + "TT");
    m_folder.Write("run.bdd",
                   "[Data]\nHeader Bytes=6\nTrailer Bytes=2\nNumber of Channels=2\n"
                   "Sample Rate=250\n[Comments]\nCommentLines=1\nCommentLine0=bench 3\n");
    const ProcessResult exported = Cli({"sigmf-export", bin});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(nlohmann::json::parse(exported.out),
              (nlohmann::json{{"metadata", m_folder.File("run.sigmf-meta")},
                              {"data", m_folder.File("run.sigmf-data")}}));
    const auto metadata = nlohmann::json::parse(TempFolder::Read(m_folder.File("run.sigmf-meta")));
    EXPECT_EQ(metadata["global"]["core:datatype"], "ri16_le");
    // Sample Rate=250 in the description becomes 250000 per second in SigMF, and the single
    // comment line becomes the description.
    EXPECT_EQ(metadata["global"]["core:sample_rate"], 250000.0);
    EXPECT_EQ(metadata["global"]["core:description"], "bench 3");
    for (const char* channel : {"0", "1"}) {
        const ProcessResult original = Cli({"dump", bin, "--channel", channel});
        const ProcessResult reopened =
            Cli({"dump", m_folder.File("run.sigmf-data"), "--channel", channel});
        EXPECT_EQ(reopened.exitCode, 0) << reopened.err;
        EXPECT_EQ(reopened.out, original.out);
        // Channel 0 takes the first value of each frame and channel 1 the second.
        EXPECT_EQ(original.out, std::string(channel) == "0" ? "1\n300\n7\n" : "-1\n-300\n8\n");
    }

    // Again: the files are there, so only --force replaces them.
    const ProcessResult again = Cli({"sigmf-export", bin});
    // Export refuses with exit code 1 here, where to-text and interleave use 4.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("is already there; --force replaces it"), std::string::npos)
        << again.err;
    EXPECT_EQ(Cli({"sigmf-export", bin, "--force", "--link"}).exitCode, 0);

    // A SigMF recording exported under another name keeps its annotations.
    const std::string data =
        WriteRecording("rec", "ru16_be", "\"ext:site\": \"roof\"",
                       R"({"core:sample_start": 1, "core:label": "b", "ext:score": 3})", {1, 2, 3});
    const std::string copy = m_folder.File("copies/rec2");
    // The target folder is made first; --out gives the base name, and the export adds the two
    // suffixes to it.
    std::filesystem::create_directory(m_folder.File("copies"));
    ASSERT_EQ(Cli({"sigmf-export", data, "--out", copy}).exitCode, 0);
    EXPECT_EQ(Info(copy + ".sigmf-data")["annotations"], Info(data)["annotations"]);
    EXPECT_EQ(Cli({"dump", copy + ".sigmf-data"}).out, "1\n2\n3\n");
    const auto kept = nlohmann::json::parse(TempFolder::Read(copy + ".sigmf-meta"));
    EXPECT_EQ(kept["global"]["ext:site"], "roof");
    EXPECT_EQ(kept["annotations"][0]["ext:score"], 3);
}

TEST_F(CliSigmf, RefusesToExportALayoutSigmfCannotState) {
    // 12 bytes in events that each start with 4 header bytes; SigMF has no place for bytes inside
    // every event, so the export is refused and the message points to the interleave conversion
    // instead.
    const std::string bin = m_folder.Write("framed.bin", std::string(12, '\0'));
    m_folder.Write("framed.bdd", "[Data]\nEvent Header=4\n");
    const ProcessResult r = Cli({"sigmf-export", bin});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("every event has 4 header and 0 trailer bytes, which SigMF cannot state"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("interleave conversion"), std::string::npos) << r.err;
    // The refusal leaves neither file behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("framed.sigmf-meta")));
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("framed.sigmf-data")));
}

}  // namespace
}  // namespace korvane

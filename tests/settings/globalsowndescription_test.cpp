#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "globalsfixture.h"
#include "ini/inifile.h"
#include "settings/pathtext.h"
#include "support/sigmffiles.h"
#include "support/wavefile.h"

namespace korvane {
namespace {

using test::GlobalsTest;

void SetModified(const std::string& path, std::filesystem::file_time_type::duration age) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
}

class OwnDescriptionTest : public GlobalsTest {
protected:
    // The settings as the viewer keeps them: descriptions written, no user store.
    Globals& StartViewer() {
        StartupOptions options;
        options.UseUserStore = false;
        options.OpenAtStart = false;
        return Start(options);
    }
    std::string WriteSigmf(const std::string& name, const std::string& metadata) {
        std::string reason;
        const SigmfFormat format = *ParseSigmfDatatype("ci16_be", reason);
        return test::WritePair(
            Folder(), name, metadata,
            std::string(8, 'H') + test::EncodeValues(format, {1, -2, 3, -4, 5, -6, 7, -8}) + "T");
    }
    const std::string kMetadata =
        test::Metadata("ci16_be",
                       "\"core:sample_rate\": 48000, \"core:num_channels\": 2, "
                       "\"core:trailing_bytes\": 1, \"core:description\": \"field\\nday two\"",
                       R"({"core:sample_start": 0, "core:header_bytes": 8})",
                       R"({"core:sample_start": 1, "core:label": "tone", "core:comment": "on"})");
};

// A WAV file opened without a description reads as its header says, and nothing is
// written for it: not at open, not when the settings go.
TEST_F(OwnDescriptionTest, AWaveFileIsDescribedInMemoryAndNothingIsWritten) {
    const std::string wav = Folder().Write(
        "tone.wav",
        test::WaveBytes(1, 2, 48000, 16, std::string("\x01\x00\xFF\xFF\x02\x00\x03\x00", 8)) +
            std::string("LIST\x04\x00\x00\x00INFO", 12));
    {
        Globals& g = StartViewer();
        g.OpenSource(wav, 2);
        DataSet* data = g.GetDataSet();
        ASSERT_TRUE(data->GetEnabled());
        EXPECT_EQ(g.Source, 0) << "read as a disk file, whatever kind was current";
        EXPECT_EQ(data->GetChannels(), 2);
        EXPECT_EQ(data->GetSampleRate(), 48.0f);
        EXPECT_EQ(data->GetHeader(), 44);
        EXPECT_EQ(data->GetTrailer(), 12) << "the LIST chunk after the samples is no sample";
        EXPECT_EQ(data->SampleCount(), 2);
        // What the header says is no change of the person's: nothing needs saving.
        EXPECT_FALSE(g.DescriptionChanged());
        EXPECT_TRUE(g.SaveChangedDescription());
        data->SetChannel(1);
        EXPECT_EQ(data->GetElement(0).I().GetInt(), -1);
        data->SetChannel(0);
        Globals::Release();
    }
    EXPECT_FALSE(std::filesystem::exists(FilePath("tone.bdd")));

    // A description beside it is the person's, and stands.
    Folder().Write("tone.bdd", "[Data]\nNumber of Channels=1\nHeader Bytes=44\n");
    Globals& g = StartDetached();
    g.OpenSource(wav, 0);
    EXPECT_EQ(g.GetDataSet()->GetChannels(), 1);

    // Once the person changed something it is saved as any description is.
    std::filesystem::remove(FilePath("tone.bdd"));
    g.OpenSource(wav, 0);
    g.CurrentOffset = 1;
    EXPECT_TRUE(g.SaveChangedDescription());
    EXPECT_TRUE(std::filesystem::exists(FilePath("tone.bdd")));
}

TEST_F(OwnDescriptionTest, AFileThatDoesNotReadAsItsLayoutSaysIsRefusedAndLeftClosed) {
    struct Case {
        std::string file;
        std::string bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"bad.wav", "RIFF", "Couldn't"},
        {"deep.wav", test::WaveBytes(1, 1, 8000, 24, std::string(6, '\0')),
         "24-bit samples stored in 3 bytes"},
        {"wide.sigmf-data", "", "64-bit IEEE"},
    };
    Folder().Write("wide.sigmf-meta", test::Metadata("rf64_le"));
    Globals& g = StartViewer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Folder().Write(c.file, c.bytes);
        try {
            g.OpenSource(path, 0);
            ADD_FAILURE() << "opened";
        } catch (const CordaleException& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.reason), std::string::npos)
                << refused.what();
            EXPECT_EQ(refused.Path(), path);
        }
        DataSet* data = g.GetDataSet();
        EXPECT_FALSE(data->GetEnabled());
        // Nothing opens it with a layout it does not have.
        EXPECT_ANY_THROW(data->SetEnabled(true));
        EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(path, ".bdd")));
    }
    Globals::Release();
    for (const Case& c : cases) {
        EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(FilePath(c.file), ".bdd"))) << c.file;
    }
}

// Opened by either of its files, a SigMF pair gets a description beside it that holds
// exactly what its metadata says; the person's later changes to it stand until the
// metadata changes again.
TEST_F(OwnDescriptionTest, ASigmfPairIsDescribedOnceAndThePersonsDescriptionKept) {
    const std::string data = WriteSigmf("rec", kMetadata);
    SetModified(FilePath("rec.sigmf-meta"), std::chrono::hours(2));
    Globals& g = StartViewer();
    g.OpenSource(FilePath("rec.sigmf-meta"), 0);
    EXPECT_EQ(g.GetDataSet()->GetFileName(), data);
    EXPECT_EQ(g.BddFileName, FilePath("rec.bdd"));
    EXPECT_FALSE(g.DescriptionChanged());
    EXPECT_EQ(g.Comments, (std::vector<std::string>{"field", "day two"}));
    EXPECT_EQ(g.RecordingNotes, (std::vector<SigmfAnnotation>{{1, std::nullopt, "tone", "on"}}));
    EXPECT_EQ(g.GetDataSet()->SampleCount(), 2);
    g.GetDataSet()->SetChannel(1);
    EXPECT_EQ(g.GetDataSet()->GetElement(1).Q().GetInt(), -8);

    IniFile written(FilePath("rec.bdd"));
    written.SetSection("System");
    EXPECT_EQ(written.ReadInt("Source", -1), 0);
    written.SetSection("Data");
    const std::vector<std::pair<const char*, std::string>> keys = {{"Header Bytes", "8"},
                                                                   {"Trailer Bytes", "1"},
                                                                   {"Event Header", "0"},
                                                                   {"Event Trailer", "0"},
                                                                   {"Number of Channels", "2"},
                                                                   {"Number of Devices", "1"},
                                                                   {"Significant Bits", "16"},
                                                                   {"Data Polarity", "1"},
                                                                   {"Data Type", "0"},
                                                                   {"Big Endian", "1"},
                                                                   {"Complex", "1"},
                                                                   {"Sample Rate", "48"},
                                                                   {"File Name", data}};
    for (const auto& [key, value] : keys) {
        EXPECT_EQ(written.ReadString(key, "(missing)"), value) << key;
    }

    // The person's changes are newer than the metadata: they stand.
    {
        IniFile edit(FilePath("rec.bdd"));
        edit.SetSection("Data");
        edit.WriteInt("Number of Channels", 1);
        edit.WriteString("Dc Offset", "5");
    }
    g.OpenSource(data, 2);
    EXPECT_EQ(g.GetDataSet()->GetChannels(), 1);
    EXPECT_EQ(g.DcOffset, 5);
    EXPECT_EQ(g.RecordingNotes.size(), 1u) << "the annotations still come from the metadata";

    // The metadata changed since: its layout replaces the description's, the rest stays.
    SetModified(FilePath("rec.bdd"), std::chrono::hours(3));
    g.OpenSource(data, 0);
    EXPECT_EQ(g.GetDataSet()->GetChannels(), 2);
    EXPECT_EQ(g.DcOffset, 5);
    IniFile updated(FilePath("rec.bdd"));
    updated.SetSection("Data");
    EXPECT_EQ(updated.ReadInt("Number of Channels", 0), 2);
}

// The program's argument names a SigMF file: that recording opens, not a ".wav" or ".bin"
// of the same name that shares its description's name.
TEST_F(OwnDescriptionTest, ASigmfFileNamedAtStartOpensBesideOthersOfItsName) {
    const std::string data = WriteSigmf("rec", kMetadata);
    Folder().Write("rec.bin", std::string(64, '\0'));
    Folder().Write("rec.wav", test::WaveBytes(1, 1, 8000, 16, std::string(4, '\0')));
    for (const char* named : {"rec.sigmf-meta", "rec.sigmf-data"}) {
        SCOPED_TRACE(named);
        StartupOptions options;
        options.UseUserStore = false;
        options.WriteDescriptionAtExit = false;
        options.Arguments = {FilePath(named)};
        Globals& g = Start(options);
        EXPECT_EQ(g.StartupOpenError, "");
        EXPECT_EQ(g.GetDataSet()->GetFileName(), data);
        EXPECT_EQ(g.BddFileName, FilePath("rec.bdd"));
        EXPECT_EQ(g.GetDataSet()->GetChannels(), 2);
    }
}

// Where no description may be written (the CLI, the render, a folder of someone else's),
// the metadata describes the recording in memory only.
TEST_F(OwnDescriptionTest, ASigmfPairIsDescribedInMemoryWhereNothingMayBeWritten) {
    const std::string data = WriteSigmf("rec", kMetadata);
    Globals& g = StartDetached();
    g.OpenSource(data, 0);
    EXPECT_FALSE(g.DescriptionChanged());
    EXPECT_EQ(g.GetDataSet()->GetChannels(), 2);
    EXPECT_FALSE(std::filesystem::exists(FilePath("rec.bdd")));
}

TEST_F(OwnDescriptionTest, ASigmfPairInAFolderOfSomeoneElseIsDescribedInMemory) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder";
    }
    const std::string data = WriteSigmf("rec", kMetadata);
    const std::string folder = FilePath("shared");
    std::filesystem::create_directory(folder);
    const std::string shared =
        test::WritePair(Folder(), "shared/rec", kMetadata, test::TempFolder::Read(data));
    chmod(folder.c_str(), 0555);
    Globals& g = StartViewer();
    g.OpenSource(shared, 0);
    EXPECT_EQ(g.GetDataSet()->SampleCount(), 2);
    Globals::Release();
    EXPECT_FALSE(std::filesystem::exists(folder + "/rec.bdd"));
    chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace korvane

// When the settings write a description, and what a request to open another recording
// may do to the one open: viewing never rewrites a description, a read-only one is never
// replaced, and a file that cannot be opened leaves everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "datasource/dataset.h"
#include "datasource/packetwriter.h"
#include "globalsfixture.h"
#include "settings/pathtext.h"

namespace korvane {
namespace {

using test::GlobalsTest;
using test::TempFolder;

struct FileState {
    ino_t inode = 0;
    mode_t mode = 0;
    std::string text;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, static_cast<mode_t>(info.st_mode & 07777), TempFolder::Read(path)};
}

StartupOptions OpenAtStart(const std::string& path) {
    StartupOptions options;
    options.Arguments = {path};
    options.UseUserStore = false;
    return options;
}

// A recording of 1000 one-channel frames whose description names its data file as a
// person writes it, and asks for more frames than there are.
class DescriptionSaveTest : public GlobalsTest {
protected:
    DescriptionSaveTest() {
        Folder().Write("run.bin", std::string(2000, '\1'));
        m_description = Folder().Write(
            "run.bdd", "[System]\nSource=0\n[Data]\nFile Name=run.bin\nData Span=10000\n");
        chmod(m_description.c_str(), 0640);
    }
    std::string m_description;
};

TEST_F(DescriptionSaveTest, ViewingLeavesTheDescriptionAndAChangeIsWrittenAsItWasWritten) {
    const FileState before = StateOf(m_description);
    Globals& viewer = Start(OpenAtStart(FilePath("run.bin")));
    ASSERT_TRUE(viewer.GetDataSet()->GetEnabled());
    EXPECT_FALSE(viewer.DescriptionChanged());
    // The window fits the span to the data: no change of the person's.
    viewer.AdjustInStep([&] { viewer.DataSpan = 1000; });
    EXPECT_FALSE(viewer.DescriptionChanged());
    Globals::Release();
    EXPECT_EQ(StateOf(m_description), before);

    // A change of the person's is written with the view as shown; the data file keeps
    // the name written for it, and the file its mode.
    Globals& changed = Start(OpenAtStart(FilePath("run.bin")));
    changed.CurrentOffset = 250;
    changed.AdjustInStep([&] { changed.DataSpan = 1000; });
    EXPECT_TRUE(changed.DescriptionChanged());
    Globals::Release();
    const FileState after = StateOf(m_description);
    EXPECT_NE(after.text.find("Current Offset=250\n"), std::string::npos) << after.text;
    EXPECT_NE(after.text.find("Data Span=1000\n"), std::string::npos) << after.text;
    EXPECT_NE(after.text.find("File Name=run.bin\n"), std::string::npos) << after.text;
    EXPECT_EQ(after.mode, 0640u);

    // Once the name no longer names the data file, the full path goes in.
    Globals& moved = Start(OpenAtStart(FilePath("run.bin")));
    Folder().Write("elsewhere.bin", "");
    moved.GetDataSet()->SetFileName(FilePath("elsewhere.bin"));
    ASSERT_TRUE(moved.WriteDescriptionFile());
    EXPECT_NE(TempFolder::Read(m_description).find("File Name=" + FilePath("elsewhere.bin")),
              std::string::npos);
}

// Read-only means read-only, also for a user (root) whom the system would let write.
TEST_F(DescriptionSaveTest, AReadOnlyDescriptionIsNeverReplaced) {
    chmod(m_description.c_str(), 0444);
    const FileState before = StateOf(m_description);
    Globals& g = Start(OpenAtStart(FilePath("run.bin")));
    g.Units = "mA";
    EXPECT_FALSE(g.WriteDescriptionFile());
    EXPECT_EQ(g.DescriptionSaveError(), "cannot save " + m_description + ": read-only");
    testing::internal::CaptureStderr();
    Globals::Release();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvane: cannot save " + m_description + ": read-only\n");
    EXPECT_EQ(StateOf(m_description), before);
}

// Only what is asked for is created: a description for a recording that has none comes
// with a change, or from the dialog (createMissing).
TEST_F(GlobalsTest, ARecordingWithoutDescriptionGetsOneOnlyWhenAskedOrChanged) {
    Folder().Write("bare.bin", std::string(8, '\0'));
    Globals& g = Start(OpenAtStart(FilePath("bare.bin")));
    EXPECT_TRUE(g.SaveChangedDescription());
    EXPECT_FALSE(std::filesystem::exists(FilePath("bare.bdd")));
    EXPECT_TRUE(g.SaveChangedDescription(/*createMissing=*/true));
    EXPECT_TRUE(std::filesystem::exists(FilePath("bare.bdd")));
}

// The kind a description names is not news when the file is opened with it; a kind the
// person chose instead is theirs, and written.
TEST_F(GlobalsTest, AKindOtherThanTheDescriptionsIsAChange) {
    Folder().Write("p.bin", std::string(64, '\0'));
    Folder().Write("p.bdd", "[System]\nSource=2\n");
    EXPECT_EQ(Globals::DescriptionSourceKind(FilePath("p.bin")), 2);
    EXPECT_EQ(Globals::DescriptionSourceKind(FilePath("p")), 2);
    EXPECT_EQ(Globals::DescriptionSourceKind(FilePath("none.bin")), 0);
    Globals& g = StartDetached();
    g.OpenSource(FilePath("p.bin"), 2);
    EXPECT_FALSE(g.DescriptionChanged());
    g.OpenSource(FilePath("p.bin"), 0);
    EXPECT_TRUE(g.DescriptionChanged());
}

TEST_F(GlobalsTest, ReplaceSourceKeepsWhatIsShownWhenTheFileCannotBeOpened) {
    Folder().Write("good.bin", std::string(400, '\1'));
    Folder().Write("good.bdd", "[Data]\nNumber of Channels=2\n");
    Folder().Write("other.bin", std::string(100, '\2'));
    std::filesystem::create_directory(FilePath("folder"));
    ASSERT_EQ(mkfifo(FilePath("pipe").c_str(), 0600), 0);
    const std::string longName = FilePath(std::string(300, 'x'));
    Globals& g = StartDetached();
    g.OpenSource(FilePath("good.bin"), 0);
    g.CurrentOffset = 7;

    struct Case {
        std::string path;
        int kind;
        std::string reason;
    };
    const Case cases[] = {
        {FilePath("gone.bin"), 0, FilePath("gone.bin") + ": No such file or directory"},
        {FilePath("folder"), 0, FilePath("folder") + ": Is a directory"},
        {FilePath("pipe"), 0, FilePath("pipe") + ": Illegal seek"},
        {longName, 0, longName + ": File name too long"},
        {FilePath("other.bin"), 9, FilePath("other.bin") + ": source kind 9 cannot be read"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(g.ReplaceSource(c.path, c.kind, reason)) << c.path;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(g.BddFileName, FilePath("good.bdd"));
        ASSERT_NE(g.GetDataSet(), nullptr);
        EXPECT_TRUE(g.GetDataSet()->GetEnabled());
        EXPECT_EQ(g.GetDataSet()->GetChannels(), 2);
        EXPECT_EQ(g.CurrentOffset, 7);
    }
    // Nothing is created where a writable open would have created a file.
    g.GetDataSet()->SetReadOnly(false);
    std::string reason;
    EXPECT_FALSE(g.ReplaceSource(FilePath("new.bin"), 0, reason));
    EXPECT_FALSE(std::filesystem::exists(FilePath("new.bin")));

    EXPECT_TRUE(g.ReplaceSource(FilePath("other.bin"), 0, reason));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(g.BddFileName, FilePath("other.bdd"));
    EXPECT_EQ(g.GetDataSet()->SampleCount(), 50);
    EXPECT_TRUE(g.GetDataSet()->GetReadOnly());
}

// The kind comes from the file's own description, whatever is shown: a packet file of
// two devices that starts with an alert reads every sample of both.
TEST_F(GlobalsTest, ReplaceSourceReadsAPacketFileOfSeveralDevices) {
    const auto ramp = [](std::uint16_t start) {
        return test::PackValues16(
            {start, std::uint16_t(start + 1), std::uint16_t(start + 2), std::uint16_t(start + 3)});
    };
    test::PacketWriter file(2);
    file.Alert(0x8, 77, {0, 0, 0, 1});
    file.Packet(7, ramp(700));
    file.Packet(3, ramp(300));
    file.Packet(7, ramp(704));
    file.Packet(3, ramp(304));
    const std::string data = Folder().Write("pk.bin", file.Bytes());
    Folder().Write("pk.bdd",
                   "[System]\nSource=2\n[Data]\nNumber of Channels=2\n"
                   "Number of Devices=2\n");
    Folder().Write("disk.bin", std::string(16, '\0'));
    Globals& g = StartDetached();
    g.OpenSource(FilePath("disk.bin"), 0);

    std::string reason;
    ASSERT_TRUE(g.ReplaceSource(data, Globals::DescriptionSourceKind(data), reason)) << reason;
    EXPECT_EQ(g.Source, 2);
    EXPECT_FALSE(g.DescriptionChanged());
    DataSet& set = *g.GetDataSet();
    for (int channel = 0; channel < 2; ++channel) {
        set.SetChannel(channel);
        set.Seek(0);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(set.GetSample().I().GetInt(), (channel == 0 ? 300 : 700) + i)
                << "channel " << channel << " sample " << i;
        }
    }
}

TEST(Caption, ALongPathIsCutInTheMiddleWithoutSplittingACharacter) {
    EXPECT_EQ(Globals::CaptionFor("/data/run1.bdd"), "Korvane - /data/run1.bdd");
    const std::string longPath = "/data/" + std::string(70000, 'a') + "/run1.bdd";
    const std::string caption = Globals::CaptionFor(longPath);
    EXPECT_EQ(caption.rfind("Korvane - /data/", 0), 0u);
    EXPECT_EQ(caption.substr(caption.size() - 9), "/run1.bdd");
    EXPECT_NE(caption.find("\u2026"), std::string::npos);
    EXPECT_EQ(caption.size(), std::string("Korvane - ").size() + 119 + 3);

    // Two-byte characters are kept whole on both sides of the ellipsis.
    std::string accents;
    for (int i = 0; i < 10; ++i) {
        accents += "\u00e9";
    }
    EXPECT_EQ(ElideMiddle(accents, 4), "\u00e9\u2026\u00e9\u00e9");
    EXPECT_EQ(ElideMiddle(accents, 10), accents);
    EXPECT_EQ(ElideMiddle("abc", 0), "");
}

}  // namespace
}  // namespace korvane

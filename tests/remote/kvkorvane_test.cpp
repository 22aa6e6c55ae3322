/*
 * Tests the object that keeps a recording's description file (.bdd) in step with its properties
 * and drives an external viewer through a named mail slot. Each test gets a temporary folder, a
 * configuration home inside it and a private runtime folder for slots, so no user store exists
 * unless a test writes one. Checks read values back through a fresh IniFile, so they see what is
 * on disk. The plot tests use a shell script as the viewer and a TKvMailSlot server as its slot,
 * pumping messages with a test waker until the expected ones arrive.
 */
#include "remote/kvkorvane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ini/inifile.h"
#include "remote/kvmailslot.h"
#include "remotetestsupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads the whole file as one string, for comparing with what the viewer script records.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value as stored on disk, read by a fresh engine.
std::string Stored(const fs::path& file, const char* section, const char* key) {
    // A new IniFile on each call, so the value comes from disk rather than from any object the
    // test holds.
    IniFile ini(file.string(), false, IniProtocol::kDefaultMaxLineLength, false);
    ini.SetSection(section);
    return ini.ReadString(key, "<missing>");
}

class KorvaneTest : public ::testing::Test {
protected:
    // Every test has its own user store (none, unless it writes one) and slot folder.
    test::TempFolder m_folder;
    // Points the configuration home into the test's folder, so UserStorePath resolves there and
    // starts out empty.
    test::ScopedEnv m_config{"KORVANE_CONFIG_HOME", (m_folder.Path() / "config").string()};
    test::PrivateRuntimeFolder m_runtime;
};

TEST_F(KorvaneTest, NewDescriptionIsWrittenFromTheProperties) {
    TKvKorvane korvane;
    korvane.SetSampleRate(0.1f);
    korvane.FftOptions().SetPoints(KvPoints::p4096);
    korvane.SystemOptions().SetServerSlotName("Bench");
    korvane.SetComments({"first", "second"});
    korvane.SetBddFile((m_folder.Path() / "Data" / ".." / "Run7.bin").string());
    EXPECT_EQ(korvane.BddFile(), "") << "a missing folder cannot hold the file";

    korvane.SetBddFile((m_folder.Path() / "Run7.bin").string());
    // The description takes the data file's name with the extension changed to .bdd and is created
    // on disk at once.
    const fs::path bdd = m_folder.Path() / "Run7.bdd";
    ASSERT_EQ(korvane.BddFile(), bdd.string()) << "the case of the path is kept";
    ASSERT_TRUE(fs::exists(bdd));
    // Enums appear as numbers, e.g. p4096 as FFT Points 5; <missing> marks a key not written until
    // it is set.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"Data", "File Name", ""},  // checked below
        {"Data", "Number of Channels", "1"},
        {"Data", "Units", "mV"},
        {"Data", "Read Only", "1"},
        {"Data", "Data Format", "%11.3f"},
        {"Data", "Criteria Threshold", "75"},
        {"Graph", "FFT Points", "5"},
        {"Graph", "FFT Window", "2"},
        {"Graph", "FFT Y Axis Scale", "1"},
        {"Graph", "Lower Limit", "-32767"},
        {"System", "Server Slot Name", "Bench"},
        {"System", "Update Rate", "3"},
        {"System", "Active Page", "<missing>"},
        {"Scsi", "Scsi File ID", "0"},
        {"Comments", "CommentLines", "2"},
        {"Comments", "CommentLine1", "second"},
        {"Graph", "Graph Enable", "<missing>"},
    };
    // 0.1 as the 32-bit value it is, widened: the stored text carries the widening error.
    EXPECT_EQ(Stored(bdd, "Data", "Sample Rate").rfind("0.100000001490116", 0), 0u);
    EXPECT_EQ(korvane.SampleRate(), 0.1f);
    for (const auto& e : expected) {
        // File Name depends on the temporary folder, so it is compared on its own.
        if (std::string(e.key) == "File Name") {
            EXPECT_EQ(Stored(bdd, e.section, e.key), (m_folder.Path() / "Run7.bin").string());
        } else {
            EXPECT_EQ(Stored(bdd, e.section, e.key), e.value) << e.key;
        }
    }

    // Setters write at once; the data file's extension follows DataFileExtension.
    korvane.SetChannels(4);
    korvane.SystemOptions().SetActivePage(KvActivePage::pFrequency);
    EXPECT_EQ(Stored(bdd, "Data", "Number of Channels"), "4");
    EXPECT_EQ(Stored(bdd, "System", "Active Page"), "1");
    korvane.SetDataFileExtension(".dat");
    // With no extension given, the description becomes Run8.bdd and its File Name takes the .dat
    // extension just set.
    korvane.SetBddFile((m_folder.Path() / "Run8").string());
    EXPECT_EQ(Stored(m_folder.Path() / "Run8.bdd", "Data", "File Name"),
              (m_folder.Path() / "Run8.dat").string());
}

TEST_F(KorvaneTest, ExistingDescriptionReplacesTheProperties) {
    const fs::path bdd = m_folder.Path() / "run7.bdd";
    // Written by hand with a lower-case section, padded key and value, an exponent, a hex number
    // and values that cannot be used, to show how loading handles each.
    std::ofstream(bdd) << "[data]\n"
                          "Number of Channels=4\n"
                          " Units = V \n"
                          "Sample Rate=4.8e4\n"
                          "Significant Bits=0x0C\n"
                          "Data Type=3\n"
                          "Size=lots\n"
                          "[Graph]\n"
                          "FFT Window=9\n"
                          "[Comments]\n"
                          "CommentLines=1\n"
                          "CommentLine0=kept\n"
                          "SeeAlso=../docs/run1.txt\n";
    TKvKorvane korvane;
    korvane.SetBddFile(bdd.string());
    // Section names match regardless of case and values are trimmed: [data] feeds Channels, and "
    // V " becomes V.
    EXPECT_EQ(korvane.Channels(), 4);
    EXPECT_EQ(korvane.Units(), "V");
    // 4.8e4 is read as 48000 and 0x0C as 12.
    EXPECT_EQ(korvane.SampleRate(), 48000.0f);
    EXPECT_EQ(korvane.SignificantBits(), 12);
    EXPECT_EQ(korvane.DataType(), KvDataType::tALaw);
    EXPECT_EQ(korvane.Samples(), 1000) << "not a number: the property keeps its value";
    EXPECT_EQ(korvane.FftOptions().Window(), KvWindow::wBlackmann) << "no such window";
    // CommentLines=1 with CommentLine0 yields one comment, so lines count from 0.
    EXPECT_EQ(korvane.Comments(), std::vector<std::string>{"kept"});
    EXPECT_EQ(korvane.SeeAlso(), "../docs/run1.txt");
    EXPECT_EQ(korvane.Leap(), 100) << "missing keys keep the defaults";

    // A value the viewer writes meanwhile is what the getter returns.
    std::this_thread::sleep_for(10ms);
    {
        // A separate writer changes the file after loading; the getter still returns the new
        // value, so it reads from disk rather than from what was loaded.
        IniFile viewer(bdd.string());
        viewer.SetSection("Data");
        viewer.WriteString("Current Offset", "4096");
    }
    EXPECT_EQ(korvane.CurrentOffset(), 4096);
}

TEST_F(KorvaneTest, EnableMasksSpanBothHalves) {
    const fs::path bdd = m_folder.Path() / "masks.bdd";
    TKvKorvane korvane;
    korvane.SetBddFile(bdd.string());
    // Channels 0 to 31 live in Graph Enable and 32 to 63 in Graph Enable_: channel 40 sets bit 8
    // of the second, 1 << 8 = 256, and the first is written as 0.
    korvane.SetGraphEnabled(40, true);
    EXPECT_EQ(Stored(bdd, "Graph", "Graph Enable"), "0");
    EXPECT_EQ(Stored(bdd, "Graph", "Graph Enable_"), "256");
    korvane.SetGraphEnabled(31, true);
    korvane.SetChannelEnabled(63, true);
    // Bit 31 is stored as a signed 32-bit number, so 1 << 31 reads -2147483648; Channel Enable
    // splits the same way for channel 63.
    EXPECT_EQ(Stored(bdd, "Graph", "Graph Enable"), "-2147483648");
    EXPECT_EQ(Stored(bdd, "Data", "Channel Enable_"), "-2147483648");
    // Channels outside 0 to 63 are ignored when set and report false.
    for (int channel : {-1, 64, 1000}) {
        korvane.SetGraphEnabled(channel, true);
        EXPECT_FALSE(korvane.GraphEnabled(channel));
    }
    EXPECT_TRUE(korvane.GraphEnabled(40));
    EXPECT_FALSE(korvane.GraphEnabled(41));

    // A second object loading the file sees the bits set by the first, in both halves.
    TKvKorvane reader;
    reader.SetBddFile(bdd.string());
    EXPECT_TRUE(reader.GraphEnabled(40));
    EXPECT_TRUE(reader.GraphEnabled(31));
    EXPECT_TRUE(reader.ChannelEnabled(63));
    EXPECT_FALSE(reader.ChannelEnabled(0));
}

TEST_F(KorvaneTest, CommentsRewriteTheirSection) {
    const fs::path bdd = m_folder.Path() / "comments.bdd";
    std::ofstream(bdd) << "[Comments]\nCommentLines=3\nCommentLine0=a\nCommentLine1=b\n"
                          "CommentLine2=c\nBinary To Text Format=% 11.6f \n";
    TKvKorvane korvane;
    korvane.SetBddFile(bdd.string());
    // The whole section is rewritten: only CommentLines and the new lines remain, so the old third
    // line and the extra key are gone.
    korvane.SetComments({"one", "two"});
    IniFile ini(bdd.string(), false, IniProtocol::kDefaultMaxLineLength, false);
    ini.SetSection("Comments");
    EXPECT_EQ(ini.Table().at("Comments").size(), 3u);
    EXPECT_EQ(ini.ReadString("CommentLines", ""), "2");
    EXPECT_EQ(ini.ReadString("CommentLine1", ""), "two");
    EXPECT_FALSE(ini.KeyExists("CommentLine2"));
    EXPECT_FALSE(ini.KeyExists("Binary To Text Format"));
    EXPECT_EQ(korvane.Comments(), (std::vector<std::string>{"one", "two"}));
    korvane.SetSeeAlso("run1.txt");
    EXPECT_EQ(Stored(bdd, "Comments", "SeeAlso"), "run1.txt");
    // SeeAlso shares the section, so SetComments drops it from disk while the object keeps it;
    // Save writes it back.
    korvane.SetComments({"three"});
    EXPECT_EQ(Stored(bdd, "Comments", "SeeAlso"), "<missing>");
    korvane.Save();
    EXPECT_EQ(Stored(bdd, "Comments", "SeeAlso"), "run1.txt") << "back with the next Save";
    EXPECT_EQ(Stored(bdd, "Comments", "CommentLine0"), "three");
}

TEST_F(KorvaneTest, ViewerLocationComesFromItsUserStore) {
    {
        // With no user store there is neither slot name nor viewer path, so Plot has nothing to
        // reach or start.
        TKvKorvane none;
        EXPECT_EQ(none.SystemOptions().ServerSlotName(), "");
        EXPECT_EQ(none.SystemOptions().KorvanePath(), "");
        EXPECT_FALSE(none.Plot()) << "no viewer listening and none to start";
    }
    fs::create_directories(m_folder.Path() / "config" / "Zentarel");
    // The store holds no slot name, yet one appears as Korvane; its Application key becomes the
    // viewer path.
    std::ofstream(TKvKorvane::UserStorePath())
        << "Application=/opt/korvane/bin/korvane\n[Positions]\nFormTop=0\n";
    EXPECT_EQ(TKvKorvane::UserStorePath(),
              (m_folder.Path() / "config" / "Zentarel" / "Korvane.conf").string());
    TKvKorvane korvane;
    EXPECT_EQ(korvane.SystemOptions().ServerSlotName(), "Korvane");
    EXPECT_EQ(korvane.SystemOptions().KorvanePath(), "/opt/korvane/bin/korvane");
}

// Without a description (none set, or it could not be created) there is nothing to plot:
// neither the viewer serving the slot nor a new one is asked to show "nothing".
TEST_F(KorvaneTest, PlotWithoutADescriptionIsNoSuccess) {
    const fs::path viewer = m_folder.Path() / "viewer.sh";
    const fs::path record = m_folder.Path() / "started.txt";
    // The script only touches the record file, so its existence shows whether the viewer was
    // started.
    std::ofstream(viewer) << "#!/bin/sh\ntouch '" << record.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);

    TKvMailSlot server("KvEmpty");
    test::TestWaker waker;
    server.SetWaker(waker.Waker());
    std::vector<std::string> received;
    server.OnMessage = [&](TKvMailSlot&, std::string_view message, const std::string&,
                           const std::string&, std::size_t) { received.emplace_back(message); };
    ASSERT_TRUE(server.OpenServer());

    TKvKorvane korvane;
    korvane.SystemOptions().SetServerSlotName("KvEmpty");
    korvane.SystemOptions().SetKorvanePath(viewer.string());
    ASSERT_EQ(korvane.BddFile(), "");
    // A listening slot is not enough without a description, while Refresh still reaches the slot
    // with REFRESH.
    EXPECT_FALSE(korvane.Plot());
    ASSERT_TRUE(korvane.Refresh());
    ASSERT_TRUE(waker.DeliverUntil([&] { return server.DeliverPending(); },
                                   [&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"REFRESH"});

    // With the slot closed, Plot could only start the viewer; the 200 ms wait gives a started
    // script time to leave its record.
    server.CloseServer();
    EXPECT_FALSE(korvane.Plot());
    EXPECT_FALSE(korvane.Launched());
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(record)) << "no viewer is started without a file to show";
}

// A stand-in viewer: a script that records its folder and arguments.
TEST_F(KorvaneTest, PlotStartsTheViewerThenUsesItsSlot) {
    const fs::path viewer = m_folder.Path() / "viewer.sh";
    const fs::path record = m_folder.Path() / "started.txt";
    // The script writes its working folder, then its argument count and first argument, to a
    // temporary file and renames it, so the record appears only when complete.
    std::ofstream(viewer) << "#!/bin/sh\npwd > '" << record.string() << ".tmp'\necho \"$#:$1\" >> '"
                          << record.string() << ".tmp'\nmv '" << record.string() << ".tmp' '"
                          << record.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    fs::create_directories(m_folder.Path() / "runs");

    TKvMailSlot server("KvPlot");
    test::TestWaker waker;
    server.SetWaker(waker.Waker());
    std::vector<std::string> received;
    server.OnMessage = [&](TKvMailSlot&, std::string_view message, const std::string&,
                           const std::string&, std::size_t) { received.emplace_back(message); };

    {
        TKvKorvane korvane;
        korvane.SystemOptions().SetServerSlotName("KvPlot");
        korvane.SystemOptions().SetKorvanePath(viewer.string());
        // The space in the name checks that the path reaches the viewer as a single argument.
        korvane.SetBddFile((m_folder.Path() / "runs" / "Run 7.bin").string());
        const std::string bdd = korvane.BddFile();
        EXPECT_FALSE(korvane.Refresh()) << "no viewer serves the slot";

        ASSERT_TRUE(korvane.Plot());
        EXPECT_TRUE(korvane.Launched());
        // Waits up to 500 * 10 ms = 5 s for the script's record.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        // The viewer runs in the data file's folder and gets one argument, the description path.
        EXPECT_EQ(ReadFile(record), (m_folder.Path() / "runs").string() + "\n1:" + bdd + "\n");

        // The started viewer serves the slot: the second plot goes through it.
        ASSERT_TRUE(server.OpenServer());
        fs::remove(record);
        // With the slot served, Plot sends PLOT with the path instead of starting the script
        // again, as the absent record shows.
        ASSERT_TRUE(korvane.Plot());
        ASSERT_TRUE(korvane.Refresh());
        ASSERT_TRUE(waker.DeliverUntil([&] { return server.DeliverPending(); },
                                       [&] { return received.size() == 2; }));
        EXPECT_EQ(received[0], "PLOT " + bdd);
        EXPECT_EQ(received[1], "REFRESH");
        EXPECT_FALSE(fs::exists(record));

        // A missing program with no slot served leaves both Plot and Launched false.
        korvane.SystemOptions().SetKorvanePath((m_folder.Path() / "missing").string());
        server.CloseServer();
        EXPECT_FALSE(korvane.Plot()) << "a program that cannot start is no success";
        EXPECT_FALSE(korvane.Launched());
        // Reopened so the slot receives what the object sends when it is destroyed.
        ASSERT_TRUE(server.OpenServer());
    }
    // Going away tells the viewer it controlled to close.
    ASSERT_TRUE(waker.DeliverUntil([&] { return server.DeliverPending(); },
                                   [&] { return received.size() == 3; }));
    EXPECT_EQ(received[2], "QUIT");
}

}  // namespace
}  // namespace korvane

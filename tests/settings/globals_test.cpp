#include <gtest/gtest.h>
#include <sys/stat.h>

#include "datasource/dataset.h"
#include "globalsfixture.h"
#include "ini/inifile.h"

namespace korvane {
namespace {

using test::GlobalsTest;
using test::TempFolder;

std::string StoreValue(const std::string& storePath, const std::string& section,
                       const std::string& name) {
    IniFile store(storePath, false, IniFile::kDefaultMaxLineLength, false);
    store.SetSection(section);
    return store.KeyExists(name) ? store.ReadString(name, "") : "<missing>";
}

TEST_F(GlobalsTest, FirstStartCreatesTheWholeStoreLayout) {
    const std::string store = m_store.UserStorePath();
    Globals& g = Start();
    EXPECT_EQ(g.BddFileName, "./Korvane.bdd");
    EXPECT_EQ(StoreValue(store, "Positions", "FormTop"), "0");
    EXPECT_EQ(StoreValue(store, "Positions", "FormLeft"), "0");
    EXPECT_EQ(StoreValue(store, "Positions", "FormHeight"), "462");
    EXPECT_EQ(StoreValue(store, "Positions", "FormWidth"), "520");
    EXPECT_EQ(StoreValue(store, "Ini File", "Ini Filename"), "./Korvane.bdd");
    EXPECT_EQ(StoreValue(store, "Preferences", "GridOddColor"),
              std::to_string(static_cast<std::int32_t>(kInfoBackgroundColor)));
    EXPECT_EQ(StoreValue(store, "Preferences", "LineColor1"), std::to_string(0xFF0000));
    EXPECT_EQ(StoreValue(store, "Preferences", "LineColor31"), "0");
    EXPECT_EQ(StoreValue(store, "Preferences", "NumHistory"), "0");
    // The remembered data file does not exist: the data set is there, closed.
    ASSERT_NE(g.GetDataSet(), nullptr);
    EXPECT_FALSE(g.GetDataSet()->GetEnabled());

    g.FormLeft = 33;
    Globals::Release();
    EXPECT_EQ(StoreValue(store, "Positions", "Formleft"), "33");
    EXPECT_NE(StoreValue(store, "", "Application"), "<missing>");
    // Nothing of a description was changed: none is made up.
    EXPECT_FALSE(std::filesystem::exists(FilePath("Korvane.bdd")));
    EXPECT_EQ(Start().FormLeft, 33);
}

TEST_F(GlobalsTest, CommandLinePathKeepsItsCaseAndOpensTheDataBesideIt) {
    std::filesystem::create_directory(FilePath("Data"));
    Folder().Write("Data/Run1.bin", std::string(8, '\1'));
    Folder().Write("Data/Run1.bdd", "[Data]\nNumber of Channels=2\n");
    StartupOptions options;
    options.Arguments = {"  \"" + FilePath("Data/Run1.BIN") + "\" ", "ignored"};
    options.UseUserStore = false;
    testing::internal::CaptureStderr();
    Globals& g = Start(options);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.BddFileName, FilePath("Data/Run1.bdd"));
    ASSERT_NE(g.GetDataSet(), nullptr);
    EXPECT_EQ(g.GetDataSet()->GetFileName(), FilePath("Data/Run1.bin"));
    EXPECT_TRUE(g.GetDataSet()->GetEnabled());
    EXPECT_EQ(g.GetDataSet()->GetChannels(), 2);
    EXPECT_EQ(g.GraphEnable, ~std::uint64_t{0});

    // A bare name is taken from the current folder.
    options.Arguments = {"run2.dat"};
    options.OpenAtStart = false;
    EXPECT_EQ(Start(options).BddFileName, FilePath("run2.bdd"));
}

// The data source dialog's Exit: the next start forgets the description file, the history
// and the panel flags, and keeps the colours and the window placement.
TEST_F(GlobalsTest, ClearUserStoreForgetsFilesButKeepsLooks) {
    Globals& first = Start();
    first.FormTop = 50;
    first.FormWidth = 900;
    first.GraphBackColor = 0x123456;
    first.Details = false;
    first.Properties = true;
    Folder().Write("x.bin", "");
    first.BddFileName = FilePath("x.bdd");
    first.History = {FilePath("x.bin"), FilePath("y.bin")};
    first.NumHistory = 2;
    Globals::Release();

    Globals& second = Start();
    EXPECT_EQ(second.BddFileName, FilePath("x.bdd"));
    EXPECT_EQ(second.History, (std::vector<std::string>{FilePath("x.bin"), FilePath("y.bin")}));
    EXPECT_FALSE(second.Details);
    second.ClearUserStore();
    second.FormTop = 999;  // not saved any more in this run
    Globals::Release();

    Globals& third = Start();
    EXPECT_EQ(third.BddFileName, "./Korvane.bdd");
    EXPECT_EQ(third.NumHistory, 0);
    // Only the file opened at this start is in the list.
    EXPECT_EQ(third.History, std::vector<std::string>{"./Korvane.bin"});
    EXPECT_TRUE(third.Details);
    EXPECT_FALSE(third.Properties);
    EXPECT_EQ(third.FormTop, 50);
    EXPECT_EQ(third.FormWidth, 900);
    EXPECT_EQ(third.GraphBackColor, 0x123456u);
}

TEST_F(GlobalsTest, OnlyNumHistoryEntriesAreStored) {
    Globals& g = Start();
    g.History = {FilePath("a.bin")};
    g.NumHistory = 1;
    g.AddToHistory(FilePath("b.bin"));
    Globals::Release();
    const std::string store = m_store.UserStorePath();
    EXPECT_EQ(StoreValue(store, "Preferences", "NumHistory"), "1");
    EXPECT_EQ(StoreValue(store, "Preferences", "History0"), FilePath("b.bin"));
    EXPECT_EQ(StoreValue(store, "Preferences", "History1"), "<missing>");
}

TEST_F(GlobalsTest, ShiftAtStartOffersToForgetPlacementAndDescription) {
    Globals& g = Start();
    g.FormTop = 40;
    g.BddFileName = FilePath("kept.bdd");
    g.SeamColor = 0x010203;
    Globals::Release();

    m_ui.shiftHeld = true;
    m_ui.answer = MessageResult::Cancel;
    EXPECT_EQ(Start().FormTop, 40);
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].text, "Reset Korvane registry settings?");
    EXPECT_EQ(m_ui.messages[0].buttons, MessageButtons::OkCancel);

    m_ui.answer = MessageResult::Ok;
    Globals& reset = Start();
    EXPECT_EQ(reset.FormTop, 0);
    EXPECT_EQ(reset.FormHeight, 462);
    EXPECT_EQ(reset.BddFileName, "./Korvane.bdd");
    EXPECT_EQ(reset.SeamColor, 0x010203u);
}

TEST_F(GlobalsTest, StartsWhenTheStoreCannotBeWritten) {
    std::filesystem::create_directories(
        std::filesystem::path(m_store.UserStorePath()).parent_path().parent_path());
    Folder().Write("user/Zentarel", "in the way");
    testing::internal::CaptureStderr();
    Globals& g = Start();
    EXPECT_EQ(g.FormWidth, 520);
    g.BddFileName = FilePath("still.bdd");
    g.Units = "V";
    Globals::Release();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("cannot save the settings file"), std::string::npos) << errors;
    // Nothing else is lost: the description is written as usual.
    EXPECT_TRUE(std::filesystem::exists(FilePath("still.bdd")));
}

// The session's description changes are lost when it cannot be written at shutdown; the
// person is told so, and the user store is still saved.
TEST_F(GlobalsTest, ShutdownTellsWhenTheDescriptionCannotBeWritten) {
    Globals& g = Start();
    g.BddFileName = FilePath("gone/run.bdd");
    g.Units = "V";
    g.FormTop = 33;
    testing::internal::CaptureStderr();
    Globals::Release();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot save " + FilePath("gone/run.bdd")), std::string::npos) << errors;
    EXPECT_EQ(Start().FormTop, 33);
}

// As the CLI runs it: no store is touched and the description is never rewritten.
TEST_F(GlobalsTest, DetachedSettingsLeaveEveryFileAlone) {
    Folder().Write("run.bin", std::string(4, '\0'));
    const std::string description = Folder().Write("run.bdd", "[Data]\nUnits = V\n; mine\n");
    struct stat before {};
    ASSERT_EQ(stat(description.c_str(), &before), 0);
    Globals& g = StartDetached();
    g.OpenSource(FilePath("run.bin"), 0);
    EXPECT_EQ(g.Units, "V");
    g.FormTop = 5;
    Globals::Release();
    struct stat after {};
    ASSERT_EQ(stat(description.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(TempFolder::Read(description), "[Data]\nUnits = V\n; mine\n");
    EXPECT_FALSE(std::filesystem::exists(m_store.UserStorePath()));
}

// A colour edited by hand into something that is no number gives its default and is
// named to the person; the colours around it are read as stored.
TEST_F(GlobalsTest, ColourThatIsNoNumberGivesItsDefaultAndAWarning) {
    std::filesystem::create_directories(
        std::filesystem::path(m_store.UserStorePath()).parent_path());
    Folder().Write("user/Zentarel/Korvane.conf",
                   "[Preferences]\nGraphBackColor=light blue\nGraphTextColor=0x0000FF\n"
                   "LineColor5=16711680\n");
    Globals& settings = Start();
    EXPECT_EQ(settings.GraphBackColor, 0xFFFFFFu);
    EXPECT_EQ(settings.GraphTextColor, 0x0000FFu);
    EXPECT_EQ(settings.LineColor[5], 0xFF0000u);
    ASSERT_EQ(settings.StoreWarnings.size(), 1u);
    EXPECT_NE(settings.StoreWarnings.front().find("GraphBackColor"), std::string::npos);
    EXPECT_NE(settings.StoreWarnings.front().find("light blue"), std::string::npos);
}

}  // namespace
}  // namespace korvane

/*
 * Tests the settings stores. RegistryStorePath chooses the configuration file; UserRegistryIo and
 * SystemRegistryIo read and write a tree of keys in it; SystemRegistryRead reads without defaults
 * and throws instead. Each store test builds a StoreEnvironment first, which points both stores
 * into a temporary folder, and then checks the saved text directly. Stores are opened in inner
 * blocks so they save on destruction before the file is inspected or reopened.
 */
#include "settings/registryio.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storeenvironment.h"

namespace korvane {
namespace {

using test::StoreEnvironment;
using test::TempFolder;

// Precedence is KORVANE_CONFIG_HOME, then an absolute XDG_CONFIG_HOME, then HOME/.config; an empty
// or relative value is skipped. The machine store falls back to /etc/xdg when XDG_CONFIG_DIRS is
// empty. The file is always company folder plus product.conf.
TEST(RegistryStorePath, FollowsTheConfigurationFolders) {
    {
        test::ScopedEnvironment home("KORVANE_CONFIG_HOME", "/k");
        EXPECT_EQ(RegistryStorePath(RegistryRoot::CurrentUser, "Zentarel", "Korvane"),
                  "/k/Zentarel/Korvane.conf");
    }
    {
        test::ScopedEnvironment home("KORVANE_CONFIG_HOME", "");
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", "/x");
        EXPECT_EQ(RegistryStorePath(RegistryRoot::CurrentUser, "Zentarel", "Korvane"),
                  "/x/Zentarel/Korvane.conf");
        // This inner ScopedEnvironment overrides the earlier one until the block ends, and the
        // relative value is ignored.
        test::ScopedEnvironment relative("XDG_CONFIG_HOME", "relative");
        test::ScopedEnvironment user("HOME", "/home/u");
        EXPECT_EQ(RegistryStorePath(RegistryRoot::CurrentUser, "Zentarel", "Korvane"),
                  "/home/u/.config/Zentarel/Korvane.conf");
    }
    test::ScopedEnvironment dirs("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(RegistryStorePath(RegistryRoot::LocalMachine, "Zentarel", "Korvane"),
              "/etc/xdg/Zentarel/Korvane.conf");
}

// Reading a missing value gives its default and stores it, so the first run leaves the
// whole layout behind; names match without regard to case.
TEST(UserRegistryIo, ReadingCreatesMissingValuesAndMatchesNamesWithoutCase) {
    StoreEnvironment environment;
    {
        UserRegistryIo store("Korvane");
        store.IntoSubkey("Positions");
        EXPECT_EQ(store.Read("FormLeft", 7), 7);
        EXPECT_EQ(store.Read("Scale", 0.25), 0.25);
        EXPECT_TRUE(store.Read("Flag", true));
        EXPECT_EQ(store.Read("Name", "./Korvane.bdd"), "./Korvane.bdd");
        // Writing under another case of the name updates the same value and takes the new
        // spelling, as Formleft in the saved text shows.
        store.Write("Formleft", 12);
        EXPECT_EQ(store.Read("FORMLEFT", 0), 12);
    }
    // Values read with defaults were stored too. They are saved in name order under the subkey as
    // an INI section, with true written as 1.
    EXPECT_EQ(TempFolder::Read(environment.UserStorePath()),
              "[Positions]\nFlag=1\nFormleft=12\nName=./Korvane.bdd\nScale=0.25\n");
    UserRegistryIo store("Korvane");
    store.IntoSubkey("positions");
    EXPECT_EQ(store.Read("FormLeft", 0), 12);
    EXPECT_TRUE(store.Flush());
}

TEST(UserRegistryIo, KeepsATreeOfKeys) {
    StoreEnvironment environment;
    {
        UserRegistryIo store("Korvane");
        // The third argument decides whether the text is stored: 0 and 1 are saved, while 2 leaves
        // no trace in the file.
        store.Write("Application", "/usr/bin/korvane", 0);
        store.Write("Ignored", "x", 2);
        store.IntoSubkey("Ini File");
        store.IntoSubkey("Recent");
        store.Write("Count", 2);
        // CurrentKey joins the path with backslashes, the same form used for the section headers.
        EXPECT_EQ(store.CurrentKey(), "Ini File\\Recent");
        store.OutofSubkey();
        store.Write("Ini Filename", "/data/run1.bdd", 1);
        // ResetToBase returns to the root, so Positions becomes a top-level key rather than one
        // under Ini File.
        store.ResetToBase();
        store.IntoSubkey("Positions");
        store.IntoSubkey("Empty");
    }
    // Root values come first with no header, and a subkey's section precedes its parent's. An
    // empty key is still saved as a bare header.
    EXPECT_EQ(TempFolder::Read(environment.UserStorePath()),
              "Application=/usr/bin/korvane\n"
              "[Ini File\\Recent]\nCount=2\n"
              "[Ini File]\nIni Filename=/data/run1.bdd\n"
              "[Positions\\Empty]\n[Positions]\n");

    UserRegistryIo store("Korvane");
    std::vector<std::string> names;
    // Subkeys lists direct children only and Tags lists the values of the current key. Both fill
    // the vector passed in.
    store.Subkeys(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Ini File", "Positions"}));
    store.Tags(names);
    EXPECT_EQ(names, std::vector<std::string>{"Application"});
    EXPECT_TRUE(store.SubkeyExists("ini file"));
    // Names are matched whole, never as prefixes.
    EXPECT_FALSE(store.SubkeyExists("Ini"));

    // Deleting a tree removes the key and everything below it, found by a case-insensitive name.
    store.DeleteKeyTree("INI FILE");
    EXPECT_FALSE(store.SubkeyExists("Ini File"));
    EXPECT_TRUE(store.SubkeyExists("Positions"));
    store.DeleteTag("application");
    EXPECT_FALSE(store.TagExists("Application"));
    store.IntoSubkey("Positions");
    store.Subkeys(names);
    EXPECT_EQ(names, std::vector<std::string>{"Empty"});
}

TEST(SystemRegistryRead, RaisesForAMissingValue) {
    StoreEnvironment environment;
    {
        SystemRegistryIo store("Korvane");
        store.IntoSubkey("Preferences");
        store.Write("Splash Enable", false);
        store.Write("Width", 640);
        store.Write("Ratio", 1.5);
        store.Write("Title", "Scope", 0);
    }
    SystemRegistryRead store("Korvane");
    store.IntoSubkey("Preferences");
    EXPECT_FALSE(store.ReadBool("splash enable"));
    EXPECT_EQ(store.ReadInt("Width"), 640);
    EXPECT_EQ(store.ReadFloat("Ratio"), 1.5);
    EXPECT_EQ(store.ReadString("Title"), "Scope");
    try {
        // A missing tag throws RegistryError naming the tag.
        store.ReadInt("Height");
        ADD_FAILURE() << "no error for a missing value";
    } catch (const RegistryError& error) {
        EXPECT_STREQ(error.what(), "Invalid registry tag: Height");
    }
    EXPECT_THROW(store.ReadString("Nothing"), RegistryError);
    // A value of the wrong kind, here text read as an int, throws as well.
    EXPECT_THROW(store.ReadInt("Title"), RegistryError);
    EXPECT_FALSE(store.TagExists("Height"));  // the failed read wrote nothing
}

// A store that cannot be saved, or that exists but cannot be read, costs the person a
// single line on stderr; a store that could not be read is never overwritten.
TEST(UserRegistryIo, ReportsAnUnusableStoreOnceAndKeepsItsFile) {
    StoreEnvironment environment;
    const std::filesystem::path company =
        std::filesystem::path(environment.UserStorePath()).parent_path();
    std::filesystem::create_directories(company.parent_path());
    // A plain file where the company folder belongs makes saving fail.
    environment.Folder().Write("user/Zentarel", "a file where the folder should be");

    testing::internal::CaptureStderr();
    // Two stores fail to save in a row, yet the checks below allow only one line. The report is
    // therefore shown once until it is reset.
    for (int run = 0; run < 2; ++run) {
        UserRegistryIo store("Korvane");
        store.IntoSubkey("Positions");
        EXPECT_EQ(store.Read("FormTop", 3), 3);
        EXPECT_FALSE(store.Flush());
    }
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("korvane: cannot save the settings file"), 0u) << errors;
    // The only newline is the last character, so exactly one line was printed.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;

    std::filesystem::remove(company);
    // A folder at the store path makes the file unreadable. Resetting the report lets this second
    // problem be printed.
    std::filesystem::create_directories(environment.UserStorePath());  // a folder in the way
    ResetStoreProblemReport();
    testing::internal::CaptureStderr();
    {
        UserRegistryIo store("Korvane");
        EXPECT_FALSE(store.IsReadable());
        EXPECT_EQ(store.Read("FormTop", 3), 3);
    }
    errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot read the settings file"), std::string::npos) << errors;
    // The unreadable store is never replaced, so the folder survives the store's destruction.
    EXPECT_TRUE(std::filesystem::is_directory(environment.UserStorePath()));
}

}  // namespace
}  // namespace korvane

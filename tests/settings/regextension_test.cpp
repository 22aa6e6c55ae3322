// File association on the freedesktop conventions, into private data and config folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "settings/regextension.h"
#include "support/tempfolder.h"

using namespace korvane;
using korvane::test::TempFolder;

namespace {

// The path contains a blank so the tests can check that the Exec line keeps it as one argument.
constexpr const char* kProgram = "/opt/My Tools/korvane";

// Each test gets a fresh temporary tree with data and system folders. config is left absent, so
// Register must create it.
class RegExtensionTest : public ::testing::Test {
protected:
    RegExtensionTest() {
        std::filesystem::create_directories(m_folder.Path() / "data");
        std::filesystem::create_directories(m_folder.Path() / "system");
    }

    // A component writing below the test's folders, reading no system MIME database.
    TRegExtension Registry(bool refresh = false) const {
        TRegExtension registry;
        registry.SetDataHome(m_folder.File("data"));
        registry.SetConfigHome(m_folder.File("config"));
        registry.SetDataDirs({m_folder.File("system")});
        // Refreshing runs the external MIME tool. It is off unless asked for, so most tests do not
        // depend on that tool being installed.
        registry.SetRefreshDatabases(refresh);
        return registry;
    }
    // Reads a file given relative to the fixture's temporary folder.
    std::string Read(const std::string& relative) const {
        return TempFolder::Read(m_folder.File(relative));
    }

    TempFolder m_folder;
};

}  // namespace

TEST_F(RegExtensionTest, AssociatingWritesTheEntryTheTypeAndTheDefaults) {
    TRegExtension registry = Registry();
    AddKorvaneAssociations(registry, kProgram);
    // One Register call writes the desktop entry, the MIME package and mimeapps.list. LastError
    // explains a false result.
    ASSERT_TRUE(registry.Register()) << registry.LastError();

    const std::string desktop = Read("data/applications/korvane.desktop");
    // The path with a blank stays one argument; the file is the %f field code.
    EXPECT_NE(desktop.find("\nExec=\"/opt/My Tools/korvane\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nMimeType=application/octet-stream;application/x-korvane-bdd;\n"),
              std::string::npos)
        << desktop;
    EXPECT_TRUE(desktop.starts_with("[Desktop Entry]\nType=Application\n"));

    // The package is the one the installation puts into share/mime/packages.
    EXPECT_EQ(Read("data/mime/packages/korvane.xml"),
              TempFolder::Read(std::string(KORVANE_TEST_DATA_DIR) + "/../../data/korvane.xml"));

    // Descriptions open with Korvane; .bin files only offer it.
    EXPECT_EQ(Read("config/mimeapps.list"),
              "[Default Applications]\n"
              "application/x-korvane-bdd=korvane.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "application/octet-stream=korvane.desktop;\n"
              "application/x-korvane-bdd=korvane.desktop;\n");
}

// Registering again over existing files must leave all three byte-identical, with no repeated
// entries in mimeapps.list.
TEST_F(RegExtensionTest, AssociatingTwiceWritesTheSameFiles) {
    TRegExtension first = Registry();
    AddKorvaneAssociations(first, kProgram);
    ASSERT_TRUE(first.Register());
    const std::string desktop = Read("data/applications/korvane.desktop");
    const std::string package = Read("data/mime/packages/korvane.xml");
    const std::string apps = Read("config/mimeapps.list");

    TRegExtension second = Registry();
    AddKorvaneAssociations(second, kProgram);
    ASSERT_TRUE(second.Register());
    EXPECT_EQ(Read("data/applications/korvane.desktop"), desktop);
    EXPECT_EQ(Read("data/mime/packages/korvane.xml"), package);
    EXPECT_EQ(Read("config/mimeapps.list"), apps);
}

// Korvane replaces the bdd default but leaves the octet-stream and text/plain defaults alone. It
// appends itself after the existing octet-stream additions and goes first among the bdd additions.
// Removed Associations and the ghex line without a trailing semicolon are kept unchanged.
TEST_F(RegExtensionTest, ThePersonsOtherAssociationsAndTheBinDefaultStay) {
    std::filesystem::create_directories(m_folder.Path() / "config");
    m_folder.Write("config/mimeapps.list",
                   "[Default Applications]\n"
                   "application/octet-stream=ghex.desktop\n"
                   "application/x-korvane-bdd=gedit.desktop;\n"
                   "text/plain=gedit.desktop;\n"
                   "\n"
                   "[Added Associations]\n"
                   "application/octet-stream=ghex.desktop;okteta.desktop;\n"
                   "application/x-korvane-bdd=gedit.desktop;\n"
                   "\n"
                   "[Removed Associations]\n"
                   "image/png=gimp.desktop;\n");
    TRegExtension registry = Registry();
    AddKorvaneAssociations(registry, kProgram);
    ASSERT_TRUE(registry.Register()) << registry.LastError();
    EXPECT_EQ(Read("config/mimeapps.list"),
              "[Default Applications]\n"
              "application/octet-stream=ghex.desktop\n"
              "application/x-korvane-bdd=korvane.desktop;\n"
              "text/plain=gedit.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "application/octet-stream=ghex.desktop;okteta.desktop;korvane.desktop;\n"
              "application/x-korvane-bdd=korvane.desktop;gedit.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "image/png=gimp.desktop;\n");
}

TEST_F(RegExtensionTest, BinFilesTakeTheTypeTheSystemGivesThem) {
    std::filesystem::create_directories(m_folder.Path() / "system/mime");
    // The system globs2 maps an uppercase *.BIN pattern to another type. That type is applied to
    // .bin and listed ahead of octet-stream.
    m_folder.Write("system/mime/globs2", "# comment\n50:application/x-raw-disk-image:*.BIN\n");
    TRegExtension registry = Registry();
    AddKorvaneAssociations(registry, kProgram);
    // DesktopEntryText is available straight after the associations are added, with no Register
    // call.
    EXPECT_NE(registry.DesktopEntryText().find(
                  "MimeType=application/x-raw-disk-image;application/octet-stream;"),
              std::string::npos);
}

TEST_F(RegExtensionTest, FailuresAreReportedWithTheirReason) {
    TRegExtension noProgram = Registry();
    // An empty program makes Register fail, and the error names the extension.
    noProgram.Add(".bin", "");
    EXPECT_FALSE(noProgram.Register());
    EXPECT_NE(noProgram.LastError().find(".bin"), std::string::npos);

    // A file where the applications folder should be.
    m_folder.Write("data/applications", "");
    TRegExtension blocked = Registry();
    AddKorvaneAssociations(blocked, kProgram);
    EXPECT_FALSE(blocked.Register());
    EXPECT_NE(blocked.LastError().find("applications"), std::string::npos) << blocked.LastError();
}

// This is the only test that turns refreshing on. The tool then builds globs2 in the private data
// folder from the written package, proving the package maps *.bdd.
TEST_F(RegExtensionTest, TheMimeDatabaseIsRefreshedWhenItsToolIsThere) {
    if (FindExecutable("update-mime-database").empty()) {
        GTEST_SKIP() << "update-mime-database is not installed";
    }
    TRegExtension registry = Registry(true);
    AddKorvaneAssociations(registry, kProgram);
    ASSERT_TRUE(registry.Register()) << registry.LastError();
    const std::string globs = Read("data/mime/globs2");
    EXPECT_NE(globs.find("application/x-korvane-bdd:*.bdd"), std::string::npos) << globs;
}

TEST(DesktopExecLine, QuotesTheProgramAsTheDesktopEntrySpecificationAsks) {
    const struct {
        const char* program;
        const char* parameters;
        const char* expected;
    } cases[] = {
        {"/usr/bin/korvane", "\"%1\"", "\"/usr/bin/korvane\" %f"},
        {"/opt/My Tools/korvane", "%1", "\"/opt/My Tools/korvane\" %f"},
        // Quote, dollar, back-tick and backslash take a backslash inside the quotes, and the
        // value's own escaping doubles every backslash once more.
        {"/opt/a\"b$c`d\\e/korvane", "\"%1\"", "\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/korvane\" %f"},
        {"/opt/100%/korvane", "-x \"%1\"", "\"/opt/100%%/korvane\" -x %f"},
        {"/opt/bad\npath", "\"%1\"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopExecLine(c.program, c.parameters), c.expected) << c.program;
    }
}

TEST(ExtCommand, ParametersAlwaysCarryTheQuotedFile) {
    // Parameters without %1 get the quoted file appended after a blank. A bare %1 is quoted, and
    // an already quoted one is kept.
    EXPECT_EQ(TExtCommand("open", "&Open", "%1").Parameters(), "\"%1\"");
    EXPECT_EQ(TExtCommand("open", "&Open", "-v").Parameters(), "-v \"%1\"");
    EXPECT_EQ(TExtCommand("open", "&Open", "-x \"%1\"").Parameters(), "-x \"%1\"");
    // Description drops a single leading dot and appends " File".
    EXPECT_EQ(TExtInfo(".bin", "/p").Description(), "bin File");
    EXPECT_EQ(TExtInfo("dat", "/p").Description(), "dat File");
}

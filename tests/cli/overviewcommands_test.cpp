/*
 * Follows korvane-cli's overview command through its whole life on one 40000-byte recording. It
 * reports the cache file before any build, builds it with --build while reading only part of the
 * data, then shows it as current, and finally removes it with --drop.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::ProcessResult;
using test::TempFolder;

ProcessResult Cli(const std::vector<std::string>& args) {
    return test::RunProcess(KORVANE_CLI, args);
}

// The overview's whole life through the CLI, in a cache folder of the test's own.
TEST(CliOverview, ShowsBuildsAndDropsTheCacheUnderXdgCacheHome) {
    TempFolder cache;
    TempFolder folder;
    // Pointing XDG_CACHE_HOME at a temporary folder keeps the cache out of the user's own; the CLI
    // puts its file in a "korvane" folder under it.
    ASSERT_EQ(setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1), 0);
    // 2 channels × 2 bytes × 10000 frames = 40000 bytes.
    const std::string data = folder.Write("run.bin", std::string(2 * 2 * 10000, '\x11'));
    folder.Write("run.bdd", "[Data]\nNumber of Channels=2\n");

    ProcessResult r = Cli({"overview", data});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["current"], false);
    const std::string cacheFile = info["cache"];
    EXPECT_EQ(std::filesystem::path(cacheFile).parent_path(), cache.Path() / "korvane");

    r = Cli({"overview", data, "--build"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["current"], true);
    EXPECT_EQ(info["frames_read"], 39 * 256);
    // 1/15 of the data and a header of a few hundred bytes.
    EXPECT_LT(info["fraction"].get<double>(), 1.0 / 15 + 400.0 / (2 * 2 * 10000));
    EXPECT_TRUE(std::filesystem::exists(cacheFile));

    r = Cli({"overview", data});
    EXPECT_EQ(nlohmann::json::parse(r.out)["current"], true);

    r = Cli({"overview", data, "--drop"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["dropped"], true);
    EXPECT_FALSE(std::filesystem::exists(cacheFile));

    // --build and --drop together are a usage error.
    EXPECT_EQ(Cli({"overview", data, "--build", "--drop"}).exitCode, 2);
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace korvane

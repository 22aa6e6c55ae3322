#include "ini/inifile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/tempfolder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

int FilesIn(const fs::path& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(IniFile, ReadingNeverCreatesNorRewritesTheFile) {
    TempFolder folder;
    const std::string missing = folder.File("missing.bdd");
    {
        IniFile ini(missing);
        ini.SetSection("Data");
        EXPECT_EQ(ini.ReadInt("Header Bytes", 3), 3);
    }
    EXPECT_FALSE(fs::exists(missing));

    // Unsorted, with CR LF and a "Key=" line: a save would normalise all of it.
    const std::string original = "[Data]\r\nZ=1\r\nKey=\r\nA=2\r\n";
    const std::string path = folder.Write("run.bdd", original);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        IniFile ini(path);
        ini.SetSection("Data");
        EXPECT_EQ(ini.ReadInt("A", 0), 2);
        ini.WriteInt("A", 2);  // the same value again is no change
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(TempFolder::Read(path), original);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(IniFile, SavesOnDestroyOnlyWhenChangedAndAlwaysOnExplicitSave) {
    TempFolder folder;
    const std::string path = folder.Write("run.bdd", "[Graph]\nTitle=x\n[Data]\nB=1\n");
    {
        IniFile ini(path);
        ini.SetSection("Data");
        ini.WriteInt("A", 5);
    }
    EXPECT_EQ(TempFolder::Read(path), "[Data]\nA=5\nB=1\n[Graph]\nTitle=x\n");

    const std::string fresh = folder.File("fresh.bdd");
    {
        IniFile ini(fresh);
        EXPECT_TRUE(ini.Save());
    }
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(TempFolder::Read(fresh), "");

    {
        IniFile ini(path, false, IniProtocol::kDefaultMaxLineLength, false);
        ini.SetSection("Data");
        ini.WriteInt("A", 6);
    }
    EXPECT_EQ(TempFolder::Read(path), "[Data]\nA=5\nB=1\n[Graph]\nTitle=x\n");
}

TEST(IniFile, SaveReplacesTheFileWholeAndKeepsItsPermissions) {
    TempFolder folder;
    const std::string path = folder.Write("run.bdd", "[Data]\nA=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::ifstream reader(path, std::ios::binary);  // a viewer reading the old file

    IniFile ini(path);
    ini.SetSection("Data");
    ini.WriteInt("A", 2);
    ASSERT_TRUE(ini.Save());

    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "[Data]\nA=1\n");
    EXPECT_EQ(TempFolder::Read(path), "[Data]\nA=2\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(folder.Path()), 1) << "no temporary file is left behind";
}

TEST(IniFile, SaveThroughASymbolicLinkReplacesItsTarget) {
    TempFolder folder;
    const std::string target = folder.Write("real.bdd", "[Data]\nA=1\n");
    const std::string link = folder.File("link.bdd");
    fs::create_symlink(target, link);
    {
        IniFile ini(link);
        ini.SetSection("Data");
        ini.WriteInt("A", 2);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TempFolder::Read(target), "[Data]\nA=2\n");
}

// A write that fails half-way (here the file size limit, as a full disk would) must leave
// the previous description intact.
TEST(IniFile, AFailedSaveLeavesTheOldFileIntact) {
    TempFolder folder;
    const std::string original = "[Data]\nA=1\n";
    const std::string path = folder.Write("run.bdd", original);

    IniFile ini(path);
    ini.SetSection("Data");
    ini.WriteString("Comment", std::string(4096, 'c'));

    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = ini.Save();
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(ini.IsChanged());
    EXPECT_EQ(TempFolder::Read(path), original);
    EXPECT_EQ(FilesIn(folder.Path()), 1);
    ini.SetSaveOnDestroy(false);
}

// A file the person may not write (another user's description in a shared folder, or
// their own made read-only) is left alone, even though the folder would let a new file be
// renamed over it.
TEST(IniFile, SaveLeavesAFileItMayNotWriteAlone) {
    TempFolder folder;
    const std::string original = "[Data]\nHeader Bytes=4\n";
    const std::string path = folder.Write("theirs.bdd", original);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const auto trySave = [&path] {
        IniFile ini(path);
        ini.SetSection("Data");
        ini.WriteInt("Header Bytes", 8);
        const bool saved = ini.Save();
        ini.SetSaveOnDestroy(false);
        return saved;
    };
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(trySave());
    } else {
        // Root may write anything: the refusal is seen through an ordinary user.
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            _exit(!dropped ? 2 : trySave() ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved over it, 2: could not become a user";
    }
    EXPECT_EQ(TempFolder::Read(path), original);
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

// A file without write permission is read-only for root too; a file of another user that
// the saver may write stays that user's (a replacement would have become the saver's).
TEST(IniFile, SaveNeverReplacesAReadOnlyFileAndKeepsTheOwner) {
    TempFolder folder;
    const std::string locked = folder.Write("locked.bdd", "[Data]\nHeader Bytes=4\n");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    {
        IniFile ini(locked);
        ini.SetSection("Data");
        ini.WriteInt("Header Bytes", 8);
        EXPECT_FALSE(ini.Save());
        ini.SetSaveOnDestroy(false);
    }
    EXPECT_EQ(TempFolder::Read(locked), "[Data]\nHeader Bytes=4\n");

    if (geteuid() != 0) {
        GTEST_SKIP() << "another user's file is made by root only";
    }
    const std::string shared = folder.Write("shared.bdd", "[Data]\nHeader Bytes=4\n");
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        IniFile ini(shared);
        ini.SetSection("Data");
        ini.WriteInt("Header Bytes", 8);
        const bool saved = ini.Save();
        ini.SetSaveOnDestroy(false);
        _exit(saved ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not saved, 2: could not become a user";
    struct stat info {};
    ASSERT_EQ(stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    EXPECT_EQ(TempFolder::Read(shared), "[Data]\nHeader Bytes=8\n");
    EXPECT_EQ(FilesIn(folder.Path()), 2);
}

// A name that leads to a pipe or a device is no description: it reads as empty at once,
// instead of waiting for a writer that never comes (or reading /dev/zero for ever).
TEST(IniFile, WhatIsNoRegularFileReadsAsEmptyAtOnce) {
    TempFolder folder;
    const std::string pipe = folder.File("run.bdd");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string zero = folder.File("zero.bdd");
    fs::create_symlink("/dev/zero", zero);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        IniFile fromPipe(pipe);
        IniFile fromDevice(zero);
        _exit(!fromPipe.Load() && !fromDevice.Load() && fromDevice.Table().empty() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "hung or died";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(IniFile, UnwritableLocationsAndUnreadableFilesFailQuietly) {
    TempFolder folder;
    IniFile nowhere(folder.File("no/such/folder/run.bdd"));
    EXPECT_FALSE(nowhere.Save());

    IniFile directory(folder.Path().string());
    EXPECT_TRUE(directory.Table().empty());
    EXPECT_FALSE(directory.Load());
}

}  // namespace
}  // namespace korvane

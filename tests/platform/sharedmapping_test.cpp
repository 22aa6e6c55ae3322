#include "platform/sharedmapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/namedevent.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class SharedMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_name = "KorvaneTest" + std::to_string(::getpid()) + test;
    }
    void TearDown() override {
        ::shm_unlink(PosixObjectName(m_name).c_str());
        NamedEvent::Remove(m_name + "lock");
    }

    std::string WriteFile(const std::string& name, std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i);
        }
        return m_folder.Write(name, bytes);
    }

    bool NameExists() const {
        const int fd = ::shm_open(PosixObjectName(m_name).c_str(), O_RDONLY, 0);
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    }

    test::TempFolder m_folder;
    std::string m_name;
};

// One process creates the image from the file, another finds it by name, writes
// through its view and signals the event; the first reads the value, and on leaving
// last writes the image back into the file and removes the name.
TEST_F(SharedMappingTest, TwoProcessesShareTheImageByName) {
    const std::string path = WriteFile("image.dat", 64);
    SharedMapping mapping;
    ASSERT_EQ(mapping.Open(m_name, path, 0), SharedMapping::OpenResult::Created);
    ASSERT_EQ(mapping.ViewSize(), 64u);
    NamedEvent lock;
    ASSERT_TRUE(lock.Open(m_name + "lock"));
    EXPECT_FALSE(lock.IsSet());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        {
            SharedMapping other;
            NamedEvent otherLock;
            // The file's path is not even needed: the name finds the image.
            if (other.Open(m_name, "/nonexistent", 0) != SharedMapping::OpenResult::Attached) {
                status = 1;
            } else if (other.ViewSize() != 64 || other.View()[10] != 10) {
                status = 2;
            } else if (!otherLock.Open(m_name + "lock")) {
                status = 3;
            } else {
                other.View()[10] = 0xAB;
                otherLock.Set();
                if (other.Close()) {
                    status = 4;  // the parent still holds it
                }
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(mapping.View()[10], 0xAB);
    EXPECT_TRUE(lock.IsSet());
    lock.Reset();
    EXPECT_FALSE(lock.IsSet());

    EXPECT_TRUE(NameExists());
    EXPECT_TRUE(mapping.Close());
    EXPECT_FALSE(NameExists());
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 0xAB);
    EXPECT_EQ(bytes[11], 11);
}

TEST_F(SharedMappingTest, SizeRulesOnCreate) {
    // Shorter than asked: the image is the size asked for, the file stays as it is.
    const std::string shortFile = WriteFile("short.dat", 100);
    {
        SharedMapping mapping;
        ASSERT_EQ(mapping.Open(m_name, shortFile, 4096), SharedMapping::OpenResult::Created);
        EXPECT_EQ(mapping.ViewSize(), 4096u);
        EXPECT_EQ(mapping.View()[99], 99);
        EXPECT_EQ(mapping.View()[100], 0);
        EXPECT_EQ(fs::file_size(shortFile), 100u);
        // A second mapping in the same process attaches to the same memory.
        SharedMapping second;
        ASSERT_EQ(second.Open(m_name, shortFile, 0), SharedMapping::OpenResult::Attached);
        second.View()[20] = 0x55;
        EXPECT_EQ(mapping.View()[20], 0x55);
        EXPECT_FALSE(second.Close());
    }
    EXPECT_FALSE(NameExists());
    // A byte changed within the file reaches it; the file does not grow for it.
    EXPECT_EQ(fs::file_size(shortFile), 100u);
    EXPECT_EQ(static_cast<unsigned char>(m_folder.Read(shortFile)[20]), 0x55);
    // Content written past the file's end does: up to its last byte, not to the image's end.
    {
        SharedMapping mapping;
        ASSERT_EQ(mapping.Open(m_name, shortFile, 4096), SharedMapping::OpenResult::Created);
        mapping.View()[300] = 0x33;
    }
    EXPECT_EQ(fs::file_size(shortFile), 301u);

    // Longer than asked: mapped whole and never cut.
    const std::string longFile = WriteFile("long.dat", 300);
    SharedMapping mapping;
    ASSERT_EQ(mapping.Open(m_name, longFile, 16), SharedMapping::OpenResult::Created);
    EXPECT_EQ(mapping.ViewSize(), 300u);
    EXPECT_TRUE(mapping.Close());
    EXPECT_EQ(fs::file_size(longFile), 300u);

    // No mapping and no file; an empty file with no size asked for cannot be mapped.
    EXPECT_EQ(mapping.Open(m_name, m_folder.File("missing"), 16),
              SharedMapping::OpenResult::NoFile);
    EXPECT_EQ(mapping.Open(m_name, WriteFile("empty.dat", 0), 0),
              SharedMapping::OpenResult::Failed);
    EXPECT_FALSE(NameExists());
}

TEST(PosixObjectName, LongNamesAreCutAndStayDistinct) {
    EXPECT_EQ(PosixObjectName("MappedabcMapped"), "/MappedabcMapped");
    const std::string a(300, 'a');
    std::string b = a;
    b.back() = 'b';
    EXPECT_LE(PosixObjectName(a).size(), 201u);
    EXPECT_EQ(PosixObjectName(a), PosixObjectName(a));
    EXPECT_NE(PosixObjectName(a), PosixObjectName(b));
}

}  // namespace
}  // namespace korvane

#include "datasource/mappeddataset.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "datasource/datasetfactory.h"
#include "datasource/filedataset.h"
#include "datasource/packetfiledataset.h"
#include "datasource/tesspacketfiledataset.h"
#include "datasource/vitapacketfiledataset.h"
#include "platform/namedevent.h"
#include "platform/sharedmapping.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

// An image: the 8-byte size prefix, then 16-bit samples 0, 1, 2, ...
std::string Image(std::uint64_t recordedSize, int samples) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<char>(recordedSize >> (8 * i)));
    }
    for (int k = 0; k < samples; ++k) {
        bytes.push_back(static_cast<char>(k));
        bytes.push_back(static_cast<char>(k >> 8));
    }
    return bytes;
}

void Configure(MappedDataSet& data, const std::string& path, bool readOnly = true) {
    data.SetFileName(path);
    data.SetHeader(8);
    data.SetBits(16);
    data.SetReadOnly(readOnly);
}

void Store(MappedDataSet& data, std::int64_t index, std::int32_t value) {
    data.Seek(index);
    data.ImagePreSkip();
    Sample element = Sample::FromInt(value);
    data.ImageStore(element);
}

TEST(MappedDataSet, SizePrefixGivesTheImageSize) {
    TempFolder folder;
    MappedDataSet data;
    Configure(data, folder.Write("image.dat", Image(1032, 600)));
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    EXPECT_EQ(data.ImageSize(), 1032);
    EXPECT_EQ(data.SampleCount(), 512);
    EXPECT_EQ(data.GetElement(511).I().GetInt(), 511);
    // Beyond the recorded size the element is left as it was: zero.
    EXPECT_EQ(data.GetElement(512).I().GetInt(), 0);
    data.SetEnabled(false);
    EXPECT_EQ(data.ImageSize(), 1032);  // closing keeps the size
}

TEST(MappedDataSet, RecordedSizeBeyondTheMappingStopsAtTheViewEnd) {
    TempFolder folder;
    MappedDataSet data;
    Configure(data, folder.Write("big.dat", Image(std::uint64_t{1} << 40, 100)));
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
    EXPECT_EQ(data.ViewSize(), 208u);
    // The samples that are there, not 2^39 of which all but 100 would read as nothing.
    EXPECT_EQ(data.ImageSize(), 208);
    EXPECT_EQ(data.SampleCount(), 100);
    EXPECT_EQ(data.GetElement(99).I().GetInt(), 99);
    EXPECT_EQ(data.GetElement(100).I().GetInt(), 0);
    EXPECT_EQ(data.GetElement(std::int64_t{1} << 38).I().GetInt(), 0);
}

// Viewing changes nothing on disk: the image may be larger than the file (the "Size"
// set before opening), but the file keeps its bytes, its length and its time.
TEST(MappedDataSet, AViewLeavesTheFileAsItWas) {
    TempFolder folder;
    const std::string original = Image(24, 8);
    const std::string path = folder.Write("short.dat", original);
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, stamp);
    {
        MappedDataSet data;
        Configure(data, path);
        data.SetSize(1048576);
        data.SetEnabled(true);
        ASSERT_TRUE(data.GetEnabled());
        EXPECT_EQ(data.ViewSize(), 1048576u);
        EXPECT_EQ(data.SampleCount(), 8);
        EXPECT_EQ(data.GetElement(7).I().GetInt(), 7);
        EXPECT_EQ(std::filesystem::file_size(path), 24u);
    }
    EXPECT_EQ(TempFolder::Read(path), original);
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);

    MappedDataSet missing;
    Configure(missing, folder.File("missing.dat"));
    missing.SetEnabled(true);
    EXPECT_FALSE(missing.GetEnabled());
}

// The live case: an acquisition program shares the viewer's image, writes samples into it
// (over those there and past the file's end) and records the new size. The viewer sees the
// samples at once; whichever party leaves last puts them into the file, which grows as far
// as the recorded size and no further.
TEST(MappedDataSet, WhatAnotherPartyWritesReachesTheFileWhoeverLeavesLast) {
    for (const bool viewerLeavesLast : {true, false}) {
        SCOPED_TRACE(viewerLeavesLast);
        TempFolder folder;
        const std::string path = folder.Write("live.dat", Image(24, 8));
        auto viewer = std::make_unique<MappedDataSet>();
        Configure(*viewer, path);
        viewer->SetSize(4096);
        viewer->SetEnabled(true);
        ASSERT_TRUE(viewer->GetEnabled());

        auto acquisition = std::make_unique<SharedMapping>();
        ASSERT_EQ(acquisition->Open(MappedDataSet::MappingName(path), path, 0),
                  SharedMapping::OpenResult::Attached);
        unsigned char* image = acquisition->View();
        for (int k = 0; k < 20; ++k) {
            image[8 + 2 * k] = static_cast<unsigned char>(100 + k);
            image[8 + 2 * k + 1] = 0;
        }
        image[0] = 8 + 2 * 20;
        EXPECT_EQ(viewer->GetElement(3).I().GetInt(), 103);

        if (viewerLeavesLast) {
            EXPECT_FALSE(acquisition->Close());
            viewer.reset();
        } else {
            viewer.reset();
            EXPECT_TRUE(acquisition->Close());
        }
        const std::string bytes = TempFolder::Read(path);
        ASSERT_EQ(bytes.size(), 48u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 48);
        for (int k = 0; k < 20; ++k) {
            EXPECT_EQ(static_cast<unsigned char>(bytes[8 + 2 * k]), 100 + k) << k;
        }

        MappedDataSet again;
        Configure(again, path);
        again.SetEnabled(true);
        EXPECT_EQ(again.SampleCount(), 20);
    }
}

TEST(MappedDataSet, StoresOnlyWhileWritableAndUnlocked) {
    TempFolder folder;
    const std::string path = folder.Write("store.dat", Image(40, 16));
    MappedDataSet data;
    Configure(data, path, /*readOnly=*/true);
    data.SetEnabled(true);
    Store(data, 3, 1234);
    EXPECT_EQ(data.GetElement(3).I().GetInt(), 3);  // read-only: ignored

    data.SetReadOnly(false);
    NamedEvent lock;
    ASSERT_TRUE(lock.Open(MappedDataSet::LockEventName(path)));
    EXPECT_TRUE(lock.IsSet());  // the open signalled it
    lock.Reset();
    Store(data, 3, 1234);
    EXPECT_EQ(data.GetElement(3).I().GetInt(), 3);  // locked by the other party: ignored
    lock.Set();
    Store(data, 3, 1234);
    EXPECT_EQ(data.GetElement(3).I().GetInt(), 1234);
    // Stores may go beyond the recorded size but never beyond the view.
    Store(data, 50, 7);
    data.SetEnabled(false);
    EXPECT_EQ(TempFolder::Read(path).substr(8 + 6, 2), std::string("\xD2\x04", 2));
}

// Another process opens the same file: it finds the image by name, and what it writes
// through its view is read through ours at once.
TEST(MappedDataSet, TwoProcessesShareOneImage) {
    TempFolder folder;
    const std::string path = folder.Write("shared.dat", Image(72, 32));
    MappedDataSet data;
    Configure(data, path);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        {
            MappedDataSet other;
            Configure(other, path, /*readOnly=*/false);
            other.SetEnabled(true);
            if (!other.GetEnabled()) {
                status = 1;
            } else if (other.GetElement(5).I().GetInt() != 5) {
                status = 2;
            } else {
                Store(other, 5, -77);
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(data.GetElement(5).I().GetInt(), -77);
    // The last party out writes the image back into the file.
    data.SetEnabled(false);
    EXPECT_EQ(TempFolder::Read(path).substr(8 + 10, 2), std::string("\xB3\xFF", 2));
}

// A program that writes the file itself, not through the image, while a viewer has it
// mapped: closing the viewer must not put its older copy of those bytes back. What was
// stored through the image, in another part of it, still reaches the file.
TEST(MappedDataSet, ClosingWritesBackOnlyWhatChangedInTheImage) {
    TempFolder folder;
    const std::string path = folder.Write("live.dat", Image(8 + 2 * 8192, 8192));
    for (const bool readOnly : {true, false}) {
        MappedDataSet data;
        Configure(data, path, readOnly);
        data.SetEnabled(true);
        ASSERT_TRUE(data.GetEnabled());
        Store(data, 3, 1234);
        {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(8 + 2 * 5000);
            file.write(readOnly ? "\x55\x66" : "\x77\x66", 2);
        }
        data.SetEnabled(false);
        const std::string bytes = TempFolder::Read(path);
        EXPECT_EQ(bytes.substr(8 + 2 * 5000, 2), readOnly ? "\x55\x66" : "\x77\x66")
            << "the program's own write survives";
        EXPECT_EQ(bytes.substr(8 + 2 * 3, 2),
                  readOnly ? std::string("\x03\x00", 2) : std::string("\xD2\x04", 2))
            << "a store arrives when allowed";
    }
}

TEST(MappedDataSet, MappingNameKeepsLettersAndDigitsOfTheFullPath) {
    EXPECT_EQ(MappedDataSet::MappingName("/Data/Run-1.dat"), "Mappeddatarun1datMapped");
    EXPECT_EQ(MappedDataSet::MappingName("/data/run1.dat"),
              MappedDataSet::MappingName("/Data/Run 1.dat"));
    EXPECT_EQ(MappedDataSet::LockEventName("/a/b.c"), "MappedabcMappedlock");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(MappedDataSet::MappingName("x.dat"), MappedDataSet::MappingName(cwd + "/./x.dat"));
}

// The factory makes each kind closed, and hands a mapped file the size it must have.
TEST(CreateDataSetOfKind, MakesEachKindAndHandsOverTheMappedSize) {
    EXPECT_NE(dynamic_cast<FileDataSet*>(CreateDataSetOfKind(0, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<MappedDataSet*>(CreateDataSetOfKind(1, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<PacketFileDataSet*>(CreateDataSetOfKind(2, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<TessPacketFileDataSet*>(CreateDataSetOfKind(3, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<VitaPacketFileDataSet*>(CreateDataSetOfKind(4, 0).get()), nullptr);
    EXPECT_EQ(CreateDataSetOfKind(5, 0), nullptr);
    EXPECT_EQ(CreateDataSetOfKind(-1, 0), nullptr);
    EXPECT_STREQ(SourceKindCaption(0), "Disk File");
    EXPECT_STREQ(SourceKindCaption(4), "Vita File");
    EXPECT_EQ(SourceKindCaption(5), nullptr);

    TempFolder folder;
    const std::string path = folder.Write("short.dat", Image(24, 8));
    auto data = CreateDataSetOfKind(1, 2048);
    EXPECT_FALSE(data->GetEnabled());
    EXPECT_EQ(data->ImageSize(), 2048);
    data->SetFileName(path);
    data->SetEnabled(true);
    ASSERT_TRUE(data->GetEnabled());
    EXPECT_EQ(dynamic_cast<MappedDataSet&>(*data).ViewSize(), 2048u);
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
}

}  // namespace
}  // namespace korvane

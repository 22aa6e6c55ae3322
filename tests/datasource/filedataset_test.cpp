/*
 * Tests a file-backed data set that decodes fixed-size elements from a file's bytes, checking it
 * against a byte-by-byte reference decoder. The cases cover event framing (file and event headers
 * and trailers, channels, complex pairs) across the edges of its read window, files smaller than a
 * window and files past 4 GiB, failed opens reported with the system's error text, stores written
 * through the window, read-only protection, resizing, and refreshes that follow a file that
 * shrinks, grows or is replaced. Each test writes its file into a TempFolder first and sets the
 * data set up before SetEnabled opens it.
 */
#include "datasource/filedataset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "datasource/cordaleexception.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A fixed seed gives every run the same bytes, so a failure can be reproduced.
Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// One framing to decode: byte counts of the file header and trailer and of each event's header and
// trailer, the channel count, the significant bits, the byte order, and whether elements come as
// I/Q pairs.
struct Layout {
    int header;
    int trailer;
    int eventHeader;
    int eventTrailer;
    int channels;
    int bits;
    bool bigEndian;
    bool complex;
};

// The element at a byte position, decoded the long way round from the file's bytes.
std::int32_t ReferenceElement(const Bytes& file, std::size_t at, const Layout& l, int width) {
    // raw gathers width bytes, the first one most significant when big-endian and least
    // significant otherwise.
    std::uint32_t raw = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint8_t byte = file[at + static_cast<std::size_t>(i)];
        const int shift = l.bigEndian ? 8 * (width - 1 - i) : 8 * i;
        raw |= static_cast<std::uint32_t>(byte) << shift;
    }
    // Sign extension by XOR and subtract: for 12 bits and low 0xFFB, (0xFFB ^ 0x800) - 0x800 =
    // 0x7FB - 0x800, which wraps to -5 as int32.
    const std::uint32_t signBit = 1u << (l.bits - 1);
    // At 32 bits, 1u << 32 would be undefined, so no mask is applied; otherwise any bits of the
    // element above l.bits are dropped.
    const std::uint32_t low = l.bits == 32 ? raw : raw & ((1u << l.bits) - 1);
    return static_cast<std::int32_t>((low ^ signBit) - signBit);
}

TEST(FileDataSet, DecodesEveryChannelAcrossWindowBoundaries) {
    TempFolder folder;
    const Bytes file = RandomBytes(9000, 42);
    const std::string path = folder.Write("random.bin", AsText(file));
    // Odd headers and event sizes put elements across the 2048-byte window edges.
    const std::vector<Layout> layouts = {
        {0, 0, 0, 0, 1, 16, false, false}, {1, 0, 0, 0, 3, 16, false, false},
        {7, 5, 3, 1, 2, 12, true, true},   {3, 0, 0, 0, 5, 8, false, false},
        {2, 0, 1, 0, 3, 24, true, false},  {1, 9, 0, 2, 1, 32, false, true},
    };
    for (const Layout& l : layouts) {
        FileDataSet data;
        data.SetFileName(path);
        data.SetHeader(l.header);
        data.SetTrailer(l.trailer);
        data.SetEventHeader(l.eventHeader);
        data.SetEventTrailer(l.eventTrailer);
        data.SetChannels(l.channels);
        data.SetBits(l.bits);
        data.SetBigEndian(l.bigEndian);
        data.SetComplex(l.complex);
        data.SetEnabled(true);
        ASSERT_TRUE(data.GetEnabled());
        const int width = data.GetElementBytes();
        const std::int64_t eventSize = data.GetEventSize();
        const std::int64_t count = data.SampleCount();
        // Integer division: only whole events between the header and trailer count, and a partial
        // event at the end is left out.
        ASSERT_EQ(count, (9000 - l.header - l.trailer) / eventSize);
        for (int c = 0; c < l.channels; ++c) {
            data.SetChannel(c);
            data.Seek(0);
            for (std::int64_t k = 0; k < count; ++k) {
                const ComplexSample s = data.GetSample();
                // Channel c's element starts after the file header, k whole events and the event
                // header, then c samples; its Q element follows at at + width.
                const auto at = static_cast<std::size_t>(l.header + k * eventSize + l.eventHeader +
                                                         c * data.GetSampleBytes());
                ASSERT_EQ(s.I().GetInt(), ReferenceElement(file, at, l, width))
                    << "header " << l.header << " channel " << c << " sample " << k;
                if (l.complex) {
                    ASSERT_EQ(s.Q().GetInt(), ReferenceElement(file, at + width, l, width));
                }
            }
        }
        // Backwards too: every jump before the window reloads it.
        data.SetChannel(0);
        // GetElement(k) reads channel 0 of sample k without a Seek, which is why the expected
        // offset has no channel term.
        for (std::int64_t k = count - 1; k >= 0; k -= 97) {
            const auto at = static_cast<std::size_t>(l.header + k * eventSize + l.eventHeader);
            ASSERT_EQ(data.GetElement(k).I().GetInt(), ReferenceElement(file, at, l, width));
        }
    }
}

TEST(FileDataSet, SmallFilesAndReadsPastTheEnd) {
    TempFolder folder;
    Bytes hundred(100);
    // The last two bytes hold 0x1234 little-endian, so element 49 of the 50 two-byte elements
    // reads 0x1234.
    hundred[98] = 0x34;
    hundred[99] = 0x12;
    FileDataSet data;
    data.SetFileName(folder.Write("hundred.bin", AsText(hundred)));
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), 50);
    EXPECT_EQ(data.GetElement(49).I().GetInt(), 0x1234);
    // Position is the byte offset just past the element read: element 49 covers bytes 98..99, so
    // it is 100.
    EXPECT_EQ(data.Position(), 100);
    EXPECT_EQ(data.GetElement(50).I().GetInt(), 0) << "past the end reads zeros";

    // A 101-byte header is larger than the 100-byte file, and that leaves zero events.
    data.SetHeader(101);
    EXPECT_EQ(data.SampleCount(), 0) << "smaller than its header";
}

TEST(FileDataSet, ReachesPositionsBeyondFourGigabytes) {
    TempFolder folder;
    const std::string path = folder.File("sparse.bin");
    // 2^32 + 16 lies beyond any 32-bit offset, so reaching it needs 64-bit file positions; the
    // gaps skipped by seekp read back as zeros.
    const std::int64_t far = (std::int64_t{1} << 32) + 16;
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(16);
        out.put(0x11).put(0x22);
        out.seekp(far);
        out.put(0x33).put(0x44);
        out.seekp(far + 4096);
        // The last byte at far + 4096 makes the length far + 4097, an odd number, so the half
        // element at the end is not counted.
        out.put(0);
    }
    FileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), (far + 4097) / 2);
    // Bytes 16..17 form element 8: 0x11 then 0x22, read little-endian.
    EXPECT_EQ(data.GetElement(8).I().GetInt(), 0x2211);
    EXPECT_EQ(data.GetElement(far / 2).I().GetInt(), 0x4433);
    EXPECT_EQ(data.Position(), far + 2);
    // Going back to element 8 after the far read needs the window reloaded near the start of the
    // file.
    EXPECT_EQ(data.GetElement(8).I().GetInt(), 0x2211);
}

TEST(FileDataSet, RefusedOpensRaiseTheSystemText) {
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.File("missing.bin"));
    try {
        data.SetEnabled(true);
        FAIL() << "a missing file must not open read-only";
    } catch (const CordaleException& e) {
        EXPECT_STREQ(e.what(), "No such file or directory");
        EXPECT_EQ(e.Path(), folder.File("missing.bin"));
    }
    EXPECT_FALSE(data.GetEnabled());
    // A read-only open must not create the file it failed to find.
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing.bin")));

    data.SetFileName(folder.Path().string());
    try {
        data.SetEnabled(true);
        FAIL() << "a folder is no data file";
    } catch (const CordaleException& e) {
        EXPECT_STREQ(e.what(), "Is a directory");
    }
    EXPECT_FALSE(data.GetEnabled());

    // The name is set before the FIFO exists, so the refusal comes from SetEnabled and not from
    // SetFileName.
    data.SetFileName(folder.File("fifo"));
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    EXPECT_THROW(data.SetEnabled(true), CordaleException) << "must neither block nor open";
}

TEST(FileDataSet, OpeningForWritingCreatesAMissingFile) {
    TempFolder folder;
    FileDataSet data;
    data.SetReadOnly(false);
    data.SetFileName(folder.File("new.bin"));
    data.SetEnabled(true);
    EXPECT_TRUE(data.GetEnabled());
    // A newly created file is empty and holds no samples.
    EXPECT_EQ(data.SampleCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.File("new.bin")));
}

TEST(FileDataSet, StoresWriteThroughTheWindowAndKeepTheFileLength) {
    TempFolder folder;
    const std::string path = folder.Write("data.bin", AsText(Bytes(1000, 0xAA)));
    {
        FileDataSet data;
        data.SetReadOnly(false);
        data.SetFileName(path);
        data.SetBigEndian(true);
        data.SetEnabled(true);
        // Seek takes an element index: element 10 of two-byte big-endian elements starts at byte
        // 20, and the store leaves the position at 22.
        data.Seek(10);
        Sample element = Sample::FromInt(0x1234);
        data.ImageSampleStore(element);
        EXPECT_EQ(data.Position(), 22);
        EXPECT_EQ(data.GetElement(10).I().GetInt(), 0x1234) << "read back from the window";
        // Disabling closes the file; the bytes checked below show the store has reached the disk
        // by then.
        data.SetEnabled(false);
    }
    Bytes expected(1000, 0xAA);
    expected[20] = 0x12;
    expected[21] = 0x34;
    EXPECT_EQ(TempFolder::Read(path), AsText(expected));

    {
        FileDataSet data;
        data.SetReadOnly(false);
        data.SetFileName(path);
        data.SetEnabled(true);
        data.Seek(3000);  // beyond the end: the gap fills with zeros
        Sample element = Sample::FromInt(0x0201);
        data.ImageSampleStore(element);
        // Storing element 3000 grows the file to 6002 bytes, which makes 3001 elements.
        EXPECT_EQ(data.SampleCount(), 3001);
    }
    // resize fills bytes 1000..5999 with zeros, which matches the gap the extension left in the
    // file.
    expected.resize(6002, 0);
    expected[6000] = 0x01;
    expected[6001] = 0x02;
    EXPECT_EQ(TempFolder::Read(path), AsText(expected));
}

// A read before the start of the file (a negative index) leaves a window that also covers
// the file's first bytes: reading or storing there afterwards reaches the file, not zeros.
TEST(FileDataSet, AWindowStartingBeforeTheFileStillHoldsItsFirstBytes) {
    TempFolder folder;
    const std::string path = folder.Write("data.bin", AsText({0x11, 0x22, 0x33, 0x44}));
    {
        FileDataSet data;
        data.SetReadOnly(false);
        data.SetFileName(path);
        data.SetEnabled(true);
        EXPECT_EQ(data.GetElement(-1).I().GetInt(), 0) << "nothing lies before the file";
        EXPECT_EQ(data.GetElement(0).I().GetInt(), 0x2211);
        // Reading element -1 again leaves a window that starts before byte 0; the store at element
        // 1 then lands in that window at bytes 2..3.
        data.GetElement(-1);
        data.Seek(1);
        Sample element = Sample::FromInt(0x6655);
        data.ImageSampleStore(element);
        data.SetEnabled(false);
    }
    // 0x6655 stored little-endian is 0x55 then 0x66 at bytes 2..3, and bytes 0..1 keep their
    // values.
    EXPECT_EQ(TempFolder::Read(path), AsText({0x11, 0x22, 0x55, 0x66}));
}

TEST(FileDataSet, NothingIsWrittenWhileReadOnly) {
    TempFolder folder;
    const std::string original = AsText(Bytes(300, 0x55));
    const std::string path = folder.Write("data.bin", original);
    // Mode 0444 keeps even the owner from writing, and the data set opens read-only by default.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    {
        FileDataSet data;
        data.SetFileName(path);
        data.SetEnabled(true);
        data.Seek(5);
        Sample element = Sample::FromInt(7);
        // The store, the resize and the flush all run against the read-only data set; the checks
        // below show none reached the file and the count stays 300 / 2 = 150.
        data.ImageSampleStore(element);
        data.SetSize(10);
        data.ImageFlush();
        EXPECT_EQ(data.SampleCount(), 150);
    }
    EXPECT_EQ(TempFolder::Read(path), original);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u) << "viewing a file leaves its permissions alone";

    FileDataSet writer;
    writer.SetReadOnly(false);
    writer.SetFileName(path);
    writer.SetEnabled(true);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "opening for writing lifts the protection";
}

TEST(FileDataSet, SetSizeCutsOrExtendsTheFile) {
    TempFolder folder;
    const std::string path = folder.Write("data.bin", AsText(Bytes(1000, 1)));
    FileDataSet data;
    data.SetReadOnly(false);
    data.SetFileName(path);
    data.SetEnabled(true);
    // Cutting to 100 bytes leaves 50 two-byte elements and shortens the file on disk at once.
    data.SetSize(100);
    EXPECT_EQ(data.SampleCount(), 50);
    EXPECT_EQ(std::filesystem::file_size(path), 100u);
    data.SetSize(4000);
    EXPECT_EQ(data.SampleCount(), 2000);
    // Bytes added by extending the file read as zeros.
    EXPECT_EQ(data.GetElement(1000).I().GetInt(), 0);
    data.SetEnabled(false);
    EXPECT_EQ(std::filesystem::file_size(path), 4000u);
}

// A file that changes while it is shown: a refresh takes its new length (nothing past the
// end is counted or read) and a file put in its place by a rename is opened instead.
TEST(FileDataSet, RefreshFollowsAFileThatShrinksGrowsOrIsReplaced) {
    TempFolder folder;
    const std::string path = folder.Write("live.bin", AsText(Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
    FileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    EXPECT_EQ(data.SampleCount(), 4);
    EXPECT_EQ(data.Refresh(), ImageChange::None);

    // Cutting the file to 4 bytes leaves two elements, and element 1 still reads 2.
    std::filesystem::resize_file(path, 4);
    EXPECT_EQ(data.Refresh(), ImageChange::Resized);
    EXPECT_EQ(data.SampleCount(), 2);
    EXPECT_EQ(data.GetElement(1).I().GetInt(), 2);

    {
        std::ofstream more(path, std::ios::binary | std::ios::app);
        more.write("\x07\x00\x08\x00\x09\x00", 6);
    }
    // Appending 6 bytes grows the file from 4 to 10 bytes: five elements, the last one 9.
    EXPECT_EQ(data.Refresh(), ImageChange::Resized);
    EXPECT_EQ(data.SampleCount(), 5);
    EXPECT_EQ(data.GetElement(4).I().GetInt(), 9);

    const std::string next = folder.Write("next.bin", AsText(Bytes{5, 0, 6, 0}));
    // The rename puts a different file at the same path; Refresh reopens it, so the data set stays
    // enabled and sees the new file's two elements.
    std::filesystem::rename(next, path);
    EXPECT_EQ(data.Refresh(), ImageChange::Replaced);
    EXPECT_TRUE(data.GetEnabled());
    EXPECT_EQ(data.SampleCount(), 2);
    EXPECT_EQ(data.GetElement(0).I().GetInt(), 5);

    // A replacement that cannot be opened leaves the data set closed, and says why.
    std::filesystem::remove(path);
    // A directory now stands at the path, so the reopen fails and leaves the data set closed with
    // no samples.
    std::filesystem::create_directory(path);
    EXPECT_THROW(data.Refresh(), CordaleException);
    EXPECT_FALSE(data.GetEnabled());
    EXPECT_EQ(data.SampleCount(), 0);
}

}  // namespace
}  // namespace korvane

// Edited values written back into a recording: encoded as the data holds them, refused
// when the encoding cannot hold them, and never written into a read-only recording.
#include "datasource/elementstore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "datasource/filedataset.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

// 16-bit words, little-endian.
std::string Words(std::initializer_list<std::uint16_t> words) {
    // Each word gives its low byte and then its high byte, so Words({0x1234}) gives the bytes
    // 0x34, 0x12.
    std::string bytes;
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<char>(w & 0xFF));
        bytes.push_back(static_cast<char>(w >> 8));
    }
    return bytes;
}

// Every setting is made before SetEnabled opens the file; an ASSERT in this void helper only
// returns from the helper, so the calling test goes on.
void Open(FileDataSet& data, const std::string& path, bool readOnly, int bits = 16,
          bool complex = false, PolarityType polarity = PolarityType::Signed) {
    data.SetFileName(path);
    data.SetBits(bits);
    data.SetComplex(complex);
    data.SetPolarity(polarity);
    data.SetReadOnly(readOnly);
    data.SetEnabled(true);
    ASSERT_TRUE(data.GetEnabled());
}

TEST(ElementStore, WritesNothingIntoAReadOnlyRecording) {
    TempFolder folder;
    const std::string path = folder.Write("r.bin", Words({1, 2, 3, 4}));
    // The times are taken before the data set opens the file, so a write made while opening or
    // closing would also show.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        FileDataSet data;
        Open(data, path, /*readOnly=*/true);
        // Element 1 holds 2; the store of 99 must be refused with a message that names the
        // read-only state, and the element must still read 2.
        const ElementStoreResult result = StoreElementValue(data, 1, 0, 99);
        EXPECT_FALSE(result.stored);
        EXPECT_NE(result.refusal.find("Read Only"), std::string::npos);
        EXPECT_EQ(data.GetElement(1).I().GetInt(), 2);
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(TempFolder::Read(path), Words({1, 2, 3, 4}));
    // Comparing both seconds and nanoseconds catches even a rewrite of the same bytes.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(ElementStore, IntegersKeepTheBitsAboveTheSignificantOnes) {
    TempFolder folder;
    // 12 significant bits; the top nibble of each word carries other information.
    const std::string path = folder.Write("r.bin", Words({0xA001, 0xB002, 0xC003}));
    {
        FileDataSet data;
        Open(data, path, false, 12);
        // -5 in 12-bit two's complement is 0xFFB; with the top nibble 0xB kept, the word becomes
        // 0xBFFB.
        EXPECT_TRUE(StoreElementValue(data, 1, 0, -5).stored);
        EXPECT_EQ(data.GetElement(1).I().GetInt(), -5);
        // Rounded to the nearest count.
        EXPECT_TRUE(StoreElementValue(data, 2, 0, 2046.6).stored);
        EXPECT_EQ(data.GetElement(2).I().GetInt(), 2047);
    }
    EXPECT_EQ(TempFolder::Read(path), Words({0xA001, 0xBFFB, 0xC7FF}));
}

TEST(ElementStore, RefusesWhatTheEncodingCannotHold) {
    TempFolder folder;
    const std::string original = Words({10, 20, 30});
    const std::string path = folder.Write("r.bin", original);
    // Each row is a value the encoding cannot hold: 12-bit signed spans -2048..2047, 8-bit
    // unsigned 0..255, the three-word file has indices 0..2, and NaN has no count.
    const struct {
        int bits;
        PolarityType polarity;
        std::int64_t index;
        double value;
    } refused[] = {
        {12, PolarityType::Signed, 0, 2048}, {12, PolarityType::Signed, 0, -2049},
        {8, PolarityType::Unsigned, 0, -1},  {8, PolarityType::Unsigned, 0, 256},
        {16, PolarityType::Signed, 3, 1},  // past the end: the file would grow
        {16, PolarityType::Signed, -1, 1},   {16, PolarityType::Signed, 0, std::nan("")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.value));
        FileDataSet data;
        // Every case reopens the same file, so a write from any refused case would show in the
        // final comparison.
        Open(data, path, false, c.bits, false, c.polarity);
        const ElementStoreResult result = StoreElementValue(data, c.index, 0, c.value);
        EXPECT_FALSE(result.stored);
        EXPECT_FALSE(result.refusal.empty());
    }
    EXPECT_EQ(TempFolder::Read(path), original);
}

TEST(ElementStore, ScaledValuesAndComplexParts) {
    TempFolder folder;
    // Two complex samples: (1, 2), (3, 4).
    const std::string path = folder.Write("r.bin", Words({1, 2, 3, 4}));
    {
        FileDataSet data;
        // Scale and offset are set before Open enables the data set; a stored value v becomes the
        // count (v - offset) / scale.
        data.SetScaleFactor(0.5f);
        data.SetOffset(10.0f);
        Open(data, path, false, 16, true);
        // 12 in units is (12 - 10) / 0.5 = 4 counts, written into Q only.
        EXPECT_TRUE(StoreElementValue(data, 1, 1, 12).stored);
        const ComplexSample read = data.GetElement(1);
        EXPECT_DOUBLE_EQ(read.I().GetDouble(), 3 * 0.5 + 10);
        EXPECT_DOUBLE_EQ(read.Q().GetDouble(), 12);
        // With scaling off the value is counts.
        data.SetScalingEnabled(false);
        EXPECT_TRUE(StoreElementValue(data, 0, 0, -7).stored);
    }
    // The 4 counts written to element 1's Q equal what it already held, so only the first word
    // differs from the original.
    EXPECT_EQ(TempFolder::Read(path), Words({0xFFF9, 2, 3, 4}));
}

TEST(ElementStore, FloatsAndBigEndianData) {
    TempFolder folder;
    const std::string path = folder.Write("r.bin", std::string(8, '\0'));
    {
        FileDataSet data;
        // Set up by hand, since Open sets no type.
        data.SetType(DataType::Float);
        data.SetBits(32);
        data.SetBigEndian(true);
        data.SetReadOnly(false);
        data.SetFileName(path);
        data.SetEnabled(true);
        ASSERT_TRUE(data.GetEnabled());
        EXPECT_TRUE(StoreElementValue(data, 1, 0, 1.5).stored);
        // 1e39 is beyond the largest float, about 3.4e38, so it is refused and element 0 stays
        // zero.
        EXPECT_FALSE(StoreElementValue(data, 0, 0, 1e39).stored);
        EXPECT_DOUBLE_EQ(data.GetElement(1).I().GetDouble(), 1.5);
    }
    // 1.5 as a big-endian float is 3F C0 00 00, at bytes 4..7, which is element 1.
    EXPECT_EQ(TempFolder::Read(path), std::string("\0\0\0\0\x3f\xc0\0\0", 8));
}

}  // namespace
}  // namespace korvane

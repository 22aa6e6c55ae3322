/*
 * Tests FindNextContinuityBreak, which walks one channel of a frame reader from a start frame and
 * compares each scaled sample with the one before it. A discontinuity is a step of at least the
 * threshold's magnitude. A duplicate is a pair of equal samples whose magnitude lies below it. The
 * result gives whether a pair matched, the index of its later sample (or where the scan ended) and
 * a job status. The cases cover read-block edges, channel choice and scaling, file framing, packet
 * streams of different lengths, NaN and infinity, and stop requests.
 */
#include "analysis/continuitysearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "datasource/packetfiledataset.h"
#include "datasource/packetwriter.h"
#include "recording.h"

namespace korvane {
namespace {

using testing::OpenRecording;
using testing::Recording;

// Makes a new reader for each call. The braces fill the request as test, channel, threshold,
// start.
ContinuitySearchResult Search(DataSet& data, ContinuityTest test, double threshold,
                              std::int64_t start, std::int32_t channel = 0) {
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    return FindNextContinuityBreak(*reader, {test, channel, threshold, start});
}

// The temporary folder holding the one-channel recording lives only for this call, so the search
// runs before the folder is removed.
ContinuitySearchResult Search(const std::vector<int>& words, ContinuityTest test, double threshold,
                              std::int64_t start = 0) {
    test::TempFolder folder;
    const auto data = OpenRecording(folder, Recording{{words}});
    return Search(*data, test, threshold, start);
}

constexpr auto kBreak = ContinuityTest::Discontinuity;
constexpr auto kDuplicate = ContinuityTest::Duplicate;

TEST(ContinuitySearch, StopsOnTheLaterSampleOfTheFirstPairThatPasses) {
    struct Case {
        const char* what;
        std::vector<int> words;
        ContinuityTest test;
        double threshold;
        std::int64_t start;
        bool found;
        std::int64_t index;
    };
    // In {0, 50, 160, 170} the steps are 50 and then 110, so the break is at index 2. In {1, 5, 5}
    // the pair 5, 5 lies below 100, so it is a duplicate at 2. When nothing matches, index is
    // where the scan ended: the frame count, or start + 1 when the start lies past the end.
    const Case cases[] = {
        {"jump of 110 at the third sample", {0, 50, 160, 170}, kBreak, 100, 0, true, 2},
        {"a jump equal to the threshold counts", {0, 100, 100}, kBreak, 100, 0, true, 1},
        {"downward jump", {500, 450, 300}, kBreak, 100, 0, true, 2},
        {"negative threshold acts as its magnitude", {0, 50, 160, 170}, kBreak, -100, 0, true, 2},
        {"a jump before the start is not seen", {0, 500, 510, 520}, kBreak, 100, 1, false, 4},
        {"no jump: runs out at the frame count", {0, 10, 20, 30, 40}, kBreak, 100, 0, false, 5},
        {"small equal neighbours", {1, 5, 5}, kDuplicate, 100, 0, true, 2},
        {"large equal neighbours are no duplicate", {200, 200, 7}, kDuplicate, 100, 0, false, 3},
        {"negative duplicate below the magnitude", {3, -5, -5}, kDuplicate, -100, 0, true, 2},
        {"duplicate at the threshold's magnitude is none",
         {100, 100},
         kDuplicate,
         100,
         0,
         false,
         2},
        {"start on the last sample: nothing to compare", {0, 500}, kBreak, 100, 1, false, 2},
        {"start past the end", {0, 500}, kBreak, 100, 9, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContinuitySearchResult r = Search(c.words, c.test, c.threshold, c.start);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.index, c.index);
        // A search that finds nothing still reports Complete.
        EXPECT_EQ(r.status, JobStatus::Complete);
    }
}

// The pair that holds the break may straddle two blocks of the bulk read, or sit at either
// end of one.
TEST(ContinuitySearch, FindsABreakAcrossReadBlockBoundaries) {
    constexpr std::int64_t kBlock = FrameReader::kMaxBlockFrames;
    // Starts and break positions sit on and beside block edges, so the compared pair may span two
    // reads, or open or close one.
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{1}, kBlock - 1, kBlock + 3}) {
        for (const std::int64_t at : {start + 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock,
                                      2 * kBlock + 1, 3 * kBlock - 1}) {
            // A break at or before the start cannot be seen, so those combinations are skipped.
            if (at <= start) {
                continue;
            }
            SCOPED_TRACE("start " + std::to_string(start) + ", break at " + std::to_string(at));
            std::vector<int> words(3 * kBlock);
            std::vector<int> duplicates(3 * kBlock);
            for (std::size_t i = 0; i < words.size(); ++i) {
                // Steps of 1 and wraps of 63 both stay under the threshold of 100, so only the
                // 1000 added from at onward makes a jump. The duplicates channel has no equal
                // neighbours until at copies at - 1, and 10000 is above every one of its values.
                words[i] = static_cast<int>(i % 64);  // steps of 1, wraps by 63
                duplicates[i] = static_cast<int>(i % 2000);
            }
            for (std::size_t i = static_cast<std::size_t>(at); i < words.size(); ++i) {
                words[i] += 1000;
            }
            duplicates[static_cast<std::size_t>(at)] = duplicates[static_cast<std::size_t>(at - 1)];
            EXPECT_EQ(Search(words, kBreak, 100, start).index, at);
            EXPECT_TRUE(Search(words, kBreak, 100, start).found);
            const ContinuitySearchResult dup = Search(duplicates, kDuplicate, 10000, start);
            EXPECT_TRUE(dup.found);
            EXPECT_EQ(dup.index, at);
        }
    }
}

TEST(ContinuitySearch, ComparesScaledValuesOfTheChosenChannel) {
    test::TempFolder folder;
    // Channel 1 jumps by 40 counts at frame 3; channel 0 never moves.
    const auto data = OpenRecording(folder, Recording{{{7, 7, 7, 7, 7}, {0, 0, 0, 40, 40}}});
    // Unscaled, the step of 40 stays below the threshold of 100.
    EXPECT_EQ(Search(*data, kBreak, 100, 0, 1).found, false);
    data->SetScaleFactor(5.0F);  // 40 counts are now 200
    const ContinuitySearchResult r = Search(*data, kBreak, 100, 0, 1);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.index, 3);
    EXPECT_FALSE(Search(*data, kBreak, 100, 0, 0).found);
    // A two-channel recording has no channel 2, so the search fails rather than completing.
    EXPECT_EQ(Search(*data, kBreak, 100, 0, 2).status, JobStatus::Failed);
}

TEST(ContinuitySearch, SkipsHeadersAndEventFraming) {
    // 6 header bytes, then events of a 2-byte event header and two 16-bit channels; the
    // framing bytes hold large numbers that would read as jumps.
    std::string bytes(6, '\x7f');
    // Channel 1 steps by 10, 10, 370 and 10, so the break is at index 3. Channel 0 holds 5 in
    // every event: that gives a duplicate at index 1, and with no break the scan ends at the frame
    // count, 5.
    const int channel1[] = {10, 20, 30, 400, 410};
    for (const int value : channel1) {
        bytes += "\x7f\x7f";                  // event header
        bytes += std::string("\x05\x00", 2);  // channel 0: 5
        // Each 16-bit sample is written low byte first.
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    test::TempFolder folder;
    FileDataSet data;
    data.SetHeader(6);
    data.SetEventHeader(2);
    data.SetChannels(2);
    data.SetBits(16);
    data.SetFileName(folder.Write("framed.bin", bytes));
    data.SetEnabled(true);
    const ContinuitySearchResult jump = Search(data, kBreak, 100, 0, 1);
    EXPECT_TRUE(jump.found);
    EXPECT_EQ(jump.index, 3);
    const ContinuitySearchResult same = Search(data, kDuplicate, 100, 0, 0);
    EXPECT_TRUE(same.found);
    EXPECT_EQ(same.index, 1);
    EXPECT_EQ(Search(data, kBreak, 100, 0, 0).index, 5);
}

// Streams of a packet file need not be equally long: past a stream's own end the read
// delivers zeros, which are no samples and so no jump.
TEST(ContinuitySearch, EachPacketStreamEndsAtItsOwnLength) {
    // Interleaves two values per frame, a + k and b + k, for count frames.
    const auto frames = [](std::uint16_t a, std::uint16_t b, int count) {
        std::vector<std::uint16_t> values;
        for (int k = 0; k < count; ++k) {
            values.push_back(static_cast<std::uint16_t>(a + k));
            values.push_back(static_cast<std::uint16_t>(b + k));
        }
        return values;
    };
    test::PacketWriter file(2);
    file.Alert(1, 2, {3});  // an alert before any data
    // Device 1 ends up with 12 frames over three packets and device 2 with only 4. The reader
    // reports these as the lengths of channel 0 and channel 2.
    file.Packet(1, test::PackValues16(frames(100, 200, 4)));
    file.Packet(2, test::PackValues16(frames(300, 400, 4)));
    for (int p = 1; p < 3; ++p) {
        // Each later packet continues the count at 100 + 4p, so the step stays 1 across packets.
        std::vector<std::uint16_t> later = frames(100 + 4 * p, 200 + 4 * p, 4);
        if (p == 2) {
            // Index 4 of the interleaved list is the first value of this packet's frame 2, which
            // is channel 0's frame 8 + 2 = 10. There, 109 is followed by 900.
            later[4] = 900;  // device 1, value 0, frame 10 jumps
        }
        file.Packet(1, test::PackValues16(later));
    }
    test::TempFolder folder;
    PacketFileDataSet data;
    data.SetFileName(folder.Write("streams.pkt", file.Bytes()));
    data.SetChannels(4);
    data.SetDevices(2);
    data.SetBits(16);
    data.SetEnabled(true);
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    ASSERT_EQ(reader->ChannelFrames(0), 12);
    ASSERT_EQ(reader->ChannelFrames(2), 4);

    const ContinuitySearchResult jump = Search(data, kBreak, 100, 0, 0);
    EXPECT_TRUE(jump.found);
    EXPECT_EQ(jump.index, 10);
    for (const std::int32_t channel : {2, 3}) {
        SCOPED_TRACE(channel);
        // Channels 2 and 3 stop at their own 4 frames and the zeros past that are not compared.
        // Otherwise the drop to 0 would count as a jump, and the zero pairs as a duplicate below
        // 1000.
        const ContinuitySearchResult shortStream = Search(data, kBreak, 100, 0, channel);
        EXPECT_FALSE(shortStream.found);
        EXPECT_EQ(shortStream.index, 4);
        EXPECT_FALSE(Search(data, kDuplicate, 1000, 0, channel).found);
    }
}

TEST(ContinuitySearch, NanBesideANumberIsADiscontinuityTwoNansAreNoDuplicate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> values;
        ContinuityTest test;
        bool found;
        std::int64_t index;
    };
    // NaN beside a number counts as a break, but two NaNs are neither a break nor a duplicate. An
    // infinity beside a number jumps; two infinities do not, and they are not below 100, so they
    // are no duplicate.
    const Case cases[] = {
        {"number then NaN", {1, 1, nan, nan}, kBreak, true, 2},
        {"NaN then number", {nan, nan, 1, 1}, kBreak, true, 2},
        {"NaNs are no jump", {nan, nan, nan}, kBreak, false, 3},
        {"NaNs are no duplicate", {nan, nan, 2, 3}, kDuplicate, false, 4},
        {"infinity beside a number jumps", {1, inf}, kBreak, true, 1},
        {"infinities are no jump", {inf, inf}, kBreak, false, 2},
        {"infinities are too large to duplicate", {inf, inf}, kDuplicate, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        std::string bytes(c.values.size() * sizeof(float), '\0');
        // The floats go into the file byte for byte and are read back as 32-bit float samples.
        std::memcpy(bytes.data(), c.values.data(), bytes.size());
        FileDataSet data;
        data.SetType(DataType::Float);
        data.SetBits(32);
        data.SetFileName(folder.Write("float.bin", bytes));
        data.SetEnabled(true);
        const ContinuitySearchResult r = Search(data, c.test, 100, 0);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.index, c.index);
    }
}

TEST(ContinuitySearch, AStoppedSearchReportsTheLastSampleCompared) {
    // Five blocks of one constant value hold no break, so only a stop can end this search early.
    std::vector<int> words(5 * FrameReader::kMaxBlockFrames, 3);
    test::TempFolder folder;
    const auto data = OpenRecording(folder, Recording{{words}});
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();

    std::stop_source before;
    // A stop requested before the call cancels at once and leaves the index at the start, 10.
    before.request_stop();
    ContinuitySearchResult r =
        FindNextContinuityBreak(*reader, {kBreak, 0, 100, 10}, before.get_token());
    EXPECT_EQ(r.status, JobStatus::Cancelled);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.index, 10);

    // Stopped from the progress report, as the window's Ctrl does: somewhere past the
    // start, before the end, and on a sample that was compared.
    std::stop_source during;
    std::int64_t reported = 0;
    r = FindNextContinuityBreak(*reader, {kBreak, 0, 100, 10}, during.get_token(),
                                [&](std::int64_t done, std::int64_t) {
                                    reported = done;
                                    if (done >= 2 * FrameReader::kMaxBlockFrames) {
                                        during.request_stop();
                                    }
                                });
    EXPECT_EQ(r.status, JobStatus::Cancelled);
    EXPECT_FALSE(r.found);
    EXPECT_GT(r.index, 10);
    EXPECT_LT(r.index, reader->ChannelFrames(0) - 1);
    // The index is the last sample compared: the start plus the count reported, less one.
    EXPECT_EQ(r.index, 10 + reported - 1);
}

}  // namespace
}  // namespace korvane

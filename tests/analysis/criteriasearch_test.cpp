#include "analysis/criteriasearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <stop_token>
#include <vector>

#include "analysis/adcstats.h"
#include "datasource/datasetfactory.h"
#include "datasource/framereader.h"
#include "datasource/packetwriter.h"
#include "recording.h"

namespace korvane {
namespace {

using testing::OpenRecording;
using testing::Recording;

constexpr std::size_t kFrames = 64 * 256;

// A tone of 61 cycles per 256 frames (its band well away from DC) with a little noise; from
// `change` on, `later` alters each value (more noise, a DC step).
std::vector<int> Channel(std::size_t change,
                         const std::function<double(double, std::mt19937&)>& later) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int> words(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        double value = 8000 * std::sin(2 * std::numbers::pi * 61 * double(i) / 256) + noise(random);
        if (i >= change) {
            value = later(value, random);
        }
        words[i] = static_cast<int>(std::lround(value));
    }
    return words;
}

FrequencyOptions SearchOptions() {
    FrequencyOptions options;
    options.pointsIndex = 1;  // 256 points
    options.keepDc = false;
    return options;
}

CriteriaSearchRequest Request(const FrequencyOptions& options, Criterion criterion,
                              double threshold, double leap) {
    CriteriaSearchRequest request;
    request.options = options;
    request.criterion = criterion;
    request.threshold = threshold;
    request.leap = leap;
    return request;
}

TEST(CriteriaSearch, EachCriterionAndItsDirection) {
    AdcFigures f;
    f.snr = 60;
    f.sinad = 55;
    f.enob = 9;
    f.sfdr = 70;
    f.thdPercent = 0.5;
    struct Case {
        Criterion criterion;
        double threshold;
        bool fails;
    };
    const Case cases[] = {
        {Criterion::Snr, 60.5, true},  {Criterion::Snr, 60, false},  {Criterion::Sinad, 56, true},
        {Criterion::Sinad, 54, false}, {Criterion::Enob, 9.1, true}, {Criterion::Enob, 9, false},
        {Criterion::Sfdr, 71, true},   {Criterion::Sfdr, 69, false}, {Criterion::Thd, 0.4, true},
        {Criterion::Thd, 0.5, false},  // THD fails above
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameFailsCriterion(c.criterion, c.threshold, f), c.fails)
            << static_cast<int>(c.criterion) << " " << c.threshold;
    }
    EXPECT_EQ(CriterionOf(4), Criterion::Thd);
    EXPECT_EQ(CriterionOf(5), Criterion::Snr);
    EXPECT_EQ(CriterionOf(-1), Criterion::Snr);
}

TEST(CriteriaSearch, StopsAtTheFirstFrameWhoseSnrDropped) {
    test::TempFolder folder;
    const std::size_t half = kFrames / 2;
    Recording recording;
    recording.values = {Channel(half, [](double v, std::mt19937& r) {
        return v + std::normal_distribution<double>(0.0, 300.0)(r);
    })};
    auto data = OpenRecording(folder, recording);
    data->SetChannel(0);

    FrequencyOptions options = SearchOptions();
    AdcStats analyser;
    std::vector<double> polled;
    const CriteriaSearchResult result = FindNextCriteriaViolation(
        analyser, *data->MakeFrameReader(), Request(options, Criterion::Snr, 50, 256), {},
        [&](std::int64_t next, std::int64_t total) {
            polled.push_back(double(next));
            EXPECT_EQ(total, std::int64_t(kFrames));
        });
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.status, JobStatus::Complete);
    EXPECT_EQ(result.offset, double(half));
    // From one frame after the offset, one leap at a time, polled after each frame.
    EXPECT_EQ(result.frames, std::int64_t(half / 256));
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(polled.front(), 512);
    EXPECT_EQ(polled.back(), double(half + 256));

    // The page measures the same: the frame found fails there, the one before passes.
    AdcStats page;
    ConfigureFrequencyAnalyser(page, options);
    options.offset = double(half);
    AnalyseFrequencyChannel(page, *data->MakeFrameReader(), 0, options);
    EXPECT_LT(page.Snr(), 50);
    options.offset = double(half - 256);
    AnalyseFrequencyChannel(page, *data->MakeFrameReader(), 0, options);
    EXPECT_GT(page.Snr(), 50);
}

TEST(CriteriaSearch, MeasuresWithThePagesKeepDcSetting) {
    // A DC step halfway counts as noise only with Keep Dc on, as on the page.
    test::TempFolder folder;
    const std::size_t half = kFrames / 2;
    Recording recording;
    recording.values = {Channel(half, [](double v, std::mt19937&) { return v + 400; })};
    auto data = OpenRecording(folder, recording);

    FrequencyOptions options = SearchOptions();
    options.window = FftWindow::None;
    AdcStats analyser;
    const CriteriaSearchResult ignored = FindNextCriteriaViolation(
        analyser, *data->MakeFrameReader(), Request(options, Criterion::Snr, 50, 256));
    EXPECT_FALSE(ignored.found);
    options.keepDc = true;
    const CriteriaSearchResult found = FindNextCriteriaViolation(
        analyser, *data->MakeFrameReader(), Request(options, Criterion::Snr, 50, 256));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.offset, double(half));
}

TEST(CriteriaSearch, EndOfDataAndStopRequests) {
    test::TempFolder folder;
    Recording recording;
    recording.values = {Channel(kFrames, {})};
    auto data = OpenRecording(folder, recording);
    FrequencyOptions options = SearchOptions();
    options.offset = 1000;
    AdcStats analyser;

    // Nothing fails: every frame that fits in the data, and the offset left at the last
    // one examined. A frame running past the end (16256) would be half zeros and fail.
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();
    const CriteriaSearchResult end =
        FindNextCriteriaViolation(analyser, *reader, Request(options, Criterion::Sfdr, 10, 3000));
    EXPECT_FALSE(end.found);
    EXPECT_EQ(end.status, JobStatus::Complete);
    EXPECT_EQ(end.frames, 5);  // 1256, 4256, ..., 13256
    EXPECT_EQ(end.offset, 13256);

    // No frame after the one shown fits: nothing is examined and the offset stays.
    options.offset = double(kFrames - 300);
    const CriteriaSearchResult none =
        FindNextCriteriaViolation(analyser, *reader, Request(options, Criterion::Sfdr, 10, 3000));
    EXPECT_EQ(none.frames, 0);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.offset, double(kFrames - 300));
    options.offset = 1000;

    // Ctrl or Escape at the first report: that frame is the last one.
    std::stop_source stop;
    const CriteriaSearchResult stopped = FindNextCriteriaViolation(
        analyser, *reader, Request(options, Criterion::Sfdr, 10, 100), stop.get_token(),
        [&](std::int64_t, std::int64_t) { stop.request_stop(); });
    EXPECT_EQ(stopped.status, JobStatus::Cancelled);
    EXPECT_FALSE(stopped.found);
    EXPECT_EQ(stopped.frames, 1);
    EXPECT_EQ(stopped.offset, 1256);
}

// In a packet file the searched channel's stream may end before another's: frames past its
// own end would be zeros, fail, and be reported as a find the page cannot show.
TEST(CriteriaSearch, EndsWhereTheChannelsOwnStreamEnds) {
    test::TempFolder folder;
    const std::vector<int> tone = Channel(kFrames, {});
    const auto packets = [&](std::size_t first, std::size_t count) {
        return test::PackValues16(std::vector<std::uint16_t>(tone.begin() + first,
                                                             tone.begin() + first + count));
    };
    test::PacketWriter file(2);
    file.Alert(0x1, 1, {1});
    for (std::size_t first = 0; first < 2000; first += 100) {
        file.Packet(7, packets(first, 100));
        if (first < 600) {
            file.Packet(3, packets(first, 100));  // stream 3, channel 0: 600 samples
        }
    }
    auto data = CreateDataSetOfKind(2, 0);
    data->SetFileName(folder.Write("uneven.pkt", file.Bytes()));
    data->SetChannels(2);
    data->SetDevices(2);
    data->SetBits(16);
    data->SetEnabled(true);
    const std::unique_ptr<FrameReader> reader = data->MakeFrameReader();
    ASSERT_EQ(reader->ChannelFrames(0), 600);
    ASSERT_EQ(reader->ChannelFrames(1), 2000);

    AdcStats analyser;
    FrequencyOptions options = SearchOptions();
    CriteriaSearchRequest request = Request(options, Criterion::Sfdr, 10, 256);
    const CriteriaSearchResult shortStream = FindNextCriteriaViolation(analyser, *reader, request);
    EXPECT_FALSE(shortStream.found);
    EXPECT_EQ(shortStream.frames, 1);  // 256..511; 512 would run past 600
    request.channel = 1;
    const CriteriaSearchResult longStream = FindNextCriteriaViolation(analyser, *reader, request);
    EXPECT_FALSE(longStream.found);
    EXPECT_EQ(longStream.frames, 6);  // 256, 512, ..., 1536
}

}  // namespace
}  // namespace korvane

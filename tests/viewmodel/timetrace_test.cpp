#include "viewmodel/timetrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stop_token>
#include <vector>

#include "../datasource/memorydataset.h"
#include "../datasource/packetwriter.h"
#include "datasource/framereader.h"
#include "datasource/packetfiledataset.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

constexpr double kNull = 0.0001234567;

// An open data set of 16-bit signed frames; frames[i][c] is channel c of frame i (with
// complex data, I and Q alternate within a frame).
std::unique_ptr<test::MemoryDataSet> MakeDataSet(const std::vector<std::vector<int>>& frames,
                                                 int channels, bool complex = false) {
    std::vector<std::uint8_t> image;
    for (const auto& frame : frames) {
        for (int value : frame) {
            const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
            image.push_back(static_cast<std::uint8_t>(word & 0xFF));
            image.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }
    auto dataSet = std::make_unique<test::MemoryDataSet>(std::move(image));
    dataSet->SetChannels(channels);
    dataSet->SetComplex(complex);
    dataSet->SetNullDataValue(kNull);
    dataSet->SetEnabled(true);
    return dataSet;
}

// One channel whose frame i holds value(i).
template <typename F>
std::unique_ptr<test::MemoryDataSet> OneChannel(int frames, F value) {
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < frames; ++i) {
        rows.push_back({value(i)});
    }
    return MakeDataSet(rows, 1);
}

TimePlotRequest RequestFor(DataSet& dataSet, double offset, double span) {
    TimePlotRequest request;
    request.offset = offset;
    request.span = span;
    request.sampleCount = dataSet.SampleCount();
    request.extent = static_cast<double>(request.sampleCount);
    request.channels = dataSet.GetChannels();
    request.complex = dataSet.GetComplex();
    request.bits = dataSet.GetBits();
    request.analysedChannel = dataSet.GetChannel();
    request.nullValue = kNull;
    return request;
}

double Y(const TimePlotData& data, int subset, int point) {
    return data.y[static_cast<std::size_t>(subset) * kTracePoints + point];
}
double X(const TimePlotData& data, int subset, int point) {
    return data.x[static_cast<std::size_t>(subset) * kTracePoints + point];
}

TEST(TraceValue, ByType) {
    const ComplexSample iq(Sample::FromInt(3), Sample::FromInt(4));
    EXPECT_EQ(TraceValue(iq, TraceKind::Real, 0, kNull, false), 3);
    EXPECT_EQ(TraceValue(iq, TraceKind::Magnitude, 0, kNull, false), 5);
    EXPECT_NEAR(TraceValue(ComplexSample(Sample::FromInt(0), Sample::FromInt(2)), TraceKind::Phase,
                           0, kNull, false),
                90, 1e-12);
    // A zero magnitude is not drawn.
    EXPECT_EQ(TraceValue(ComplexSample{}, TraceKind::Magnitude, 0, kNull, false), kNull);
    // Nor is one with a part at the null value.
    ComplexSample nullPart(Sample::FromInt(0), Sample::FromInt(0));
    nullPart[0].SetType(DataType::Float);
    nullPart[0].SetDouble(kNull);
    nullPart[1] = Sample::FromInt(5);
    const double nullAsFloat = static_cast<float>(kNull);
    EXPECT_EQ(TraceValue(nullPart, TraceKind::Magnitude, 0, nullAsFloat, false), nullAsFloat);
    // Bits of 5 (binary 101): set bits sit half a step above their number.
    const ComplexSample five(Sample::FromInt(5), Sample{});
    EXPECT_EQ(TraceValue(five, TraceKind::Bit, 0, kNull, false), 0.5);
    EXPECT_EQ(TraceValue(five, TraceKind::Bit, 1, kNull, false), 1);
    EXPECT_EQ(TraceValue(five, TraceKind::Bit, 2, kNull, false), 2.5);
    // Unsigned 32-bit payloads read as unsigned.
    const ComplexSample top(Sample(0xFFFFFFFFu, DataType::Int), Sample{});
    EXPECT_EQ(TraceValue(top, TraceKind::Real, 0, kNull, true), 4294967295.0);
}

TEST(TimePlotPass, PairsPutTheExtremeNearerThePreviousPointFirst) {
    // Span 2000: two frames per pair; the first pair also takes the frame the null-value
    // start of the accumulator adds.
    auto dataSet = OneChannel(4000, [](int i) {
        switch (i) {
            case 3:
                return 50;
            case 4:
                return -40;
            case 5:
                return -30;
            case 6:
                return 60;
            default:
                return 0;
        }
    });
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), RequestFor(*dataSet, 0, 2000));
    // Pair 0 starts from the null value, which stays undrawn as its first point.
    EXPECT_EQ(Y(data, 0, 0), kNull);
    EXPECT_EQ(Y(data, 0, 1), 0);
    EXPECT_EQ(Y(data, 0, 2), -40);  // previous 0: -40 is nearer than 50
    EXPECT_EQ(Y(data, 0, 3), 50);
    EXPECT_EQ(Y(data, 0, 4), 60);  // previous 50: 60 is nearer than -30
    EXPECT_EQ(Y(data, 0, 5), -30);
    EXPECT_EQ(Y(data, 0, 6), -30);  // the pair's range starts at the previous point
    EXPECT_EQ(Y(data, 0, 7), 0);
}

TEST(TimePlotPass, ASpanBelowAThousandCarriesTheFractionAndRepeatsValues) {
    auto dataSet = OneChannel(2000, [](int i) { return 10 * i; });
    TimePlotRequest request = RequestFor(*dataSet, 0, 500);
    request.gatherStatistics = true;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    // Half a frame per pair: pair 0 reads frame 0, pair 1 frame 1 (the null-value start
    // tips it over), then every other pair reads one frame and the rest repeat.
    EXPECT_EQ(Y(data, 0, 1), 0);
    EXPECT_EQ(Y(data, 0, 3), 10);
    EXPECT_EQ(Y(data, 0, 4), 10);  // pair 2 reads nothing: both points repeat
    EXPECT_EQ(Y(data, 0, 5), 10);
    EXPECT_EQ(Y(data, 0, 7), 20);
    EXPECT_EQ(Y(data, 0, 8), 20);
    // Every frame of the window is read once and none beyond it: the last pair, which
    // would read frame 500, repeats frame 499.
    EXPECT_EQ(Y(data, 0, 1997), 4990);
    EXPECT_EQ(Y(data, 0, 1999), 4990);
    EXPECT_EQ(data.statistics.Count(), 500u);
}

TEST(TimePlotPass, AWindowEndingAtTheEndOfTheSetReadsNothingBeyondIt) {
    auto dataSet = OneChannel(3000, [](int i) { return 100 + i % 10; });
    TimePlotRequest request = RequestFor(*dataSet, 1000, 2000);
    request.gatherStatistics = true;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    EXPECT_EQ(data.statistics.Count(), 2000u);
    EXPECT_EQ(data.statistics.Minimum(), 100);
    EXPECT_EQ(Y(data, 0, 1999), 109);
}

TEST(TimePlotPass, XRunsOverTheWindowInChartUnits) {
    auto dataSet = OneChannel(5000, [](int) { return 1; });
    TimePlotRequest request = RequestFor(*dataSet, 100, 1000);
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    EXPECT_EQ(data.windowStartX, 100);
    EXPECT_EQ(data.windowWidthX, 1000);
    EXPECT_EQ(X(data, 0, 0), 100);
    EXPECT_EQ(X(data, 0, 1), 100.5);
    EXPECT_EQ(X(data, 0, 1999), 100 + 1999 * 0.5);

    // In milliseconds at 1000 kHz: frame 100 is at 0.1 ms.
    request.extent = TimeExtent(5000, true, 1000);
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    EXPECT_DOUBLE_EQ(data.windowStartX, 0.1);
    EXPECT_DOUBLE_EQ(X(data, 0, 2), 0.1 + 2 * 0.0005);
}

TEST(TimePlotPass, ADisabledAnalysedChannelCountsButDrawsNothing) {
    std::vector<std::vector<int>> frames;
    for (int i = 0; i < 3000; ++i) {
        frames.push_back({1, 100 + i % 7});
    }
    auto dataSet = MakeDataSet(frames, 2);
    dataSet->SetChannel(1);
    TimePlotRequest request = RequestFor(*dataSet, 0, 2000);
    request.graphEnable = 0b01;
    request.gatherStatistics = true;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);

    EXPECT_EQ(Y(data, 0, 1), 1);
    for (int p = 0; p < kTracePoints; ++p) {
        ASSERT_EQ(Y(data, 1, p), kNull) << p;
    }
    EXPECT_EQ(data.statistics.Count(), 2000u);
    EXPECT_EQ(data.statistics.Minimum(), 100);
    EXPECT_EQ(data.statistics.Maximum(), 106);
    // The data set is left on the analysed channel.
    EXPECT_EQ(dataSet->GetChannel(), 1);
}

TEST(TimePlotPass, ComplexDataFillsMagnitudePhaseAndTheConstellationButNotTheDiagonal) {
    std::vector<std::vector<int>> frames;
    for (int i = 0; i < 1000; ++i) {
        // Every frame has I == Q on the first half of the window, I = 3, Q = 4 after it.
        frames.push_back(i < 500 ? std::vector<int>{7, 7} : std::vector<int>{3, 4});
    }
    auto dataSet = MakeDataSet(frames, 1, true);
    TimePlotRequest request = RequestFor(*dataSet, 0, 1000);
    request.constellationSeed = 0;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);

    ASSERT_EQ(data.subsets, 2);
    ASSERT_EQ(data.constellationSubsets, 1);
    EXPECT_NEAR(Y(data, 0, 1001), 5, 1e-12);  // magnitude of (3, 4)
    EXPECT_NEAR(Y(data, 1, 1001), std::atan2(4.0, 3.0) * 180 / 3.141592653589793, 1e-9);
    EXPECT_NEAR(Y(data, 1, 1), 45, 1e-9);
    // (7, 7) lies on the diagonal and is never drawn; (3, 4) is.
    int drawn = 0;
    for (int p = 0; p < kTracePoints; ++p) {
        const double i = data.constellationX[static_cast<std::size_t>(p)];
        const double q = data.constellationY[static_cast<std::size_t>(p)];
        if (i == kNull) {
            EXPECT_EQ(q, kNull);
            continue;
        }
        ++drawn;
        EXPECT_EQ(i, 3);
        EXPECT_EQ(q, 4);
    }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, kTracePoints);
}

TEST(TimePlotPass, ConstellationKeepsTheExtremesTheCounterAsksFor) {
    // Two frames per pair; each pair holds I = -k and I = +k (Q = 100 keeps it off the
    // diagonal). With seed 0 pair 1 is mode 1 (min, max) and pair 2 mode 2 (max, max).
    std::vector<std::vector<int>> frames;
    for (int i = 0; i < 2100; ++i) {
        const int k = (i + 1) / 2;
        frames.push_back({i % 2 == 1 ? -k : k, 100});
    }
    auto dataSet = MakeDataSet(frames, 1, true);
    TimePlotRequest request = RequestFor(*dataSet, 0, 2000);
    request.constellationSeed = 0;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    const auto i = [&](int point) { return data.constellationX[static_cast<std::size_t>(point)]; };
    // Pair 1 reads frames 3 (I -2) and 4 (I 2).
    EXPECT_EQ(i(2), -2);
    EXPECT_EQ(i(3), 2);
    // Pair 2 reads frames 5 (-3) and 6 (3): both kept samples move up to 3.
    EXPECT_EQ(i(4), 3);
    EXPECT_EQ(i(5), 3);
}

TEST(TimePlotPass, BitViewDrawsOneTraceAHalfStepUpPerSetBit) {
    std::vector<std::vector<int>> frames(2000, std::vector<int>{0b101, 9});
    auto dataSet = MakeDataSet(frames, 2);
    dataSet->SetBits(12);
    TimePlotRequest request = RequestFor(*dataSet, 0, 1000);
    request.bitView = true;
    request.bitViewChannel = 0;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    ASSERT_EQ(data.subsets, 2 + 12);
    EXPECT_EQ(Y(data, 2, 1), 0.5);
    EXPECT_EQ(Y(data, 3, 1), 1);
    EXPECT_EQ(Y(data, 4, 1), 2.5);
    EXPECT_EQ(Y(data, 5, 1), 3);
    EXPECT_EQ(Y(data, 1, 1), 9);
    EXPECT_TRUE(dataSet->GetScalingEnabled());
}

TEST(TimePlotPass, AStopEndsEveryTraceWithThePairBeingBuilt) {
    std::vector<std::vector<int>> frames(30000, std::vector<int>{1, 2});
    auto dataSet = MakeDataSet(frames, 2);
    const TimePlotRequest request = RequestFor(*dataSet, 0, 20000);

    // Stopped before it starts: nothing is read and nothing drawn.
    std::stop_source early;
    early.request_stop();
    TimePlotData data = RunTimePlotPass(*dataSet->MakeFrameReader(), request, early.get_token());
    EXPECT_EQ(data.status, JobStatus::Cancelled);
    for (int p = 0; p < kTracePoints; ++p) {
        ASSERT_EQ(Y(data, 0, p), kNull);
        ASSERT_EQ(Y(data, 1, p), kNull);
    }

    // Stopped after the first block: 20 frames a pair (21 in the first), so 4096 frames
    // complete pairs 0 to 203 and end pair 204 early; every trace stops at the same place.
    std::stop_source later;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request, later.get_token(),
                           [&](std::int64_t, std::int64_t) { later.request_stop(); });
    EXPECT_EQ(data.status, JobStatus::Cancelled);
    ASSERT_EQ(FrameReader::kMaxBlockFrames, 4096);
    for (int subset = 0; subset < 2; ++subset) {
        EXPECT_EQ(Y(data, subset, 409), subset + 1);
        EXPECT_EQ(Y(data, subset, 410), kNull);
        EXPECT_EQ(Y(data, subset, 1999), kNull);
    }
}

TEST(TimePlotPass, AWindowPastTheEndOfTheDataReadsNothingThere) {
    auto dataSet = OneChannel(1500, [](int) { return 7; });
    TimePlotRequest request = RequestFor(*dataSet, 500, 2000);
    request.gatherStatistics = true;
    const TimePlotData data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    EXPECT_EQ(data.status, JobStatus::Complete);
    // Frames 500 to 1499 are read; beyond the data there are no zeros, only the last point
    // repeated.
    EXPECT_EQ(data.statistics.Count(), 1000u);
    EXPECT_EQ(data.statistics.Minimum(), 7);
    EXPECT_EQ(Y(data, 0, 999), 7);
    EXPECT_EQ(Y(data, 0, 1999), 7);
}

// Two devices of a packet file, the second stream shorter: each trace reads its own
// channel to its own end and counts nothing beyond it.
TEST(TimePlotPass, EachChannelEndsWhereItsOwnStreamEnds) {
    test::TempFolder folder;
    test::PacketWriter file(2);
    for (int p = 0; p < 10; ++p) {
        file.Packet(1, test::PackValues16(std::vector<std::uint16_t>(100, 11)));
        if (p < 6) {
            file.Packet(2, test::PackValues16(std::vector<std::uint16_t>(100, 22)));
        }
    }
    PacketFileDataSet dataSet;
    dataSet.SetFileName(folder.Write("two.pkt", file.Bytes()));
    dataSet.SetChannels(2);
    dataSet.SetDevices(2);
    dataSet.SetEnabled(true);
    dataSet.SetChannel(1);
    ASSERT_EQ(dataSet.SampleCount(), 600);
    dataSet.SetChannel(0);
    ASSERT_EQ(dataSet.SampleCount(), 1000);

    TimePlotRequest request = RequestFor(dataSet, 0, 1000);
    request.analysedChannel = 1;
    request.gatherStatistics = true;
    const TimePlotData data = RunTimePlotPass(*dataSet.MakeFrameReader(), request);
    EXPECT_EQ(data.statistics.Count(), 600u);
    EXPECT_EQ(data.statistics.Minimum(), 22);
    for (int p = 1; p < kTracePoints; ++p) {
        ASSERT_EQ(Y(data, 0, p), 11) << p;
        ASSERT_EQ(Y(data, 1, p), 22) << p;
    }
}

TEST(Seams, FallWhereTheSampleStartsOnAMultipleOfTheSeamSize) {
    // Header 8, events of 4 bytes (two 2-byte channels), seams every 16 bytes.
    const SeamLayout layout{8, 4, 0, 2, 16};
    EXPECT_EQ(SeamAt(layout, 2, 0), 1);  // byte 16
    EXPECT_EQ(SeamAt(layout, 6, 0), 2);  // byte 32
    EXPECT_FALSE(SeamAt(layout, 3, 0));
    EXPECT_FALSE(SeamAt(layout, 2, 1));  // byte 18
    EXPECT_FALSE(SeamAt({8, 4, 0, 2, 0}, 2, 0));

    // Through the pass: one mark per seam on the channel whose samples hit them.
    std::vector<std::vector<int>> frames(1000, std::vector<int>{0, 0});
    auto dataSet = MakeDataSet(frames, 2);
    TimePlotRequest request = RequestFor(*dataSet, 0, 1000);
    request.annotateSeams = true;
    request.seams = {0, 4, 0, 2, 1024};
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    std::vector<std::int64_t> keys;
    for (const TimeMark& mark : data.marks) {
        keys.push_back(mark.key);
        EXPECT_EQ(mark.color, request.seamColor);
        EXPECT_EQ(mark.text, " " + std::to_string(mark.key));
    }
    // Channel 0 at frames 0, 256, 512, 768; channel 1 never starts on a multiple.
    EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 1, 2, 3}));
    // Frame 256 is read in pair 255 (the first pair reads two frames).
    EXPECT_EQ(data.marks[1].x, 255);
}

TEST(Breaks, AreMarkedOnTheAnalysedChannelOnly) {
    std::vector<std::vector<int>> frames(2000, std::vector<int>{0, 0});
    auto dataSet = MakeDataSet(frames, 2);
    TimePlotRequest request = RequestFor(*dataSet, 0, 1000);
    request.breakIndex = 600;
    TimePlotData data;
    data = RunTimePlotPass(*dataSet->MakeFrameReader(), request);
    ASSERT_EQ(data.marks.size(), 1u);
    EXPECT_EQ(data.marks[0].key, 600);
    EXPECT_EQ(data.marks[0].text, " Break 600");
    EXPECT_EQ(data.marks[0].color, request.breakColor);
    // Frame 600 is read in pair 599 (the first pair reads two frames).
    EXPECT_EQ(data.marks[0].x, 2 * 599 * 0.5);
}

}  // namespace
}  // namespace korvane

/*
 * Checks overview pyramids, files of per-block minimum, maximum and sum rows built from a
 * recording and kept in a cache folder, against the direct time-plot pass. For every element type
 * the pass given a pyramid must draw exactly what the direct pass draws; cached pyramids must be
 * reused, extended or rebuilt as the data and its decoding keys change; damaged caches must be
 * rejected and rebuilt; and the cache must keep within its size cap and hold nothing after a
 * cancelled build. Recordings are random element images from RandomImage opened read-only through
 * Open, and each test gets its own cache and data folders from the fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "overview/overviewcache.h"
#include "overview/overviewpyramid.h"
#include "support/tempfolder.h"
#include "viewmodel/timetrace.h"

namespace korvane {
namespace {

// The same null value goes to every data set and every plot request, so both passes agree on which
// samples are null.
constexpr double kNull = 0.0001234567;

// How a test recording is stored.
struct Format {
    const char* name;
    DataType type;
    int bits;
    PolarityType polarity;
    bool bigEndian;
    bool complex;
    float scaleFactor;  // 1: no scaling
};

// Bytes per element in the image: IEEE floats take 4, G.711 codes 1, other types their bit count
// rounded up to whole bytes, so 12-bit samples take 2.
int ElementBytes(const Format& f) {
    if (f.type == DataType::Float) {
        return 4;
    }
    if (f.type == DataType::ALaw || f.type == DataType::MuLaw) {
        return 1;
    }
    return (f.bits + 7) / 8;
}

// Random elements; IEEE data also holds NaNs and infinities.
std::string RandomImage(const Format& f, std::int64_t elements, unsigned seed) {
    // The seed fixes the image, so a test that writes it again with the same seed gets the same
    // bytes.
    std::mt19937 random(seed);
    const int bytes = ElementBytes(f);
    std::string image;
    image.reserve(static_cast<std::size_t>(elements * bytes));
    for (std::int64_t e = 0; e < elements; ++e) {
        std::uint32_t word = static_cast<std::uint32_t>(random());
        if (f.type == DataType::Float) {
            // word % 20001 - 10000 lies in -10000..10000 and ldexp by -4 divides by 16, giving
            // multiples of 1/16 up to 625 that floats hold exactly; word % 97 then turns about 3
            // in 97 of them into NaN or an infinity.
            float value =
                std::ldexp(static_cast<float>(static_cast<int>(word % 20001) - 10000), -4);
            switch (word % 97) {
                case 0:
                    value = std::numeric_limits<float>::quiet_NaN();
                    break;
                case 1:
                    value = std::numeric_limits<float>::infinity();
                    break;
                case 2:
                    value = -std::numeric_limits<float>::infinity();
                    break;
                default:
                    break;
            }
            std::memcpy(&word, &value, 4);
        }
        for (int b = 0; b < bytes; ++b) {
            // Only the low bytes of the word are kept, in the format's byte order; for floats the
            // word holds the float's bits.
            const int shift = 8 * (f.bigEndian ? bytes - 1 - b : b);
            image += static_cast<char>((word >> shift) & 0xFF);
        }
    }
    return image;
}

// Properties are set before SetEnabled(true); a scaled format also gets an offset of 3, so scaling
// and offset are exercised together.
std::unique_ptr<FileDataSet> Open(const std::string& path, const Format& f, int channels) {
    auto data = std::make_unique<FileDataSet>();
    data->SetFileName(path);
    data->SetChannels(channels);
    data->SetType(f.type);
    data->SetBits(f.bits);
    data->SetPolarity(f.polarity);
    data->SetBigEndian(f.bigEndian);
    data->SetComplex(f.complex);
    if (f.scaleFactor != 1.0f) {
        data->SetScaleFactor(f.scaleFactor);
        data->SetOffset(3.0f);
    }
    data->SetNullDataValue(kNull);
    data->SetReadOnly(true);
    data->SetEnabled(true);
    return data;
}

// A test's own cache folder: nothing touches the user's home.
class OverviewTest : public ::testing::Test {
protected:
    // Each test points its requests at its own empty cache folder.
    OverviewTest() { m_request.cacheFolder = m_cache.Path().string(); }

    // A copy of the fixture's request, aimed at one recording.
    OverviewRequest RequestFor(const std::string& dataPath) const {
        OverviewRequest request = m_request;
        request.dataPath = dataPath;
        return request;
    }

    test::TempFolder m_cache;
    test::TempFolder m_data;
    OverviewRequest m_request;
};

// The request takes the whole recording as its extent, analyses channel 1 and gathers statistics,
// so both passes have statistics to compare.
TimePlotRequest PlotRequest(DataSet& data, double offset, double span) {
    TimePlotRequest request;
    request.offset = offset;
    request.span = span;
    request.sampleCount = data.SampleCount();
    request.extent = static_cast<double>(request.sampleCount);
    request.channels = data.GetChannels();
    request.complex = data.GetComplex();
    request.bits = data.GetBits();
    request.unsignedValues = data.GetPolarity() == PolarityType::Unsigned;
    request.nullValue = kNull;
    request.analysedChannel = 1;
    request.gatherStatistics = true;
    return request;
}

double Y(const TimePlotData& data, int point) {
    return data.y[static_cast<std::size_t>(point)];
}

// NaN counts as equal to NaN, so traces of data holding NaN can match.
bool Same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Every point of both passes, pair by pair.
void ExpectSameTraces(const TimePlotData& direct, const TimePlotData& fast,
                      const std::string& where) {
    // x and y of every point must match exactly; only mean and standard deviation, which depend on
    // the order of summing, get a tolerance.
    ASSERT_EQ(direct.y.size(), fast.y.size()) << where;
    for (std::size_t k = 0; k < direct.y.size(); ++k) {
        ASSERT_TRUE(Same(direct.y[k], fast.y[k]))
            << where << " point " << k << ": " << direct.y[k] << " vs " << fast.y[k];
        ASSERT_EQ(direct.x[k], fast.x[k]) << where << " point " << k;
    }
    ASSERT_EQ(direct.constellationY.size(), fast.constellationY.size());
    for (std::size_t k = 0; k < direct.constellationY.size(); ++k) {
        ASSERT_TRUE(Same(direct.constellationY[k], fast.constellationY[k])) << where;
    }
    ASSERT_EQ(direct.marks.size(), fast.marks.size()) << where;
    for (std::size_t k = 0; k < direct.marks.size(); ++k) {
        EXPECT_EQ(direct.marks[k].text, fast.marks[k].text) << where;
        EXPECT_EQ(direct.marks[k].x, fast.marks[k].x) << where;
    }
    EXPECT_EQ(direct.status, fast.status) << where;
    const SampleStatistics& a = direct.statistics;
    const SampleStatistics& b = fast.statistics;
    EXPECT_EQ(a.Count(), b.Count()) << where;
    // A NaN sum, which any NaN sample brings, skips the value checks; the counts must match even
    // then.
    if (!std::isnan(a.Sum())) {
        // Sums taken block by block differ from the running sum only by rounding.
        EXPECT_EQ(a.Minimum(), b.Minimum()) << where;
        EXPECT_EQ(a.Maximum(), b.Maximum()) << where;
        EXPECT_NEAR(a.Mean(), b.Mean(), 1e-9 * (1 + std::fabs(a.Mean()))) << where;
        EXPECT_NEAR(a.StandardDeviation(), b.StandardDeviation(),
                    1e-6 * (1 + a.StandardDeviation()))
            << where;
    }
}

TEST_F(OverviewTest, TracesEqualTheDirectPassOverRandomSpansForEveryElementType) {
    const Format formats[] = {
        {"int8 signed", DataType::Int, 8, PolarityType::Signed, false, false, 1.0f},
        {"uint16 unsigned", DataType::Int, 16, PolarityType::Unsigned, false, false, 1.0f},
        {"int12 signed big-endian", DataType::Int, 12, PolarityType::Signed, true, false, 1.0f},
        {"int32 signed", DataType::Int, 32, PolarityType::Signed, false, false, 1.0f},
        {"int16 scaled", DataType::Int, 16, PolarityType::Signed, false, false, 0.25f},
        {"ieee with NaN and infinities", DataType::Float, 32, PolarityType::Signed, false, false,
         1.0f},
        {"mu-law", DataType::MuLaw, 8, PolarityType::Signed, false, false, 1.0f},
        {"a-law", DataType::ALaw, 8, PolarityType::Signed, false, false, 1.0f},
        {"ti float", DataType::TiFloat, 32, PolarityType::Signed, false, false, 1.0f},
        {"complex int16", DataType::Int, 16, PolarityType::Signed, false, true, 1.0f},
    };
    constexpr int kChannels = 3;
    // Past 4 * 16^3 frames: four levels of blocks, and a partial block at the end.
    constexpr std::int64_t kFrames = 70001;
    // Each format gets its own seed, and the same seed then chooses its random spans.
    unsigned seed = 7;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const std::int64_t elements = kFrames * kChannels * (f.complex ? 2 : 1);
        const std::string path =
            m_data.Write(std::string(f.name) + ".bin", RandomImage(f, elements, ++seed));
        auto data = Open(path, f, kChannels);
        ASSERT_EQ(data->SampleCount(), kFrames);
        const auto reader = data->MakeFrameReader();
        // Blocks of 4 frames: the pairs of these spans hold blocks of every level.
        OverviewRequest build = RequestFor(path);
        // Blocks of 4 frames give more levels over 70001 frames than the 256-frame blocks used
        // when blockFrames is left alone.
        build.blockFrames = 4;
        const OverviewResult built = BuildOverview(*reader, build);
        // Complex data gets no overview: the build must report Failed, and the traces below are
        // then compared using the failed result's pyramid.
        if (f.complex) {
            EXPECT_EQ(built.status, JobStatus::Failed);
        } else {
            ASSERT_EQ(built.status, JobStatus::Complete) << built.error;
            ASSERT_NE(built.pyramid, nullptr);
        }
        std::mt19937 random(seed);
        std::vector<std::pair<double, double>> spans = {
            {0, static_cast<double>(kFrames)},  // view all
            {256, 65536},                       // exactly aligned blocks
            {1000, 999},                        // pairs of zero or one frame
            {kFrames - 5000, 5000},             // the partial block at the end
            {12.5, 40000.25},                   // fractional window
        };
        // Twelve more spans start anywhere, are at least 4 frames long and are cut to end at the
        // last frame.
        for (int k = 0; k < 12; ++k) {
            const double offset = static_cast<double>(random() % kFrames);
            const double span = 4 + static_cast<double>(random() % (kFrames - 4));
            spans.emplace_back(offset, std::min(span, kFrames - offset));
        }
        for (const auto& [offset, span] : spans) {
            TimePlotRequest request = PlotRequest(*data, offset, span);
            // The break mark of the analysed channel must land on the same pair either way.
            request.breakIndex = static_cast<std::int64_t>(offset + span / 2);
            // Each span runs twice over the same reader, without and then with the pyramid, so any
            // difference comes from the overview alone.
            const TimePlotData direct = RunTimePlotPass(*reader, request);
            request.overview = built.pyramid;
            const TimePlotData fast = RunTimePlotPass(*reader, request);
            ExpectSameTraces(direct, fast,
                             "offset " + std::to_string(offset) + " span " + std::to_string(span));
        }
    }
}

// The fast pass really takes its blocks from the overview: one built over other values of
// the same shape shows them where a pair holds a whole block, and only there.
TEST_F(OverviewTest, PassTakesWholeBlocksFromTheOverview) {
    const Format f{"int16", DataType::Int, 16, PolarityType::Signed, false, false, 1.0f};
    constexpr std::int64_t kFrames = 1 << 20;
    // Two bytes per 16-bit frame, all zero.
    const std::string zeros(2 * kFrames, '\0');
    const std::string path = m_data.Write("a.bin", zeros);
    auto data = Open(path, f, 1);
    const auto reader = data->MakeFrameReader();
    std::string spiked = zeros;
    // With 256-frame blocks, frame 25607 lies in block 100, frames 25600 to 25855.
    const std::int64_t spike = 100 * 256 + 7;  // in block 100, within pair 24 of view all
    // 1000 stored little-endian as the frame's two bytes.
    spiked[2 * spike] = static_cast<char>(1000 & 0xFF);
    spiked[2 * spike + 1] = static_cast<char>(1000 >> 8);
    const std::string other = m_data.Write("b.bin", spiked);
    auto otherData = Open(other, f, 1);
    // The overview is built from the spiked copy but used with the all-zero recording, so a 1000
    // can only come from the pyramid.
    const OverviewResult built = BuildOverview(*otherData->MakeFrameReader(), RequestFor(other));
    ASSERT_EQ(built.status, JobStatus::Complete);

    TimePlotRequest request = PlotRequest(*data, 0, kFrames);
    request.analysedChannel = 0;
    request.overview = built.pyramid;
    const TimePlotData fast = RunTimePlotPass(*reader, request);
    EXPECT_EQ(fast.statistics.Maximum(), 1000);
    // Points 48 and 49 are pair 24's two points.
    EXPECT_EQ(std::max(Y(fast, 48), Y(fast, 49)), 1000);
    // The next pair starts from the last point; the one after that is back to 0.
    EXPECT_EQ(std::max(Y(fast, 52), Y(fast, 53)), 0);
    // A window whose pairs hold no whole block reads every frame from the data.
    request.offset = spike - 100;
    request.span = 1000;
    // Read directly, this window holds only zeros.
    EXPECT_EQ(RunTimePlotPass(*reader, request).statistics.Maximum(), 0);
}

constexpr Format kInt16{"int16", DataType::Int, 16, PolarityType::Signed, false, false, 1.0f};

// Sets access and modification time to the same whole second.
void SetModified(const std::string& path, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(OverviewTest, ChangedKeyTouchedFileAndGrownFile) {
    // framesRead counts whole blocks only: 39 x 256 = 9984 of the 10000 frames, and the last 16
    // get no row.
    constexpr std::int64_t kFrames = 10000;  // 39 whole blocks of 256 and a partial one
    const std::string path = m_data.Write("rec.bin", RandomImage(kInt16, 2 * kFrames, 1));
    // A fixed modification time, so the later touch is surely a change.
    SetModified(path, 1000000);
    auto data = Open(path, kInt16, 2);
    OverviewResult first = BuildOverview(*data->MakeFrameReader(), RequestFor(path));
    ASSERT_EQ(first.status, JobStatus::Complete);
    EXPECT_EQ(first.framesRead, 39 * 256);
    EXPECT_NE(OpenOverview(*data->MakeFrameReader(), RequestFor(path)), nullptr);
    // Built again with nothing changed: taken as it is.
    EXPECT_TRUE(BuildOverview(*data->MakeFrameReader(), RequestFor(path)).reused);

    // A key that changes decoding: another overview.
    auto unsignedData =
        Open(path, {"u16", DataType::Int, 16, PolarityType::Unsigned, false, false, 1.0f}, 2);
    // Changing only the polarity gives another cache path, so the signed overview is neither found
    // nor overwritten.
    EXPECT_EQ(OpenOverview(*unsignedData->MakeFrameReader(), RequestFor(path)), nullptr);
    EXPECT_NE(OverviewCachePath(*unsignedData->MakeFrameReader(), RequestFor(path)),
              OverviewCachePath(*data->MakeFrameReader(), RequestFor(path)));

    // Touched (rewritten in place): no longer current, built anew from the start.
    SetModified(path, 2000000);
    // The new modification time alone makes the stored overview stale.
    EXPECT_EQ(OpenOverview(*data->MakeFrameReader(), RequestFor(path)), nullptr);
    const OverviewResult touched = BuildOverview(*data->MakeFrameReader(), RequestFor(path));
    EXPECT_FALSE(touched.reused);
    EXPECT_FALSE(touched.extended);
    EXPECT_EQ(touched.framesRead, 39 * 256);

    // Grown: only the new frames and the last kept block are read, and the result is what
    // a build from scratch gives.
    Append(path, RandomImage(kInt16, 2 * 5000, 2));
    // The old data set is refreshed and a new one opened, which sees all 15000 frames.
    data->ImageRefresh();
    auto grownData = Open(path, kInt16, 2);
    ASSERT_EQ(grownData->SampleCount(), 15000);
    const auto reader = grownData->MakeFrameReader();
    // Until it is extended, the overview from before stands in for the frames it had: the
    // pass with it draws what the direct pass over the grown recording draws.
    ASSERT_TRUE(OverviewHoldsFirstFrames(*touched.pyramid, *reader, RequestFor(path)));
    TimePlotRequest plot = PlotRequest(*grownData, 0, 15000);
    const TimePlotData direct = RunTimePlotPass(*reader, plot);
    plot.overview = touched.pyramid;
    ExpectSameTraces(direct, RunTimePlotPass(*reader, plot), "grown, overview from before");
    const OverviewResult grown = BuildOverview(*reader, RequestFor(path));
    ASSERT_EQ(grown.status, JobStatus::Complete);
    EXPECT_TRUE(grown.extended);
    // 15000 frames make 58 whole blocks; the extension reads the last kept block again, 256
    // frames, then the 19 new blocks.
    EXPECT_EQ(grown.framesRead, 256 + (58 - 39) * 256);
    test::TempFolder fresh;
    OverviewRequest scratch = RequestFor(path);
    scratch.cacheFolder = fresh.Path().string();
    const OverviewResult rebuilt = BuildOverview(*reader, scratch);
    // The extended cache file must equal, byte for byte, the one built from scratch in another
    // folder.
    const std::string a = test::TempFolder::Read(OverviewCachePath(*reader, RequestFor(path)));
    const std::string b = test::TempFolder::Read(OverviewCachePath(*reader, scratch));
    EXPECT_EQ(a, b);

    // Rewritten and grown: the last kept block differs, so it is built anew.
    std::string bytes = test::TempFolder::Read(path);
    // Two channels of two bytes: this flips the first byte of frame 58 x 256 - 1 = 14847, the last
    // frame of the last kept block.
    bytes[2 * 2 * (58 * 256 - 1)] ^= 0x55;
    m_data.Write("rec.bin", bytes + RandomImage(kInt16, 2 * 1000, 3));
    auto rewritten = Open(path, kInt16, 2);
    EXPECT_FALSE(
        OverviewHoldsFirstFrames(*grown.pyramid, *rewritten->MakeFrameReader(), RequestFor(path)));
    const OverviewResult again = BuildOverview(*rewritten->MakeFrameReader(), RequestFor(path));
    EXPECT_FALSE(again.extended);
    // The check reads the last kept block, 256 frames, finds it changed, and then builds all 62
    // whole blocks of the 16000 frames.
    EXPECT_EQ(again.framesRead, 256 + 62 * 256);
}

TEST_F(OverviewTest, CorruptOrTruncatedCacheIsRebuiltNeverTrusted) {
    const std::string path = m_data.Write("rec.bin", RandomImage(kInt16, 20000, 4));
    auto data = Open(path, kInt16, 1);
    const auto reader = data->MakeFrameReader();
    ASSERT_EQ(BuildOverview(*reader, RequestFor(path)).status, JobStatus::Complete);
    const std::string cache = OverviewCachePath(*reader, RequestFor(path));
    const std::string good = test::TempFolder::Read(cache);
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // One flipped bit 100 bytes from the end lands in the entries, one at byte 20 in the header;
    // Load must refuse each.
    flipped[good.size() - 100] ^= 0x01;  // one bit of an entry
    std::string header = good;
    header[20] ^= 0x01;  // one bit of the header
    const Damage damages[] = {
        {"flipped entry", flipped},
        {"flipped header", header},
        {"truncated", good.substr(0, good.size() - 32)},
        {"empty", ""},
        {"garbage", std::string(4096, '\x7f')},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The damaged bytes replace the cache file in place before each check.
        std::ofstream(cache, std::ios::binary | std::ios::trunc) << damage.bytes;
        EXPECT_EQ(OverviewPyramid::Load(cache), nullptr);
        EXPECT_EQ(OpenOverview(*reader, RequestFor(path)), nullptr);
        const OverviewResult rebuilt = BuildOverview(*reader, RequestFor(path));
        ASSERT_EQ(rebuilt.status, JobStatus::Complete);
        EXPECT_FALSE(rebuilt.reused);
        // The rebuilt file equals the first one byte for byte, so builds of the same data repeat
        // exactly.
        EXPECT_EQ(test::TempFolder::Read(cache), good);
    }
    // The cache may be deleted at any time.
    std::filesystem::remove(cache);
    EXPECT_EQ(OpenOverview(*reader, RequestFor(path)), nullptr);
    // With the cache gone DropOverview finds nothing to drop and returns false.
    EXPECT_FALSE(DropOverview(*reader, RequestFor(path)));
}

TEST_F(OverviewTest, ReadOnlyDataFolderGetsNothingBesideTheData) {
    const std::string path = m_data.Write("rec.bin", RandomImage(kInt16, 20000, 5));
    // The data folder is read-only for the build and writable again just after it.
    ASSERT_EQ(chmod(m_data.Path().c_str(), 0555), 0);
    auto data = Open(path, kInt16, 1);
    const auto reader = data->MakeFrameReader();
    const OverviewResult built = BuildOverview(*reader, RequestFor(path));
    chmod(m_data.Path().c_str(), 0755);
    ASSERT_EQ(built.status, JobStatus::Complete) << built.error;
    // Only the recording is in the data folder: the cache went to the cache folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_data.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // The header records the recording's canonical path.
    EXPECT_EQ(built.pyramid->Header().dataPath, std::filesystem::canonical(path).string());
    EXPECT_TRUE(DropOverview(*reader, RequestFor(path)));
    EXPECT_EQ(OpenOverview(*reader, RequestFor(path)), nullptr);
}

TEST_F(OverviewTest, SizeCapEvictsTheOldestFirst) {
    std::vector<std::string> caches;
    for (int k = 0; k < 3; ++k) {
        const std::string path =
            m_data.Write("rec" + std::to_string(k) + ".bin", RandomImage(kInt16, 40000, 6 + k));
        auto data = Open(path, kInt16, 1);
        const auto reader = data->MakeFrameReader();
        ASSERT_EQ(BuildOverview(*reader, RequestFor(path)).status, JobStatus::Complete);
        caches.push_back(OverviewCachePath(*reader, RequestFor(path)));
        // Modification times 1000, 1001 and 1002 seconds order the three caches oldest first.
        SetModified(caches.back(), 1000 + k);
    }
    // Using the oldest makes it the youngest.
    {
        // Opening the first recording's overview makes it the most recently used.
        auto data = Open(m_data.File("rec0.bin"), kInt16, 1);
        EXPECT_NE(OpenOverview(*data->MakeFrameReader(), RequestFor(m_data.File("rec0.bin"))),
                  nullptr);
    }
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(caches[0]));
    // A cap of two and a half caches leaves room for two; the oldest by then, caches[1], goes.
    TrimOverviewCache(m_cache.Path().string(), 2 * bytes + bytes / 2);
    EXPECT_TRUE(std::filesystem::exists(caches[0]));
    EXPECT_FALSE(std::filesystem::exists(caches[1]));
    EXPECT_TRUE(std::filesystem::exists(caches[2]));
    // A temporary file of a build that was killed goes once it is a day old.
    const std::string killed = m_cache.Write("dead.kvo.1.tmp", "x");
    // Only the killed build's temporary file is set two days old; the running one has just been
    // written.
    const std::string running = m_cache.Write("live.kvo.2.tmp", "x");
    SetModified(killed, std::time(nullptr) - 2 * 86400);
    // A cap of 2^40 bytes removes nothing by size, so only the age of temporary files acts.
    TrimOverviewCache(m_cache.Path().string(), 1LL << 40);
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(running));
    // The one just built stays even when it alone is over the limit.
    TrimOverviewCache(m_cache.Path().string(), 0, caches[2]);
    // With a cap of 0 and caches[2] named to keep, the other remaining cache goes.
    EXPECT_FALSE(std::filesystem::exists(caches[0]));
    EXPECT_TRUE(std::filesystem::exists(caches[2]));
}

TEST_F(OverviewTest, CancelledBuildLeavesNoFile) {
    const std::string path = m_data.Write("rec.bin", RandomImage(kInt16, 200000, 9));
    auto data = Open(path, kInt16, 1);
    std::stop_source stop;
    // Stopping before the build starts must give Cancelled, no pyramid and an empty cache folder.
    stop.request_stop();
    const OverviewResult result =
        BuildOverview(*data->MakeFrameReader(), RequestFor(path), stop.get_token());
    EXPECT_EQ(result.status, JobStatus::Cancelled);
    EXPECT_EQ(result.pyramid, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(m_cache.Path()));
}

// A long recording is read by several readers at once, each on its own thread, in rounds
// whose rows are split among them: every row must be the fold of its own frames, in order,
// over round and part edges and the short last round.
TEST_F(OverviewTest, SharedBuildGivesEveryRowItsOwnFrames) {
    const Format f{"int16 scaled", DataType::Int, 16, PolarityType::Signed, false, false, 0.25f};
    constexpr int kChannels = 2;
    // 2^22 + 12345 frames over blocks of 64 give 65728 whole rows, with 57 frames left over.
    constexpr std::int64_t kFrames = (1 << 22) + 12345;
    const std::string path =
        m_data.Write("long.bin", RandomImage(f, kFrames * kChannels, 21));
    auto data = Open(path, f, kChannels);
    OverviewRequest request = RequestFor(path);
    request.blockFrames = 64;  // rows enough for two rounds of two parts

    std::stop_source stopped;
    // A stop already requested must cancel this shared build too and leave the cache folder empty.
    stopped.request_stop();
    EXPECT_EQ(BuildOverview(*data->MakeFrameReader(), request, stopped.get_token()).status,
              JobStatus::Cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(m_cache.Path()));

    const auto reader = data->MakeFrameReader();
    std::int64_t lastDone = 0;
    const OverviewResult built = BuildOverview(
        *reader, request, {}, [&](std::int64_t done, std::int64_t) { lastDone = done; });
    ASSERT_EQ(built.status, JobStatus::Complete) << built.error;
    // The progress callback's last count is every frame of the whole rows, 65728 x 64 = 4206592.
    EXPECT_EQ(lastDone, kFrames / 64 * 64);
    const OverviewPyramid& pyramid = *built.pyramid;
    const std::vector<ReadColumn> columns = AllChannels(reader->Layout());
    std::int64_t rows = 0;
    // Reads the whole rows again and folds each 64-frame row of each channel by hand, comparing
    // with level 0 of the pyramid; the callback returns false once any check has failed.
    reader->ReadFrames(0, kFrames / 64 * 64, columns, [&](const FrameBlock& block) {
        for (std::int64_t at = 0; at < block.Count(); at += 64, ++rows) {
            for (std::int32_t c = 0; c < kChannels; ++c) {
                const std::span<const double> values = block.I(static_cast<std::size_t>(c));
                // The fold starts from the row's first value, so minimum and maximum are real
                // samples.
                double low = values[static_cast<std::size_t>(at)];
                double high = low;
                double sum = 0;
                for (std::int64_t k = at; k < at + 64; ++k) {
                    const double v = values[static_cast<std::size_t>(k)];
                    low = std::min(low, v);
                    high = std::max(high, v);
                    sum += v;
                }
                const OverviewEntry& entry = pyramid.Entry(0, rows, c);
                EXPECT_EQ(entry.minimum, low) << "row " << rows;
                EXPECT_EQ(entry.maximum, high) << "row " << rows;
                // Only the sum gets a tolerance, since the build may add a row's values in other
                // pieces.
                EXPECT_NEAR(entry.sum, sum, 1e-9 * (1 + std::fabs(sum))) << "row " << rows;
            }
        }
        return !HasFailure();
    });
    // Every whole row was checked, no more and no fewer.
    EXPECT_EQ(rows, kFrames / 64);
    TimePlotRequest plot = PlotRequest(*data, 0, static_cast<double>(kFrames));
    const TimePlotData direct = RunTimePlotPass(*reader, plot);
    plot.overview = built.pyramid;
    // The shared build must also draw what the direct pass draws over the whole recording.
    ExpectSameTraces(direct, RunTimePlotPass(*reader, plot), "view all");
}

}  // namespace
}  // namespace korvane

/*
 * Checks pixel blocks, tiles and the tile cache against power rows read frame by frame. Noisy
 * 16-bit files are opened through FileDataSet. SourceOf turns a reader into spectrogram settings
 * and a frame count, and AllRows reads every frame's power row as the reference.
 * ComputeSpectrogramBlock must reduce the frames and bins of each pixel by peak or mean in exact
 * mode, or take one frame per column in spread mode. ComputeSpectrogramTiles must leave nothing
 * when stopped. SpectrogramTileCache must prefer exact tiles and evict the least recently used.
 */
#include "analysis/spectrogramtiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/spectrogramreader.h"
#include "datasource/filedataset.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

// 16-bit words of noise with a few tones switched on and off, interleaved I/Q when complex.
std::string NoisyWords(std::int64_t words, unsigned seed) {
    // Uniform noise of ±300 counts. A 9000-count tone at 0.9 radians per word is on for words
    // 0–699, off for 700–1399, and so on.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-300, 300);
    std::string bytes;
    for (std::int64_t n = 0; n < words; ++n) {
        const double tone =
            (n / 700) % 2 == 0 ? 9000.0 * std::cos(0.9 * static_cast<double>(n)) : 0.0;
        const auto w = static_cast<std::int16_t>(std::lround(tone) + noise(random));
        bytes.append(reinterpret_cast<const char*>(&w), 2);
    }
    return bytes;
}

// frames is the number of whole rows SpectrogramRows fits into channel 0's frames with these
// points and step.
SpectrogramSource SourceOf(const FrameReader& reader, std::int64_t points, std::int64_t step,
                           SpectrogramReduction reduction) {
    SpectrogramSource source;
    source.settings.points = points;
    source.settings.step = step;
    source.settings.complex = reader.Layout().complex;
    source.settings.fullScale = SpectrogramFullScale(reader.Layout());
    source.reduction = reduction;
    source.frames = SpectrogramRows(reader.ChannelFrames(0), source.settings);
    return source;
}

// Every frame's power row, straight from the reader.
std::vector<std::vector<float>> AllRows(FrameReader& reader, const SpectrogramSource& source) {
    std::vector<std::vector<float>> rows;
    SpectrogramFrames frames;
    frames.count = source.frames;
    ReadSpectrogramPower(reader, source.settings, frames, [&](std::int64_t, const float* power) {
        rows.emplace_back(power, power + source.Bins());
    });
    return rows;
}

// Goes through PowerToDbfs, so the expected value is converted exactly as the block's values are.
float Db(double power) {
    float db = 0.0f;
    const auto p = static_cast<float>(power);
    PowerToDbfs(&p, &db, 1);
    return db;
}

// Blocks against the reduction done by hand from every frame's row: peak and mean, real and
// I/Q data, columns and rows cut short by the data's end, a block reaching past it.
TEST(SpectrogramTiles, BlockReducesEveryFrameOfItsPixels) {
    TempFolder folder;
    for (const bool complex : {false, true}) {
        for (const auto reduction : {SpectrogramReduction::Peak, SpectrogramReduction::Mean}) {
            SCOPED_TRACE(testing::Message() << "complex " << complex << " mean "
                                            << (reduction == SpectrogramReduction::Mean));
            FileDataSet data;
            data.SetComplex(complex);
            data.SetFileName(folder.Write("noise.bin", NoisyWords(2 * 9000, 5)));
            data.SetEnabled(true);
            const auto reader = data.MakeFrameReader();
            const SpectrogramSource source = SourceOf(*reader, 64, 48, reduction);
            const auto rows = AllRows(*reader, source);
            ASSERT_EQ(static_cast<std::int64_t>(rows.size()), source.frames);

            SpectrogramBlockRequest request;
            request.source = source;
            request.timeLevel = 3;       // 8 frames a column
            request.frequencyLevel = 2;  // 4 bins a row
            request.firstColumn = 2;
            // Columns(3) − 1 columns from column 2 run one column beyond the data.
            request.columns = source.Columns(3) - 2 + 1;  // one column past the end
            request.firstRow = 1;
            request.rows = source.Rows(2);  // past the last row too
            const SpectrogramBlock block = ComputeSpectrogramBlock(*reader, request);
            ASSERT_EQ(block.status, JobStatus::Complete);
            // Columns 0 and 1 hold the 2 × 8 frames before the block, and the column past the end
            // reads none.
            EXPECT_EQ(block.framesRead, source.frames - 16);
            for (std::int64_t c = 0; c < block.columns; ++c) {
                for (std::int64_t r = 0; r < block.rows; ++r) {
                    // Frame and bin ranges are clipped at the data's end. A pixel whose range is
                    // empty must be NaN.
                    const std::int64_t f0 = (request.firstColumn + c) * 8;
                    const std::int64_t f1 = std::min(f0 + 8, source.frames);
                    const std::int64_t b0 = (request.firstRow + r) * 4;
                    const std::int64_t b1 = std::min(b0 + 4, source.Bins());
                    if (f0 >= f1 || b0 >= b1) {
                        EXPECT_TRUE(std::isnan(block.At(c, r))) << c << " " << r;
                        continue;
                    }
                    // Starting the peak at 0.0 relies on power never being negative.
                    double value = 0.0;
                    for (std::int64_t f = f0; f < f1; ++f) {
                        for (std::int64_t b = b0; b < b1; ++b) {
                            const double p =
                                rows[static_cast<std::size_t>(f)][static_cast<std::size_t>(b)];
                            value = reduction == SpectrogramReduction::Peak ? std::max(value, p)
                                                                            : value + p;
                        }
                    }
                    // The mean divides by the cells actually present, so a clipped edge pixel
                    // averages fewer values.
                    if (reduction == SpectrogramReduction::Mean) {
                        value /= static_cast<double>((f1 - f0) * (b1 - b0));
                    }
                    ASSERT_NEAR(block.At(c, r), Db(value), 1e-3) << c << " " << r;
                }
            }
        }
    }
}

// The spread picture takes the middle frame of each column, and of a last column cut
// short the middle of what it holds.
TEST(SpectrogramTiles, SpreadPictureShowsTheMiddleFrameOfEachColumn) {
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.Write("noise.bin", NoisyWords(70 * 64, 9)));
    data.SetEnabled(true);
    const auto reader = data.MakeFrameReader();
    const SpectrogramSource source = SourceOf(*reader, 64, 64, SpectrogramReduction::Peak);
    // 70 frames of 64 points with step 64; time level 4 gives columns of 16 frames.
    ASSERT_EQ(source.frames, 70);  // columns of 16: the last holds frames 64 .. 69
    const auto rows = AllRows(*reader, source);
    SpectrogramBlockRequest request;
    request.source = source;
    request.exact = false;
    request.timeLevel = 4;
    request.columns = 5;
    // Level 0 of frequency, so each bin is its own row.
    request.rows = source.Rows(0);
    const SpectrogramBlock block = ComputeSpectrogramBlock(*reader, request);
    ASSERT_EQ(block.status, JobStatus::Complete);
    // The spread picture reads exactly one frame per column.
    EXPECT_EQ(block.framesRead, 5);
    const std::int64_t middles[] = {8, 24, 40, 56, 66};
    for (std::int64_t c = 0; c < 5; ++c) {
        for (std::int64_t r = 0; r < block.rows; ++r) {
            ASSERT_NEAR(block.At(c, r),
                        Db(rows[static_cast<std::size_t>(middles[c])][static_cast<std::size_t>(r)]),
                        1e-4)
                << c << " " << r;
        }
    }
}

// At the zoom of a whole 4 GiB recording a pixel column holds 2048 frames; a burst one
// frame long keeps its level in the peak picture, is diluted by 2048 in the mean one and
// missed by the spread one. Only the three columns asked for are read.
TEST(SpectrogramTiles, PeakZoomOutKeepsAOneFrameBurstOfA4GiBRecording) {
    TempFolder folder;
    const std::string path = folder.File("sparse.bin");
    // ftruncate makes a sparse file of 2^32 bytes, which is 2^31 samples or 2^21 frames of 1024.
    const std::int64_t bytes = std::int64_t{4} << 30;
    const std::int64_t burstFrame = 1234567;  // frames of 1024 samples
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, bytes), 0);
        std::vector<std::int16_t> burst(1024);
        for (std::size_t n = 0; n < burst.size(); ++n) {
            burst[n] = static_cast<std::int16_t>(std::lround(
                32767.0 * std::cos(2.0 * std::numbers::pi * 100.0 * double(n) / 1024.0)));
        }
        // The only non-zero frame. It is a full-scale cosine of 100 cycles in 1024 samples, so it
        // lies exactly on bin 100.
        ASSERT_EQ(pwrite(fd, burst.data(), 2048, burstFrame * 2048), 2048);
        close(fd);
    }
    FileDataSet data;
    data.SetFileName(path);
    data.SetEnabled(true);
    const auto reader = data.MakeFrameReader();
    SpectrogramBlockRequest request;
    request.source = SourceOf(*reader, 1024, 1024, SpectrogramReduction::Peak);
    ASSERT_EQ(request.source.frames, std::int64_t{1} << 21);
    request.timeLevel = 11;
    // 2^21 frames / 2^11 frames per column = 1024 columns.
    ASSERT_EQ(request.source.Columns(11), 1024);  // the whole recording across 1024 pixels
    request.frequencyLevel = 0;
    // 1234567 / 2048 = 602, so columns 601, 602 and 603 are read, and the burst is at index 1.
    request.firstColumn = burstFrame / 2048 - 1;
    request.columns = 3;
    request.firstRow = 100;
    request.rows = 1;

    const SpectrogramBlock peak = ComputeSpectrogramBlock(*reader, request);
    ASSERT_EQ(peak.status, JobStatus::Complete);
    // Only the 3 × 2048 frames of the three columns are read, not the 2^21 of the file.
    EXPECT_EQ(peak.framesRead, 3 * 2048);
    EXPECT_NEAR(peak.At(1, 0), 0.0, 0.01);  // a full-scale sine on a bin
    EXPECT_EQ(peak.At(0, 0), kSpectrogramFloorDb);
    EXPECT_EQ(peak.At(2, 0), kSpectrogramFloorDb);

    request.source.reduction = SpectrogramReduction::Mean;
    const SpectrogramBlock mean = ComputeSpectrogramBlock(*reader, request);
    // One frame at 0 dB averaged with 2047 zero frames gives −10·log10(2048) ≈ −33.11 dB.
    EXPECT_NEAR(mean.At(1, 0), -10.0 * std::log10(2048.0), 0.01);

    request.exact = false;
    const SpectrogramBlock spread = ComputeSpectrogramBlock(*reader, request);
    EXPECT_EQ(spread.framesRead, 3);
    // One frame per column is read, and it is not the burst, so the peak is missed and reads the
    // floor.
    EXPECT_EQ(spread.At(1, 0), kSpectrogramFloorDb);
}

TEST(SpectrogramTiles, CancelledJobLeavesNoTile) {
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.Write("noise.bin", NoisyWords(1 << 20, 3)));
    data.SetEnabled(true);
    const auto reader = data.MakeFrameReader();
    SpectrogramTileRequest request;
    request.source = SourceOf(*reader, 256, 256, SpectrogramReduction::Peak);
    request.timeLevel = 4;
    SpectrogramTileCache cache;

    std::stop_source stop;
    std::int64_t reports = 0;
    // The progress callback asks for a stop on its first call, so the job is cancelled after
    // reading has begun.
    const SpectrogramTileResult cancelled = ComputeSpectrogramTiles(
        *reader, request, stop.get_token(), [&](std::int64_t, std::int64_t) {
            ++reports;
            stop.request_stop();  // after the first stretch is read
        });
    EXPECT_EQ(cancelled.status, JobStatus::Cancelled);
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(cancelled.tiles.empty());
    // Taking a cancelled result must add nothing to the cache.
    cache.Take(cancelled);
    EXPECT_EQ(cache.Size(), 0u);

    const SpectrogramTileResult done = ComputeSpectrogramTiles(*reader, request);
    ASSERT_EQ(done.status, JobStatus::Complete);
    ASSERT_EQ(done.tiles.size(), 1u);
    cache.Take(done);
    const auto tile = cache.Find({4, 0, 0, 0});
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->exact);
    EXPECT_FALSE(std::isnan(tile->At(0, 0)));
    // 256 points of real data give 129 bins, so row 129 lies past the data and must be NaN.
    EXPECT_TRUE(std::isnan(tile->At(0, 129)));  // 129 bins
}

TEST(SpectrogramTiles, CacheKeepsExactTilesAndDropsTheLeastRecentlyUsed) {
    const auto tile = [](std::int64_t column, bool exact) {
        auto t = std::make_shared<SpectrogramTile>();
        t->key = {0, 0, column, 0};
        t->exact = exact;
        t->db.assign(kSpectrogramTileSide * kSpectrogramTileSide, exact ? 1.0f : 2.0f);
        return t;
    };
    // The limit holds exactly three tiles.
    SpectrogramTileCache cache(3 * SpectrogramTile::kBytes);
    cache.Insert(tile(0, true));
    cache.Insert(tile(0, false));  // a spread picture never replaces the exact one
    EXPECT_TRUE(cache.Find({0, 0, 0, 0})->exact);
    cache.Insert(tile(1, false));
    cache.Insert(tile(1, true));  // the exact one replaces the spread one
    EXPECT_TRUE(cache.Find({0, 0, 1, 0})->exact);
    cache.Insert(tile(2, true));
    // Touching tile 0 leaves tile 1 the least recently used. Inserting tile 3 must then evict 1
    // and keep 0.
    cache.Find({0, 0, 0, 0});  // 1 is now the least recently used
    cache.Insert(tile(3, true));
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Bytes(), 3 * SpectrogramTile::kBytes);
    EXPECT_EQ(cache.Find({0, 0, 1, 0}), nullptr);
    EXPECT_NE(cache.Find({0, 0, 0, 0}), nullptr);
    // Lowering the limit evicts down to one tile. The survivor is 0, the most recently found.
    cache.SetLimit(SpectrogramTile::kBytes);
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_NE(cache.Find({0, 0, 0, 0}), nullptr);
}

}  // namespace
}  // namespace korvane

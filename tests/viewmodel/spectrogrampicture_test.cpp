/*
 * Tests the spectrogram view model: the levels chosen so that each frame and each bin gets a
 * pixel, pictures composed from tiles fetched through a lookup callback, navigation that clamps,
 * zooms and undoes, and the texts shown at the cursor. Each test tile is filled with values that
 * encode its own global column and row, so a pixel's value shows where it was read from. The
 * picture's missing and spread lists name the tiles that were absent or inexact.
 */
#include "viewmodel/spectrogrampicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace korvane {
namespace {

// Frame f is centred at sample 128 + 128f, and a 256-point frame gives 129 bins up to half the
// sample rate.
SpectrogramSource Source(std::int64_t frames) {
    SpectrogramSource source;
    source.settings.points = 256;
    source.settings.step = 128;
    source.frames = frames;
    return source;
}

// A tile whose every value tells where it stands: column * 1000 + row at its level.
std::shared_ptr<const SpectrogramTile> Labelled(const SpectrogramTileKey& key, bool exact) {
    auto tile = std::make_shared<SpectrogramTile>();
    tile->key = key;
    tile->exact = exact;
    tile->db.resize(kSpectrogramTileSide * kSpectrogramTileSide);
    for (std::int64_t c = 0; c < kSpectrogramTileSide; ++c) {
        for (std::int64_t r = 0; r < kSpectrogramTileSide; ++r) {
            tile->db[static_cast<std::size_t>(c * kSpectrogramTileSide + r)] =
                static_cast<float>((key.column * kSpectrogramTileSide + c) * 1000 +
                                   key.row * kSpectrogramTileSide + r);
        }
    }
    return tile;
}

// At 128 samples a frame, a span of 128 × 1001 puts 1001 frames on 1000 pixels, one too many for
// level 0. A band of 0 to 1000 Hz stretches the bins of 0 to 500 Hz over twice the range on the
// same 129 rows.
TEST(SpectrogramPicture, LevelsGiveEveryFrameAndBinAPixel) {
    SpectrogramPictureRequest request;
    request.source = Source(100000);
    request.sampleRate = 1000.0;
    request.width = 1000;
    request.height = 129;
    struct {
        double span;
        double highHz;
        int timeLevel;
        int frequencyLevel;
    } const cases[] = {
        {128.0 * 1000, 500.0, 0, 0},   // a frame a pixel, a bin a pixel
        {128.0 * 1001, 500.0, 1, 0},   // just over: two frames a column
        {128.0 * 4000, 500.0, 2, 0},   // four
        {128.0 * 500, 250.0, 0, 0},    // zoomed in both ways
        {128.0 * 1000, 1000.0, 0, 1},  // twice the band over the same pixels
    };
    for (const auto& c : cases) {
        request.view = {0.0, c.span, 0.0, c.highHz};
        EXPECT_EQ(SpectrogramTimeLevel(request), c.timeLevel) << c.span;
        EXPECT_EQ(SpectrogramFrequencyLevel(request), c.frequencyLevel) << c.highHz;
    }
}

TEST(SpectrogramPicture, PixelsReadTheirColumnAndRowAndTellWhatIsMissing) {
    SpectrogramPictureRequest request;
    request.source = Source(600);  // columns of 2 frames at level 1: 300, two tiles across
    request.sampleRate = 1000.0;
    request.width = 300;
    request.height = 129;
    // The band of the 129 bins, a bin a pixel row.
    request.view = {64.0, 128.0 * 600, -500.0 / 256, 500.0 + 500.0 / 256};
    // 600 frames on 300 columns need two frames a column, which is level 1. The band is widened by
    // half a bin at each end, giving 129 bin widths on 129 rows, which is level 0.
    ASSERT_EQ(SpectrogramTimeLevel(request), 1);
    ASSERT_EQ(SpectrogramFrequencyLevel(request), 0);

    std::map<SpectrogramTileKey, std::shared_ptr<const SpectrogramTile>> tiles;
    tiles[{1, 0, 0, 0}] = Labelled({1, 0, 0, 0}, true);
    tiles[{2, 0, 0, 0}] = Labelled({2, 0, 0, 0}, true);  // borrowed where level 1 is missing
    const auto lookup = [&](const SpectrogramTileKey& key) {
        auto it = tiles.find(key);
        return it == tiles.end() ? nullptr : it->second;
    };
    SpectrogramPicture picture = ComposeSpectrogram(request, lookup);
    ASSERT_EQ(picture.missing.size(), 1u);
    EXPECT_EQ(picture.missing[0], (SpectrogramTileKey{1, 0, 1, 0}));
    EXPECT_TRUE(picture.spread.empty());
    for (int x : {0, 1, 100, 255}) {
        // For x 0 the pixel centre is sample 64 + 0.5 × 256 = 192, which rounds to frame 1 in
        // level-1 column 0, so row y reads 128 − y.
        const double sample = request.view.offset + (x + 0.5) * request.view.span / 300;
        const auto frame = static_cast<std::int64_t>(std::floor((sample - 128.0) / 128.0 + 0.5));
        for (int y : {0, 64, 128}) {
            // The top row is the highest bin.
            EXPECT_EQ(picture.At(x, y), static_cast<float>((frame / 2) * 1000 + (128 - y)))
                << x << " " << y;
        }
    }
    // Past column 255 the level-2 tile stands in.
    const double sample = request.view.offset + (280 + 0.5) * request.view.span / 300;
    // At x 280 the centre is sample 71872, which is frame 561 and falls in level-2 column 140 of
    // the borrowed tile.
    const auto frame = static_cast<std::int64_t>(std::floor((sample - 128.0) / 128.0 + 0.5));
    EXPECT_EQ(picture.At(280, 0), static_cast<float>((frame / 4) * 1000 + 128));

    // An inexact tile fills the gap, so nothing is missing any more, but the tile is listed as
    // spread until an exact one replaces it.
    tiles[{1, 0, 1, 0}] = Labelled({1, 0, 1, 0}, false);
    picture = ComposeSpectrogram(request, lookup);
    EXPECT_TRUE(picture.missing.empty());
    ASSERT_EQ(picture.spread.size(), 1u);
    tiles[{1, 0, 1, 0}] = Labelled({1, 0, 1, 0}, true);
    EXPECT_TRUE(ComposeSpectrogram(request, lookup).Exact());

    // Before the first frame's centre and past the band nothing is shown.
    request.view = {0.0, 128.0 * 600, 0.0, 1000.0};
    // With the band reaching 1 kHz, the top row lies above the bins' 500 Hz, and column 0 starts
    // before the first frame's centre, so both read NaN.
    picture = ComposeSpectrogram(request, lookup);
    EXPECT_TRUE(std::isnan(picture.At(0, 128)));
    EXPECT_TRUE(std::isnan(picture.At(150, 0)));
}

TEST(SpectrogramPicture, NavigationClampsZoomsAndUndoes) {
    SpectrogramNavigation navigation;
    navigation.Reset(100000, 0.0, 500.0);
    EXPECT_EQ(navigation.View(), (SpectrogramWindowView{0.0, 100000.0, 0.0, 500.0}));
    // ZoomIn halves the span about its middle. The leaps then stop at either end: 25000 + 60000 is
    // held at 100000 − 50000.
    navigation.ZoomIn();
    EXPECT_EQ(navigation.View().offset, 25000.0);  // the middle stays
    EXPECT_EQ(navigation.View().span, 50000.0);
    navigation.SetLeap(60000.0);
    navigation.LeapForward();
    EXPECT_EQ(navigation.View().offset, 50000.0);  // never past the end
    navigation.LeapBack();
    EXPECT_EQ(navigation.View().offset, 0.0);
    // The ends may come in either order. Here 0.1 and 0.2 with 1000 give offset 100 and span 100,
    // and the band runs from 100 to 300 Hz.
    navigation.ZoomTo(0.2, 0.1, 300.0, 100.0, 1000.0);
    EXPECT_EQ(navigation.View(), (SpectrogramWindowView{100.0, 100.0, 100.0, 300.0}));
    navigation.ZoomTo(0.1, 0.1 + 1e-6, 1000.0, 2000.0, 1000.0);  // no width, no band
    EXPECT_EQ(navigation.View().span, 16.0);
    EXPECT_EQ(navigation.View().lowHz, 0.0);
    EXPECT_EQ(navigation.View().highHz, 500.0);
    // Only the two ZoomTo calls count toward the depth; each Undo restores the view from before
    // one of them.
    EXPECT_EQ(navigation.ZoomDepth(), 2u);
    EXPECT_TRUE(navigation.Undo());
    EXPECT_EQ(navigation.View(), (SpectrogramWindowView{100.0, 100.0, 100.0, 300.0}));
    EXPECT_TRUE(navigation.Undo());
    EXPECT_EQ(navigation.View(), (SpectrogramWindowView{0.0, 50000.0, 0.0, 500.0}));
    EXPECT_FALSE(navigation.Undo());
    navigation.ZoomOut();
    navigation.ZoomOut();
    EXPECT_EQ(navigation.View(), (SpectrogramWindowView{0.0, 100000.0, 0.0, 500.0}));
}

TEST(SpectrogramPicture, CursorTexts) {
    const SpectrogramPoint a{1.25, 12500.0, -42.13f};
    const SpectrogramPoint b{1.26, 10500.0, -38.63f};
    EXPECT_EQ(SpectrogramPointText(a), "t 1.25 s  f 12.5 kHz  -42.1 dBFS");
    EXPECT_EQ(SpectrogramDifferenceText(a, b), "Δt 10 ms  Δf -2 kHz  ΔdB 3.5  1/Δt 100 Hz");
    EXPECT_EQ(SpectrogramDifferenceText(a, a), "Δt 0 s  Δf 0 Hz  ΔdB 0.0  1/Δt: no time apart");
}

}  // namespace
}  // namespace korvane

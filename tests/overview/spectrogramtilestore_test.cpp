/*
 * Tests that a spectrogram grid's tiles, once all are computed and saved, read back byte for byte
 * from the grid's file. The file is refused when the settings, its contents or the recording
 * change. The fixture writes a recording of two-byte samples into a temporary folder and opens a
 * frame reader on it. It sets up a level-0 grid of 64-point, 64-step frames with its cache folder
 * beside the recording. AllTiles computes each tile column in turn and gathers the tiles for
 * saving.
 */
#include "overview/spectrogramtilestore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

struct Fixture {
    TempFolder folder;
    FileDataSet data;
    std::unique_ptr<FrameReader> reader;
    SpectrogramGrid grid;

    explicit Fixture(std::int64_t samples) {
        std::string bytes(static_cast<std::size_t>(2 * samples), '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            // Only the second byte of each sample varies, as (sample index * 37) % 97; sample 3
            // gives 111 % 97 = 14.
            bytes[i + 1] = static_cast<char>((i / 2 * 37) % 97);
        }
        data.SetFileName(folder.Write("recording.bin", bytes));
        data.SetEnabled(true);
        reader = data.MakeFrameReader();
        grid.cacheFolder = folder.File("cache");
        std::filesystem::create_directory(grid.cacheFolder);
        grid.source.settings.points = 64;
        grid.source.settings.step = 64;
        grid.source.frames = SpectrogramRows(samples, grid.source.settings);
        grid.timeLevel = 0;
        grid.frequencyLevel = 0;
        // The identity reflects the file as it is now; the last test rewrites the file and takes
        // it again to compare.
        EXPECT_TRUE(CurrentRecordingIdentity(*reader, data.GetFileName(), 0, grid.recording));
    }

    std::vector<std::shared_ptr<const SpectrogramTile>> AllTiles() {
        std::vector<std::shared_ptr<const SpectrogramTile>> tiles;
        for (std::int64_t c = 0; c < grid.TileColumns(); ++c) {
            SpectrogramTileRequest request;
            request.source = grid.source;
            request.tileColumn = c;
            const SpectrogramTileResult result = ComputeSpectrogramTiles(*reader, request);
            tiles.insert(tiles.end(), result.tiles.begin(), result.tiles.end());
        }
        return tiles;
    }
};

TEST(SpectrogramTileStore, KeptGridReadsBackUntilTheRecordingChanges) {
    Fixture f(64 * 600);  // 600 frames: three tiles across, one up
    ASSERT_EQ(f.grid.TileColumns(), 3);
    ASSERT_EQ(f.grid.TileRows(), 1);
    // Nothing is saved yet, so no file is found.
    EXPECT_EQ(SpectrogramGridFile::Open(f.grid), nullptr);
    const auto tiles = f.AllTiles();
    ASSERT_EQ(tiles.size(), 3u);
    // A grid with a tile missing is not kept.
    EXPECT_FALSE(SaveSpectrogramGrid(f.grid, {tiles[0], tiles[1]}));
    ASSERT_TRUE(SaveSpectrogramGrid(f.grid, tiles));

    const auto file = SpectrogramGridFile::Open(f.grid);
    ASSERT_NE(file, nullptr);
    for (const auto& tile : tiles) {
        const auto read = file->Tile(tile->key);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::memcmp(read->db.data(), tile->db.data(), SpectrogramTile::kBytes), 0);
    }
    // Keys outside the saved grid give no tile rather than a wrong one.
    EXPECT_EQ(file->Tile({0, 0, 3, 0}), nullptr);
    EXPECT_EQ(file->Tile({1, 0, 0, 0}), nullptr);

    // Other settings are another grid.
    SpectrogramGrid mean = f.grid;
    mean.source.reduction = SpectrogramReduction::Mean;
    EXPECT_EQ(SpectrogramGridFile::Open(mean), nullptr);

    // A torn or altered file is not read.
    const std::string path = SpectrogramGridPath(f.grid);
    {
        std::fstream altered(path, std::ios::in | std::ios::out | std::ios::binary);
        // One byte changed at offset 5000 is enough for Open to refuse the whole file.
        altered.seekp(5000);
        altered.put('\x7f');
    }
    EXPECT_EQ(SpectrogramGridFile::Open(f.grid), nullptr);

    // A rewritten recording has another identity, and its old grid is not found.
    ASSERT_TRUE(SaveSpectrogramGrid(f.grid, tiles));
    ASSERT_NE(SpectrogramGridFile::Open(f.grid), nullptr);
    usleep(20000);
    // Same length as the first recording but different bytes, so the identity must tell them apart
    // by more than size.
    f.folder.Write("recording.bin", std::string(2 * 64 * 600, '\1'));
    SpectrogramGrid now = f.grid;
    ASSERT_TRUE(CurrentRecordingIdentity(*f.reader, f.data.GetFileName(), 0, now.recording));
    EXPECT_EQ(SpectrogramGridFile::Open(now), nullptr);
}

TEST(SpectrogramTileStore, OnlyWholeRecordingGridsAreKept) {
    // 256 * 65 frames of 64 samples need 65 columns at level 0, too many to keep, while one time
    // level up the grid becomes storable.
    Fixture f(64 * 256 * 65);  // 65 tiles across at level 0
    EXPECT_FALSE(f.grid.Storable());
    f.grid.timeLevel = 1;
    EXPECT_TRUE(f.grid.Storable());
}

}  // namespace
}  // namespace korvane

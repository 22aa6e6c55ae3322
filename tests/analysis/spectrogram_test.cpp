/*
 * Compares spectrogram rows with a scipy reference. Each Case below is written as a raw file of
 * 16-bit words or floats. A JSON list of the cases is handed to a Python script, which writes the
 * expected dBFS rows and row times per case. Each file is then read back through FileDataSet and
 * ReadSpectrogramPower, and every bin the reference puts above −120 dB must agree within 0.1 dB.
 * Further tests check PowerToDbfs against log10, the row, bin and frequency arithmetic, which
 * settings are refused, and that a read past the data fails.
 */
#include "analysis/spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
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

// One recording and one way of analysing it.
struct Case {
    // Also the stem of the .bin, .expected and .expected.times files in the temp folder.
    const char* name;
    DataType type;
    int bits;
    bool complex;
    // Passed to the data set and multiplied into the full scale the script is given.
    float scaleFactor;
    std::int64_t points;
    std::int64_t step;
    SpectrogramWindow window;
    double beta;
    // Must equal what FileDataSet reports as SampleCount for the written file.
    std::int64_t samples;  // in the file
    // Becomes frames.origin; row times in the reference are relative to it.
    std::int64_t offset;
    // Only decides the number of rows, through SpectrogramRows.
    std::int64_t count;
    // Tones: cycles per sample (negative for I/Q below 0 Hz) and amplitude relative to
    // full scale.
    std::vector<std::pair<double, double>> tones;
};

// Each tone is a complex exponential at its cycles per sample, plus Gaussian noise of 1e-4 of full
// scale on each part. Real cases write only the real part. Integer cases store every sample as a
// 16-bit word, even for 12 bits.
std::string Bytes(const Case& c, std::mt19937& random) {
    std::normal_distribution<double> noise(0.0, 1e-4);
    // Floats are fractions of 1.0; integers use 2^(bits−1), e.g. 2048 for 12 bits and 32768 for
    // 16.
    const double fullScale = c.type == DataType::Float ? 1.0 : std::ldexp(1.0, c.bits - 1);
    std::string bytes;
    for (std::int64_t n = 0; n < c.samples; ++n) {
        double re = noise(random);
        double im = noise(random);
        for (const auto& [cycles, amplitude] : c.tones) {
            const double angle = 2.0 * std::numbers::pi * cycles * static_cast<double>(n);
            re += amplitude * std::cos(angle);
            im += amplitude * std::sin(angle);
        }
        for (int part = 0; part < (c.complex ? 2 : 1); ++part) {
            const double v = (part == 0 ? re : im) * fullScale;
            if (c.type == DataType::Float) {
                const auto f = static_cast<float>(v);
                bytes.append(reinterpret_cast<const char*>(&f), 4);
            } else {
                // Clamping to ±(fullScale − 1), e.g. ±32767, keeps a tone of amplitude 1.0 from
                // wrapping when it is cast to int16.
                const double top = fullScale - 1.0;
                const auto w = static_cast<std::int16_t>(std::lround(std::clamp(v, -top, top)));
                bytes.append(reinterpret_cast<const char*>(&w), 2);
            }
        }
    }
    return bytes;
}

// The cases cover real and I/Q data, integers of 16 and 12 bits and floats, scaled values,
// tones on a bin and between bins, every window, steps shorter than, equal to and longer
// than a frame (also farther apart than two frames, which reads frames one by one),
// offsets, counts whose last frame does or does not end at the count, an odd number of
// real rows (the last transformed alone), and the smallest and largest frames.
const std::vector<Case>& Cases() {
    // Static, so the writing loop and the checking loop walk the same cases in the same order.
    static const std::vector<Case> cases = {
        {"real_hann_on_bin",
         DataType::Int,
         16,
         false,
         1.0f,
         1024,
         1024,
         SpectrogramWindow::Hann,
         0,
         8192,
         0,
         8192,
         {{64.0 / 1024, 1.0}}},
        {"real_blackmanharris_between_overlap",
         DataType::Int,
         16,
         false,
         1.0f,
         256,
         100,
         SpectrogramWindow::BlackmanHarris,
         0,
         6000,
         37,
         5000,
         {{0.1237, 0.5}, {0.31, 0.01}}},
        {"real_float_rect_one_row",
         DataType::Float,
         32,
         false,
         1.0f,
         64,
         64,
         SpectrogramWindow::Rectangle,
         0,
         200,
         5,
         64,
         {{8.0 / 64, 0.7}}},
        {"real_12bit_kaiser_gap",
         DataType::Int,
         12,
         false,
         1.0f,
         512,
         700,
         SpectrogramWindow::Kaiser,
         6.0,
         9000,
         3,
         8997,
         {{0.2, 0.9}}},
        {"real_far_frames",
         DataType::Int,
         16,
         false,
         1.0f,
         128,
         1000,
         SpectrogramWindow::Hann,
         0,
         5300,
         0,
         5300,
         {{0.05, 0.25}}},
        {"real_scaled",
         DataType::Int,
         16,
         false,
         0.001f,
         256,
         128,
         SpectrogramWindow::Hann,
         0,
         3000,
         11,
         2900,
         {{0.3, 0.5}}},
        {"complex_hann_two_tones",
         DataType::Int,
         16,
         true,
         1.0f,
         256,
         128,
         SpectrogramWindow::Hann,
         0,
         4096,
         0,
         4096,
         {{0.125, 0.5}, {-0.3, 0.1}}},
        {"complex_float_kaiser_partial_last",
         DataType::Float,
         32,
         true,
         1.0f,
         2048,
         2048,
         SpectrogramWindow::Kaiser,
         14.0,
         9000,
         100,
         8800,
         {{-0.4321, 0.8}}},
        {"real_largest_frame",
         DataType::Int,
         16,
         false,
         1.0f,
         65536,
         32768,
         SpectrogramWindow::Hann,
         0,
         131072,
         0,
         131072,
         {{0.011, 0.5}}},
    };
    return cases;
}

// Reads the file as host-order doubles; integer division drops any trailing bytes short of a whole
// double.
std::vector<double> ReadDoubles(const std::string& path) {
    const std::string bytes = TempFolder::Read(path);
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

TEST(Spectrogram, RowsAsScipyGivesThem) {
    TempFolder folder;
    // A fixed seed repeats the noise. One generator serves every case in list order, so each
    // case's noise depends on the cases before it.
    std::mt19937 random(27);
    nlohmann::json cases = nlohmann::json::array();
    for (const Case& c : Cases()) {
        const std::string file = folder.Write(std::string(c.name) + ".bin", Bytes(c, random));
        // Same rule as in Bytes; e.g. real_scaled hands the script 32768 × 0.001 = 32.768.
        const double fullScale = c.type == DataType::Float ? 1.0 : std::ldexp(1.0, c.bits - 1);
        cases.push_back({{"file", file},
                         {"dtype", c.type == DataType::Float ? "<f4" : "<i2"},
                         {"complex", c.complex},
                         {"scale", c.scaleFactor},
                         {"full_scale", fullScale * c.scaleFactor},
                         {"points", c.points},
                         {"step", c.step},
                         {"window", SpectrogramWindowName(c.window)},
                         {"beta", c.beta},
                         {"offset", c.offset},
                         {"count", c.count},
                         {"fs", 1000.0},
                         {"expected", folder.File(std::string(c.name) + ".expected")}});
    }
    // The list is written before the command is built, because the script reads it from the path.
    const std::string list = folder.Write("cases.json", cases.dump());
    const std::string command =
        "/usr/bin/python3 " KORVANE_SOURCE_DIR "/scripts/spectrogram_reference.py " + list;
    // The ASSERT stops here, because none of the comparisons below mean anything without the
    // expected files.
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "scipy computes the expected rows: python3-scipy is installed by scripts/setup.sh";

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        FileDataSet data;
        data.SetType(c.type);
        // Float data is always declared as 32 bits, whatever the case's bits field says.
        data.SetBits(c.type == DataType::Float ? 32 : c.bits);
        data.SetComplex(c.complex);
        data.SetScaleFactor(c.scaleFactor);
        data.SetFileName(folder.File(std::string(c.name) + ".bin"));
        data.SetEnabled(true);
        ASSERT_EQ(data.SampleCount(), c.samples);
        const auto reader = data.MakeFrameReader();

        SpectrogramSettings settings;
        settings.points = c.points;
        settings.step = c.step;
        settings.window = c.window;
        settings.kaiserBeta = c.beta;
        settings.complex = c.complex;
        settings.fullScale = SpectrogramFullScale(reader->Layout());
        // An empty string means the settings are accepted.
        ASSERT_EQ(SpectrogramSettingsError(settings), "");

        const std::vector<double> expected =
            ReadDoubles(folder.File(std::string(c.name) + ".expected"));
        const std::vector<double> times =
            ReadDoubles(folder.File(std::string(c.name) + ".expected.times"));
        // Worked for real_far_frames: (5300 − 128) / 1000 + 1 = 6 rows of 65 bins.
        const std::int64_t rows = SpectrogramRows(c.count, settings);
        const std::int64_t bins = SpectrogramBins(settings);
        ASSERT_EQ(static_cast<std::int64_t>(times.size()), rows);
        ASSERT_EQ(static_cast<std::int64_t>(expected.size()), rows * bins);
        // Row i stands at the centre of its frame: (i S + P/2) / fs after the offset.
        EXPECT_DOUBLE_EQ(times.front() * 1000.0, static_cast<double>(c.points) / 2.0);
        EXPECT_DOUBLE_EQ(times.back() * 1000.0,
                         static_cast<double>((rows - 1) * c.step + c.points / 2));

        SpectrogramFrames frames;
        frames.origin = c.offset;
        frames.count = rows;
        std::vector<float> db(static_cast<std::size_t>(bins));
        // The callback asserts that rows arrive as 0, 1, 2, … with none skipped or repeated.
        std::int64_t seen = 0;
        int compared = 0;
        const ReadResult read = ReadSpectrogramPower(
            *reader, settings, frames, [&](std::int64_t row, const float* power) {
                ASSERT_EQ(row, seen++);
                // The row is converted to dB into a buffer reused for every row.
                PowerToDbfs(power, db.data(), db.size());
                for (std::int64_t k = 0; k < bins; ++k) {
                    const double want = expected[static_cast<std::size_t>(row * bins + k)];
                    // Bins the reference puts at or below −120 dB are not compared.
                    if (want > -120.0) {
                        ASSERT_NEAR(db[static_cast<std::size_t>(k)], want, 0.1)
                            << "row " << row << " bin " << k;
                        ++compared;
                    }
                }
            });
        EXPECT_EQ(read.status, JobStatus::Complete);
        EXPECT_EQ(seen, rows);
        // More comparisons than rows means more than one bin per row on average, not just a single
        // tone.
        EXPECT_GT(compared, rows);  // at least the tones were compared
    }
}

// Sweeps power from 1e-29 to about 1e30 in steps of ×1.37, plus values on and beside 1, 2, 0.5, √2
// and 1/√2. Each is checked against double log10 within 2e-5 dB plus 2e-7 of the value.
TEST(Spectrogram, DecibelsOfPowerAsLog10GivesThem) {
    std::vector<float> power;
    for (float p = 1e-29f; p < 1e30f; p *= 1.37f) {
        power.push_back(p);
    }
    power.insert(power.end(), {1.0f, 2.0f, 0.5f, 1.41421356f, 1.41421366f, 0.70710677f});
    std::vector<float> db(power.size());
    PowerToDbfs(power.data(), db.data(), power.size());
    for (std::size_t i = 0; i < power.size(); ++i) {
        const double want = 10.0 * std::log10(static_cast<double>(power[i]));
        ASSERT_NEAR(db[i], want, 2e-5 + 2e-7 * std::fabs(want)) << power[i];
    }
    // No power, less than the floor, denormals and negatives from rounding read the floor;
    // infinity and NaN stay what they are.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> odd = {0.0f, 1e-31f, 1e-40f, -1e-20f, inf, nan};
    std::vector<float> oddDb(odd.size());
    PowerToDbfs(odd.data(), oddDb.data(), odd.size());
    // Zero, 1e-31, the denormal 1e-40 and −1e-20 must all read exactly kSpectrogramFloorDb.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(oddDb[static_cast<std::size_t>(i)], kSpectrogramFloorDb) << odd[i];
    }
    EXPECT_EQ(oddDb[4], inf);
    EXPECT_TRUE(std::isnan(oddDb[5]));
}

// Worked for 256 points and step 100: (count − 256) / 100 + 1 rows, e.g. 356 → 2 and 10256 → 101.
// Counts under 256 give none.
TEST(Spectrogram, RowsBinsAndFrequencies) {
    SpectrogramSettings s;
    s.points = 256;
    s.step = 100;
    struct {
        std::int64_t count;
        std::int64_t rows;
    } const rows[] = {{0, 0}, {255, 0}, {256, 1}, {355, 1}, {356, 2}, {10256, 101}};
    for (const auto& r : rows) {
        EXPECT_EQ(SpectrogramRows(r.count, s), r.rows) << r.count;
    }
    // Real data gives P/2 + 1 = 129 bins, and bin k sits at k·fs/P, so 128 × 1000 / 256 = 500 Hz.
    EXPECT_EQ(SpectrogramBins(s), 129);
    EXPECT_DOUBLE_EQ(SpectrogramBinFrequency(128, 1000.0, s), 500.0);
    s.complex = true;
    // I/Q data gives P bins, shifted so bin 0 is −fs/2 and bin P/2 is 0 Hz.
    EXPECT_EQ(SpectrogramBins(s), 256);
    EXPECT_DOUBLE_EQ(SpectrogramBinFrequency(0, 1000.0, s), -500.0);
    EXPECT_DOUBLE_EQ(SpectrogramBinFrequency(128, 1000.0, s), 0.0);
}

// Each lambda changes one field of default settings, so the default itself must be accepted. 32
// and 131072 points are refused, while 65536 passes in the cases above. 1000 points, a step of 0,
// a zero full scale, a NaN Kaiser beta and an unknown window value are refused too.
TEST(Spectrogram, RefusesSettingsItCannotUse) {
    const auto error = [](auto change) {
        SpectrogramSettings s;
        change(s);
        return SpectrogramSettingsError(s);
    };
    EXPECT_EQ(error([](SpectrogramSettings&) {}), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.points = 32; }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.points = 1000; }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.points = 131072; }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.step = 0; }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.fullScale = 0.0; }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.kaiserBeta = std::nan(""); }), "");
    EXPECT_NE(error([](SpectrogramSettings& s) { s.window = static_cast<SpectrogramWindow>(9); }),
              "");
}

// 600 zero bytes are written. The read must end Failed rather than pad the missing samples.
TEST(Spectrogram, ReadFailsRatherThanInventSamples) {
    TempFolder folder;
    FileDataSet data;
    data.SetFileName(folder.Write("short.bin", std::string(2 * 300, '\0')));
    data.SetEnabled(true);
    const auto reader = data.MakeFrameReader();
    SpectrogramSettings settings;
    settings.points = 256;
    SpectrogramFrames frames;
    frames.count = 2;  // the second frame lies past the 300 samples
    int rows = 0;
    const ReadResult read = ReadSpectrogramPower(*reader, settings, frames,
                                                 [&](std::int64_t, const float*) { ++rows; });
    EXPECT_EQ(read.status, JobStatus::Failed);
}

}  // namespace
}  // namespace korvane

/*
 * Builds the "spectrogram" subcommand. CLI11 parses the options into a shared SpectrogramOptions,
 * and RunSpectrogram checks them, opens the recording, picks a channel and reads frames of power
 * through ReadSpectrogramPower. Each frame arrives as a row of power and is turned into dBFS. For
 * .npy (after its header) and .csv the row goes straight to the output; for .png it is kept as
 * colour indices and the picture is drawn once every row is in. The output is committed only after
 * the read and any encoding succeed, and the run ends by printing one JSON line that maps rows and
 * bins to seconds and hertz.
 */
#include "cli/spectrogramcommands.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/spectrogram.h"
#include "analysis/spectrogramreader.h"
#include "cli/clicommon.h"
#include "cli/outputfile.h"
#include "datasource/dataset.h"
#include "datasource/framereader.h"
#include "platform/pngencoder.h"
#include "viewmodel/colormap.h"

namespace korvane::cli {

namespace {

// A picture is held as one byte a pixel until it is written: 64 MiB at most.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;
// The picture's scale: 0 dBFS at the top, 120 dB below it at the bottom.
constexpr float kPictureReferenceDb = 0.0f;
constexpr float kPictureRangeDb = 120.0f;

// CLI11 fills this as the command line is parsed. An empty optional means the option was not
// given, and RunSpectrogram supplies the default itself: step from points, offset 0, count to the
// end of the data.
struct SpectrogramOptions {
    std::string path;
    std::optional<int> source;
    std::optional<int> channel;
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> count;
    std::int64_t points = 1024;
    std::optional<std::int64_t> step;
    std::string window = "hann";
    // Only meaningful with the Kaiser window; RunSpectrogram refuses it with any other window.
    std::optional<double> alpha;
    std::string out;
    bool force = false;
};

enum class Format { Npy, Csv, Png };

// Picks the format from the last characters of path, compared case by case. "out.npy" gives Npy,
// while "OUT.NPY" and a bare ".npy" (no name before the suffix, so the strict > fails) give false
// and leave format untouched.
bool FormatOf(const std::string& path, Format& format) {
    const auto endsWith = [&](const char* suffix) {
        const std::string s(suffix);
        return path.size() > s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".npy")) {
        format = Format::Npy;
    } else if (endsWith(".csv")) {
        format = Format::Csv;
    } else if (endsWith(".png")) {
        format = Format::Png;
    } else {
        return false;
    }
    return true;
}

// The header of a version 1.0 .npy file of little-endian float32 rows: padded with blanks
// to a multiple of 64 bytes and ended by a newline, as numpy writes it.
std::string NpyHeader(std::int64_t rows, std::int64_t bins) {
    std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (" +
                       std::to_string(rows) + ", " + std::to_string(bins) + "), }";
    // Ten bytes precede the dict (six of magic, two of version, two of length), and a newline ends
    // it; the padding makes the whole a multiple of 64. The 61-character dict for shape (3, 513)
    // gives 72, padded by 56 blanks to 128 bytes.
    const std::size_t unpadded = 10 + dict.size() + 1;
    dict.append((64 - unpadded % 64) % 64, ' ');
    dict.push_back('\n');
    std::string header("\x93NUMPY\x01\x00", 8);
    // The dict's length, with padding and newline, as a little-endian 16-bit number right after
    // the version bytes.
    header.push_back(static_cast<char>(dict.size() & 0xFF));
    header.push_back(static_cast<char>((dict.size() >> 8) & 0xFF));
    return header + dict;
}

std::string CsvLine(const float* db, std::size_t bins) {
    std::string line;
    char number[32];
    for (std::size_t k = 0; k < bins; ++k) {
        if (k > 0) {
            line.push_back(',');
        }
        // The shortest text that reads back as the same float.
        const auto [end, error] = std::to_chars(number, number + sizeof number, db[k]);
        // On failure the field is left empty, so the line keeps the same number of columns.
        line.append(number, error == std::errc() ? end : number);
    }
    line.push_back('\n');
    return line;
}

// Runs the command and returns its exit code. Everything that can be refused from the options and
// the data is checked before OutputFile is prepared, so a refused request never reaches the output
// file.
int RunSpectrogram(const CLI::App& command, const SpectrogramOptions& options) {
    Format format = Format::Npy;
    if (!FormatOf(options.out, format)) {
        return UsageError(command, "--out must name a .npy, .csv or .png file");
    }
    SpectrogramSettings settings;
    settings.points = options.points;
    // Without --step the frames lie end to end: points 1024 gives step 1024.
    settings.step = options.step.value_or(options.points);
    if (!SpectrogramWindowFromName(options.window, settings.window)) {
        return UsageError(command, "unknown window " + options.window);
    }
    if (options.alpha) {
        if (settings.window != SpectrogramWindow::Kaiser) {
            return UsageError(command, "--alpha is the Kaiser window's beta: give --window kaiser");
        }
        settings.kaiserBeta = *options.alpha;
    }
    OpenedSource opened;
    if (const int code = OpenDataSource(options.path, options.source, opened); code != kExitOk) {
        return code;
    }
    DataSet& data = *opened.dataSet;
    int channel = 0;
    if (const int code = SelectChannel(command, data, options.channel, channel); code != kExitOk) {
        return code;
    }
    // Runs before the reader is made, because the reader bounds each channel by its sample count
    // at the moment it is created.
    IndexAsFarAsReadingGoes(data, channel);
    if (const int code = RequireSamples(opened); code != kExitOk) {
        return code;
    }
    const std::unique_ptr<FrameReader> reader = data.MakeFrameReader();
    // Complex data changes both the bin count and the frequency of the first bin.
    settings.complex = reader->Layout().complex;
    settings.fullScale = SpectrogramFullScale(reader->Layout());
    if (const std::string why = SpectrogramSettingsError(settings); !why.empty()) {
        return UsageError(command, why);
    }

    const std::int64_t samples = reader->ChannelFrames(channel);
    const std::int64_t offset = options.offset.value_or(0);
    // With 5000 samples, --offset 4999 passes and 5000 is refused.
    if (offset >= samples) {
        return DataError("--offset " + std::to_string(offset) + " lies past the data: channel " +
                         std::to_string(channel) + " holds " + std::to_string(samples) +
                         " samples");
    }
    std::int64_t count = options.count.value_or(samples - offset);
    // A count past the end is shortened with a warning rather than refused: offset 1000 of 5000
    // samples with --count 10000 gives 4000.
    if (count > samples - offset) {
        std::fprintf(stderr, "korvane-cli: --count limited to the %lld samples from the offset\n",
                     static_cast<long long>(samples - offset));
        count = samples - offset;
    }
    const std::int64_t rows = SpectrogramRows(count, settings);
    const std::int64_t bins = SpectrogramBins(settings);
    // Fewer samples than one frame needs leave no row.
    if (rows == 0) {
        return DataError("no frame: " + std::to_string(count) + " samples from the offset, " +
                         std::to_string(settings.points) + " needed for one");
    }
    // Checked before any output, since the picture is allocated whole. With 513 bins the limit
    // allows 130816 rows.
    if (format == Format::Png && rows * bins > kMaxPicturePixels) {
        return DataError("a picture of " + std::to_string(rows) + " x " + std::to_string(bins) +
                         " pixels is too large: give a larger --step or a smaller --count");
    }

    OutputFile output(options.out);
    if (const int code = output.Prepare({opened.dataPath, opened.descriptionPath}, options.force);
        code != kExitOk) {
        return code;
    }

    // One row of dBFS values, reused for every frame.
    std::vector<float> db(static_cast<std::size_t>(bins));
    std::vector<std::uint8_t> picture;  // column-major colour indices of a picture
    if (format == Format::Png) {
        // Frame r's bins fill indices r*bins to r*bins+bins-1.
        picture.resize(static_cast<std::size_t>(rows * bins));
    }
    if (format == Format::Npy) {
        // The header needs rows and bins, and both are known before reading starts, so the file is
        // written in one pass.
        output.Write(NpyHeader(rows, bins));
    }
    SpectrogramFrames frames;
    frames.channel = channel;
    frames.origin = offset;
    // The reader is asked for exactly the number of frames counted above, not for samples.
    frames.count = rows;
    const ReadResult read =
        ReadSpectrogramPower(*reader, settings, frames, [&](std::int64_t row, const float* power) {
            PowerToDbfs(power, db.data(), db.size());
            switch (format) {
                case Format::Npy:
                    // Little-endian float32 as the machine holds it.
                    output.Write(
                        {reinterpret_cast<const char*>(db.data()), db.size() * sizeof(float)});
                    break;
                case Format::Csv:
                    output.Write(CsvLine(db.data(), db.size()));
                    break;
                case Format::Png: {
                    std::uint8_t* column = picture.data() + row * bins;
                    for (std::size_t k = 0; k < db.size(); ++k) {
                        // Each value becomes a palette index against the 0 dBFS top and the 120 dB
                        // range.
                        column[k] = ColorIndex(db[k], kPictureReferenceDb, kPictureRangeDb);
                    }
                    break;
                }
            }
        });
    // Returning here skips Commit, whatever has already been written.
    if (read.status != JobStatus::Complete) {
        return DataError("cannot read " + opened.dataPath);
    }
    if (format == Format::Png) {
        PngPalette palette;
        const ColorTable& table = ColorMapTable(ColorMapKind::Viridis);
        // Palette entry i takes three bytes (red, green, blue) at 3*i, so each index from
        // ColorIndex selects the matching table colour.
        for (std::size_t i = 0; i < table.size(); ++i) {
            palette.rgb[3 * i] = table[i].r;
            palette.rgb[3 * i + 1] = table[i].g;
            palette.rgb[3 * i + 2] = table[i].b;
        }
        // Time across, frequency up: the picture's top row is the highest bin.
        const bool encoded = WritePalettePng(
            static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(bins), palette,
            [&](std::uint32_t y, std::uint8_t* line) {
                // Picture line y shows bin bins-1-y. With 513 bins, y 0 is bin 512 and the last
                // line is bin 0, while x walks the frames from left to right.
                const std::int64_t bin = bins - 1 - y;
                for (std::int64_t x = 0; x < rows; ++x) {
                    line[x] = picture[static_cast<std::size_t>(x * bins + bin)];
                }
            },
            [&](std::string_view bytes) { return output.Write(bytes); });
        // A failed write is recorded by the output itself. This message is only for a failure
        // while every write succeeded; otherwise the run goes on to Commit.
        if (!encoded && output.Failed() == 0) {
            return DataError("cannot encode the picture");
        }
    }
    if (const int code = output.Commit(); code != kExitOk) {
        return code;
    }

    const double rate = data.GetSampleRate();
    nlohmann::ordered_json line;
    line["rows"] = rows;
    line["bins"] = bins;
    // Bin 0 is 0 Hz for real data and -fs/2 for complex data. The spacing is rate/points either
    // way: 100000 Hz over 1024 points gives about 97.66 Hz.
    line["frequency_start_hz"] = SpectrogramBinFrequency(0, rate, settings);
    line["frequency_step_hz"] = rate / static_cast<double>(settings.points);
    // Each row stands at the centre of its frame.
    line["time_start_s"] =
        (static_cast<double>(offset) + static_cast<double>(settings.points) / 2.0) / rate;
    // Row r lies at time_start_s + r * time_step_s. Offset 0, points 1024 and step 512 at 100000
    // Hz give 0.00512 s, then 0.01024 s.
    line["time_step_s"] = static_cast<double>(settings.step) / rate;
    line["unit"] = "dBFS";
    line["out"] = options.out;
    // The replace handler substitutes invalid UTF-8, for example in the output path, instead of
    // throwing.
    return WriteOutput(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// Registers the subcommand. The action lambda holds the options through a shared_ptr, so the
// variables CLI11 writes into outlive this function.
void AddSpectrogramCommands(CLI::App& app, CliContext& context) {
    auto options = std::make_shared<SpectrogramOptions>();
    CLI::App* command = app.add_subcommand(
        "spectrogram",
        "Write the spectrogram of one channel in dBFS: a row per frame of --points samples "
        "every --step samples, as scipy.signal.spectrogram with detrend=False, "
        "scaling='spectrum' relative to a full-scale sine (0 dBFS); real data gives "
        "points/2+1 bins from 0 Hz, complex data points bins from -fs/2. Prints one JSON line");
    AddSourceOptions(*command, options->path, options->source);
    command
        ->add_option("--channel", options->channel,
                     "Channel, from 0 (default: the description's current channel)")
        ->check(NotNegative());
    command->add_option("--offset", options->offset, "First sample (default 0)")
        ->check(NotNegative());
    command->add_option("--count", options->count, "Samples from the offset (default: all)")
        ->check(NotNegative());
    command
        ->add_option("--points", options->points,
                     "Samples a frame, a power of two from 64 to 65536 (default 1024)")
        ->check(CLI::Range(kSpectrogramMinPoints, kSpectrogramMaxPoints));
    command
        ->add_option("--step", options->step,
                     "Samples from one frame to the next (default: --points, no overlap)")
        ->check(CLI::Range(std::int64_t{1}, kSpectrogramMaxStep));
    command->add_option("--window", options->window, "hann (default), rect, blackmanharris, kaiser")
        ->check(CLI::IsMember({"hann", "rect", "blackmanharris", "kaiser"}));
    // Whether --window is kaiser is checked only when the command runs, since each check here sees
    // one option alone.
    command->add_option("--alpha", options->alpha, "The Kaiser window's beta (default 8)")
        ->check(CLI::Range(0.0, 1000.0));
    command
        ->add_option("--out", options->out,
                     ".npy (float32, rows x bins), .csv (a line a row) or .png (time across, "
                     "frequency up, viridis from -120 to 0 dBFS)")
        ->required();
    command->add_flag("--force", options->force, "Replace the output file when it exists");
    SetAction(*command, context, [options, command] { return RunSpectrogram(*command, *options); });
}

}  // namespace korvane::cli

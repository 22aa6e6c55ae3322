/*
 * Turns a spectrogram view into pixels and keeps the view state that drives it. The two level
 * functions pick tile levels from how many frames or bins fall on a pixel. ComposeSpectrogram maps
 * each pixel column to a frame and each row to a bin, then reads the tile holding them through the
 * lookup, borrowing coarser time levels when that tile is absent, and lists the tiles still to
 * compute. SpectrogramNavigation bounds every move through Clamp, using the length and band given
 * to Reset. The text helpers format cursor readouts with SI prefixes.
 */
#include "viewmodel/spectrogrampicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace korvane {

namespace {

// The span a view keeps at least: a few frames' worth.
constexpr double kMinimumSpan = 16.0;
// Coarser time levels a missing tile borrows from.
constexpr int kBorrowedLevels = 4;

// Level L packs 2^L frames or bins into one tile column or row. The 1e-9 keeps exact powers of two
// from rounding up: 4 per pixel gives level 2, while 5 gives log2 2.32 and so level 3. One or
// fewer per pixel, or NaN, gives level 0.
int LevelFor(double perPixel) {
    if (!(perPixel > 1.0)) {
        return 0;
    }
    const int level = static_cast<int>(std::ceil(std::log2(perPixel) - 1e-9));
    return std::clamp(level, 0, kSpectrogramMaxLevel);
}

std::int64_t FloorIndex(double value) {
    // NaN and values beyond ±1e18 give -1, which every caller treats as outside the frames or
    // bins, rather than reaching an out-of-range cast.
    if (!(value > -1e18 && value < 1e18)) {
        return -1;
    }
    return static_cast<std::int64_t>(std::floor(value));
}

// "12.5 k" style numbers with the unit after them.
std::string Scaled(double value, const char* unit) {
    const double magnitude = std::fabs(value);
    struct Prefix {
        double factor;
        const char* name;
    };
    static const Prefix kPrefixes[] = {{1e9, "G"},  {1e6, "M"},  {1e3, "k"}, {1.0, ""},
                                       {1e-3, "m"}, {1e-6, "µ"}, {1e-9, "n"}};
    // Zero and NaN keep the empty prefix. Otherwise the first prefix not larger than the magnitude
    // wins, so 12500 with "Hz" prints "12.5 kHz".
    const Prefix* chosen = &kPrefixes[3];
    if (magnitude > 0.0) {
        for (const Prefix& p : kPrefixes) {
            if (magnitude >= p.factor) {
                chosen = &p;
                break;
            }
        }
        // Below nano no entry matched, so the smallest prefix is forced: 5e-10 prints as 0.5 n.
        if (magnitude < 1e-9) {
            chosen = &kPrefixes[6];
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g %s%s", value / chosen->factor, chosen->name, unit);
    return text;
}

std::string Decibels(float db) {
    if (std::isnan(db)) {
        return "no value";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
    return text;
}

}  // namespace

int SpectrogramTimeLevel(const SpectrogramPictureRequest& request) {
    // This is frames per pixel column. For example, 1,048,576 samples at step 512 on 1024 pixels
    // is 2 frames a pixel, which is level 1.
    const double frames = request.view.span / static_cast<double>(request.source.settings.step);
    return LevelFor(frames / std::max(1, request.width));
}

int SpectrogramFrequencyLevel(const SpectrogramPictureRequest& request) {
    // This is the same measure for bins per pixel row, where each bin is sampleRate/points Hz
    // wide.
    const double binWidth =
        request.sampleRate / static_cast<double>(request.source.settings.points);
    const double bins = (request.view.highHz - request.view.lowHz) / binWidth;
    return LevelFor(bins / std::max(1, request.height));
}

SpectrogramPicture ComposeSpectrogram(const SpectrogramPictureRequest& request,
                                      const SpectrogramTileLookup& lookup) {
    SpectrogramPicture picture;
    picture.width = std::max(1, request.width);
    picture.height = std::max(1, request.height);
    picture.timeLevel = SpectrogramTimeLevel(request);
    picture.frequencyLevel = SpectrogramFrequencyLevel(request);
    // Every pixel starts as NaN, and only pixels with a frame, a bin and a found tile get a value.
    picture.db.assign(
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
        std::numeric_limits<float>::quiet_NaN());
    const SpectrogramSource& source = request.source;
    const SpectrogramSettings& settings = source.settings;
    const double points = static_cast<double>(settings.points);
    const double step = static_cast<double>(settings.step);

    // The frame whose centre is nearest each pixel column's centre, -1 outside the frames.
    std::vector<std::int64_t> columnOf(static_cast<std::size_t>(picture.width), -1);
    for (int x = 0; x < picture.width; ++x) {
        const double sample = request.view.offset + (x + 0.5) * request.view.span / picture.width;
        // Frame f is centred on sample f*step + points/2, so this rounds to the nearest centre.
        // With points 1024, step 512 and sample 1000, the value is 0.95 + 0.5, which gives frame
        // 1.
        const std::int64_t frame = FloorIndex((sample - points / 2.0) / step + 0.5);
        if (frame >= 0 && frame < source.frames) {
            columnOf[static_cast<std::size_t>(x)] = frame;
        }
    }
    // The bin nearest each pixel row's centre, -1 outside the bins.
    const double binWidth = request.sampleRate / points;
    const std::int64_t bins = source.Bins();
    std::vector<std::int64_t> rowOf(static_cast<std::size_t>(picture.height), -1);
    for (int y = 0; y < picture.height; ++y) {
        // Rows run from highHz at the top down to lowHz at the bottom.
        const double hz = request.view.highHz -
                          (y + 0.5) * (request.view.highHz - request.view.lowHz) / picture.height;
        // Complex data adds points/2 so negative frequencies index from zero: -sampleRate/2 lands
        // on bin 0.
        const std::int64_t bin =
            FloorIndex(hz / binWidth + 0.5) + (settings.complex ? settings.points / 2 : 0);
        if (bin >= 0 && bin < bins) {
            rowOf[static_cast<std::size_t>(y)] = bin;
        }
    }

    // Each tile is looked up once; pixels then read it directly.
    std::map<SpectrogramTileKey, std::shared_ptr<const SpectrogramTile>> found;
    // Caches the lookup's answer, null included, so an absent tile is not asked for again. A
    // missing lookup function counts as having no tiles.
    const auto tileFor = [&](const SpectrogramTileKey& key) -> const SpectrogramTile* {
        auto it = found.find(key);
        if (it == found.end()) {
            it = found.emplace(key, lookup ? lookup(key) : nullptr).first;
        }
        return it->second.get();
    };
    const int lt = picture.timeLevel;
    const int lf = picture.frequencyLevel;
    std::map<SpectrogramTileKey, bool> wanted;  // key -> whether an exact tile was found
    // The key starts impossible, so the first pixel always fetches its tile. After that, a fetch
    // happens only when consecutive pixels fall in different tiles.
    SpectrogramTileKey lastKey{-1, -1, -1, -1};
    const SpectrogramTile* lastTile = nullptr;
    for (int x = 0; x < picture.width; ++x) {
        const std::int64_t frame = columnOf[static_cast<std::size_t>(x)];
        if (frame < 0) {
            continue;
        }
        // At level lt each tile column covers 2^lt frames. Dividing by kSpectrogramTileSide gives
        // the tile, and the remainder gives the place within it.
        const std::int64_t column = frame >> lt;
        for (int y = 0; y < picture.height; ++y) {
            const std::int64_t bin = rowOf[static_cast<std::size_t>(y)];
            if (bin < 0) {
                continue;
            }
            const std::int64_t row = bin >> lf;
            const SpectrogramTileKey key{lt, lf, column / kSpectrogramTileSide,
                                         row / kSpectrogramTileSide};
            if (key != lastKey) {
                lastKey = key;
                lastTile = tileFor(key);
                // emplace keeps the first record of a key, so coming back to a key later leaves it
                // unchanged.
                wanted.emplace(key, lastTile != nullptr && lastTile->exact);
            }
            float& pixel =
                picture.db[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(x)];
            if (lastTile != nullptr) {
                pixel = lastTile->At(column % kSpectrogramTileSide, row % kSpectrogramTileSide);
                continue;
            }
            // Tries up to kBorrowedLevels coarser time levels, never past the top level, all at
            // the same frequency level. The first tile found wins. Borrowed keys never enter
            // wanted, so they are not reported as missing; a pixel stays NaN if no level has a
            // tile.
            for (int level = lt + 1; level <= std::min(lt + kBorrowedLevels, kSpectrogramMaxLevel);
                 ++level) {
                const std::int64_t coarse = frame >> level;
                const SpectrogramTile* tile =
                    tileFor({level, lf, coarse / kSpectrogramTileSide, row / kSpectrogramTileSide});
                if (tile != nullptr) {
                    pixel = tile->At(coarse % kSpectrogramTileSide, row % kSpectrogramTileSide);
                    break;
                }
            }
        }
    }
    // wanted is ordered, so missing and spread come out in key order with each key once. Every key
    // in wanted was fetched, so found already holds it.
    for (const auto& [key, exact] : wanted) {
        if (!exact) {
            (found[key] == nullptr ? picture.missing : picture.spread).push_back(key);
        }
    }
    return picture;
}

std::string SpectrogramPointText(const SpectrogramPoint& point) {
    return "t " + Scaled(point.seconds, "s") + "  f " + Scaled(point.hertz, "Hz") + "  " +
           Decibels(point.db) + " dBFS";
}

std::string SpectrogramDifferenceText(const SpectrogramPoint& first,
                                      const SpectrogramPoint& second) {
    const double dt = second.seconds - first.seconds;
    std::string text = "Δt " + Scaled(dt, "s") + "  Δf " +
                       Scaled(second.hertz - first.hertz, "Hz") + "  ΔdB " +
                       Decibels(second.db - first.db);
    // Equal times would divide by zero, so a text stands in for the value. Points 10 ms apart give
    // 1/Δt 100 Hz.
    text += dt != 0.0 ? "  1/Δt " + Scaled(1.0 / dt, "Hz") : std::string("  1/Δt: no time apart");
    return text;
}

void SpectrogramNavigation::Reset(std::int64_t samples, double lowHz, double highHz) {
    // A negative sample count is treated as an empty recording.
    m_samples = std::max<std::int64_t>(samples, 0);
    m_bandLow = lowHz;
    m_bandHigh = highHz;
    m_history.clear();
    ViewAll();
    // The leap defaults to half of the whole-recording view, and is at least one sample.
    m_leap = std::max(1.0, m_view.span / 2.0);
}

void SpectrogramNavigation::ViewAll() {
    // The span is at least one sample, so an empty recording still has a span that Clamp can
    // bound.
    m_view = {0.0, static_cast<double>(std::max<std::int64_t>(m_samples, 1)), m_bandLow,
              m_bandHigh};
    Clamp();
}

void SpectrogramNavigation::SetOffset(double offset) {
    m_view.offset = offset;
    Clamp();
}

void SpectrogramNavigation::SetSpan(double span) {
    // Zooming keeps the middle of the view where it is.
    const double middle = m_view.offset + m_view.span / 2.0;
    m_view.span = span;
    Clamp();
    m_view.offset = middle - m_view.span / 2.0;
    Clamp();
}

void SpectrogramNavigation::SetLeap(double leap) {
    // The leap is rounded to whole samples: 0.4 becomes 1, and infinity or NaN becomes 1.
    m_leap = std::isfinite(leap) ? std::max(1.0, std::round(leap)) : 1.0;
}

void SpectrogramNavigation::ZoomTo(double fromSeconds, double toSeconds, double lowHz,
                                   double highHz, double sampleRate) {
    // Invalid input leaves both the view and the history untouched.
    if (!(sampleRate > 0.0) || !std::isfinite(fromSeconds) || !std::isfinite(toSeconds) ||
        !std::isfinite(lowHz) || !std::isfinite(highHz)) {
        return;
    }
    // The view is saved before it changes, so Undo returns to it exactly even if Clamp reshapes
    // the new view.
    m_history.push_back(m_view);
    // Seconds become samples, and the rectangle may be dragged either way: 2 s to 1 s at 1000 Hz
    // gives offset 1000 and span 1000.
    m_view.offset = std::min(fromSeconds, toSeconds) * sampleRate;
    m_view.span = std::fabs(toSeconds - fromSeconds) * sampleRate;
    m_view.lowHz = std::min(lowHz, highHz);
    m_view.highHz = std::max(lowHz, highHz);
    Clamp();
}

bool SpectrogramNavigation::Undo() {
    // Only ZoomTo pushes history, so leaps and span changes made since the last ZoomTo are dropped
    // by Undo.
    if (m_history.empty()) {
        return false;
    }
    m_view = m_history.back();
    m_history.pop_back();
    return true;
}

void SpectrogramNavigation::Clamp() {
    const double samples = static_cast<double>(std::max<std::int64_t>(m_samples, 1));
    // The span is rounded to whole samples and kept between kMinimumSpan (or the whole recording,
    // if shorter) and the whole recording. A non-finite span shows everything, and in a 10-sample
    // recording the span is always 10.
    double span = std::isfinite(m_view.span) ? std::round(m_view.span) : samples;
    span = std::clamp(span, std::min(kMinimumSpan, samples), samples);
    m_view.span = span;
    // A non-finite offset goes to 0. The offset is then kept so the window stays inside the
    // recording.
    double offset = std::isfinite(m_view.offset) ? std::round(m_view.offset) : 0.0;
    m_view.offset = std::clamp(offset, 0.0, samples - span);
    // Both edges are clamped into the full band, so a band lying wholly outside it collapses and
    // is replaced below.
    double low = std::clamp(m_view.lowHz, m_bandLow, m_bandHigh);
    double high = std::clamp(m_view.highHz, m_bandLow, m_bandHigh);
    // A band narrower than a millionth of the whole is no band to show.
    const double least = (m_bandHigh - m_bandLow) * 1e-6;
    // The negated test also catches NaN edges and bands whose edges are swapped.
    if (!(high - low > least)) {
        low = m_bandLow;
        high = m_bandHigh;
    }
    m_view.lowHz = low;
    m_view.highHz = high;
}

}  // namespace korvane

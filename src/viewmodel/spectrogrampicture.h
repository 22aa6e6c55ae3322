#pragma once
// What the Spectrogram page computes without widgets: the levels a view of a span and a
// frequency band needs, the picture of its pixels composed from the tiles at hand (and
// which tiles are still to compute), the navigation state with its zoom history, and the
// texts of the cursors.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/spectrogramtiles.h"

namespace korvane {

// The part of the recording a view shows: samples [offset, offset + span) across, the
// band [lowHz, highHz] up.
struct SpectrogramWindowView {
    double offset = 0.0;
    double span = 1.0;
    double lowHz = 0.0;
    double highHz = 1.0;
    friend bool operator==(const SpectrogramWindowView&, const SpectrogramWindowView&) = default;
};

struct SpectrogramPictureRequest {
    SpectrogramSource source;
    double sampleRate = 1.0;
    SpectrogramWindowView view;
    int width = 1;   // pixels
    int height = 1;  // pixels
};

// The smallest levels at which a column (row) is at least a pixel wide (high): then every
// frame and bin has a pixel that shows its column.
int SpectrogramTimeLevel(const SpectrogramPictureRequest& request);
int SpectrogramFrequencyLevel(const SpectrogramPictureRequest& request);

using SpectrogramTileLookup =
    std::function<std::shared_ptr<const SpectrogramTile>(const SpectrogramTileKey& key)>;

struct SpectrogramPicture {
    int width = 0;
    int height = 0;
    std::vector<float> db;  // row by row from the top; NaN where nothing is known yet
    int timeLevel = 0;
    int frequencyLevel = 0;
    // Tiles of the levels that no lookup had (they need a spread picture first), and those
    // it had only as a spread picture (they need the exact one).
    std::vector<SpectrogramTileKey> missing;
    std::vector<SpectrogramTileKey> spread;

    float At(int x, int y) const {
        return db[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
    }
    bool Exact() const { return missing.empty() && spread.empty(); }
};

// Composes the picture from the tiles lookup has. A pixel whose tile is missing shows the
// tile of a coarser time level when lookup has one (zooming in shows the old picture until
// the new one is there); pixels outside the frames or bins stay NaN.
SpectrogramPicture ComposeSpectrogram(const SpectrogramPictureRequest& request,
                                      const SpectrogramTileLookup& lookup);

// A point under the cursor.
struct SpectrogramPoint {
    double seconds = 0.0;
    double hertz = 0.0;
    float db = 0.0f;
};
// "t 1.25 s  f 12.5 kHz  -42.1 dBFS"; with a second point, its differences from the
// first: "Δt 10 ms  Δf -2 kHz  ΔdB 3.5  1/Δt 100 Hz".
std::string SpectrogramPointText(const SpectrogramPoint& point);
std::string SpectrogramDifferenceText(const SpectrogramPoint& first,
                                      const SpectrogramPoint& second);

// The view state and its moves: offset, span and leap in samples as on the Time page, the
// band in Hz, and a history of zoom rectangles to undo.
class SpectrogramNavigation {
public:
    // The whole recording and band; empties the history.
    void Reset(std::int64_t samples, double lowHz, double highHz);
    const SpectrogramWindowView& View() const { return m_view; }
    double Leap() const { return m_leap; }
    std::size_t ZoomDepth() const { return m_history.size(); }

    void SetOffset(double offset);
    void SetSpan(double span);
    void SetLeap(double leap);
    void LeapBack() { SetOffset(m_view.offset - m_leap); }
    void LeapForward() { SetOffset(m_view.offset + m_leap); }
    void ZoomIn() { SetSpan(m_view.span * 0.5); }
    void ZoomOut() { SetSpan(m_view.span * 2.0); }
    // Shows the rectangle (seconds across, Hz up), remembering the view to come back to.
    void ZoomTo(double fromSeconds, double toSeconds, double lowHz, double highHz,
                double sampleRate);
    // Back to the view before the last ZoomTo; false when there is none.
    bool Undo();
    void ViewAll();

private:
    void Clamp();

    std::int64_t m_samples = 0;
    double m_bandLow = 0.0;
    double m_bandHigh = 1.0;
    SpectrogramWindowView m_view;
    double m_leap = 1.0;
    std::vector<SpectrogramWindowView> m_history;
};

}  // namespace korvane

#pragma once
// The view state arithmetic of the main window: which frame is first on screen, how many
// are shown, how far a leap moves, and how the navigation commands, the offset scroll bar
// and rectangle zoom change them. Plain numbers in, plain numbers out; the window only
// shows the results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The scroll bar over the data set runs from 0 to this.
constexpr int kScrollBarMaximum = 1000;
// The smallest span the Time page shows.
constexpr std::int64_t kMinimumSpan = 4;

// The data set's frame count as a double, at least 1, so that it can divide.
double EffectiveSampleCount(std::int64_t sampleCount);

// ---- Leaps ----
// New first frame after each leap command; offset, leap, span and count are whole
// numbers held in doubles.
double LeapFirstOffset();
double LeapBackOffset(double offset, double leap);
// Never past count - min(leap, span), so the last leap still shows a full window.
double LeapForwardOffset(double offset, double leap, double span, double count);
// Not clamped: a set shorter than the leap gives a negative offset, which the Time page
// clamps when it is shown.
double LeapLastOffset(double count, double leap);

// ---- Span commands of the Time page's tool bar ----
enum class SpanCommand { ZoomIn, ZoomOut, LeapIn, LeapOut };
double SpanAfter(SpanCommand command, double span, double leap);

// ---- Entries typed into the bottom panel ----
// A value after its range check: `corrected` says the entry was out of range and the
// edit must show `value` instead (with a beep).
struct CheckedEntry {
    std::int64_t value = 0;
    bool corrected = false;
};
// The first frame: never negative.
CheckedEntry CheckOffsetEntry(std::int64_t offset);
// Frames per leap: at least 1.
CheckedEntry CheckLeapEntry(std::int64_t leap);
// The span: at least kMinimumSpan, else at most the frame count.
CheckedEntry CheckSpanEntry(std::int64_t span, std::int64_t sampleCount);

// An offset typed as "&" and a hexadecimal byte address: the frame holding that byte,
// written back as "0x" and eight upper-case hexadecimal digits. nullopt when the text does
// not start with "&". An address that is no number counts as 0.
struct ByteAddressEntry {
    std::int64_t frame = 0;
    std::string text;
};
std::optional<ByteAddressEntry> ParseByteAddressEntry(std::string_view text,
                                                      std::int64_t bytesPerFrame);

// ---- The Time page's window ----
struct ViewWindow {
    double offset = 0;
    double span = 0;
    bool operator==(const ViewWindow&) const = default;
};
// The clamps applied each time the Time page is shown: the window lies inside the data
// set where it can, and shows at least kMinimumSpan frames where there are that many.
ViewWindow ClampTimeWindow(ViewWindow window, std::int64_t sampleCount);

// ---- The offset scroll bar (0 .. kScrollBarMaximum) ----
enum class ScrollCode {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Track,
    Top,
    Bottom,
    Position,
    EndScroll
};
// The thumb position that shows offset.
int ThumbPosition(double offset, std::int64_t sampleCount);
// The thumb's size: the share of the data set the span shows.
int ScrollPageSize(double span, std::int64_t sampleCount);
// The scroll bar is shown only when the data set holds more frames than the span.
bool ScrollBarShown(double span, std::int64_t sampleCount);
// One scroll-bar step of both pages: lines move one frame, pages `page` frames, the thumb
// a fraction of `last`; the result is clamped to 0 .. last, and nullopt while the thumb is
// dragged with Ctrl held. `wholeFrames` truncates the thumb's offset to a frame.
std::optional<double> StepOffset(ScrollCode code, int position, double offset, double page,
                                 double last, bool ctrlHeld, bool wholeFrames);
// The new offset for a scroll code, clamped to 0 .. count - span; nullopt when the code
// is ignored: tracking the thumb while Ctrl is held changes nothing.
std::optional<double> ScrolledOffset(ScrollCode code, int position, double offset, double span,
                                     std::int64_t sampleCount, bool ctrlHeld);

// ---- Rectangle zoom ----
// The window a zoom rectangle from xMin to xMax selects, in chart units where the whole
// data set spans `extent`.
ViewWindow RectangleZoomWindow(double xMin, double xMax, double extent, std::int64_t sampleCount);

// What undoing one rectangle zoom restores: the Y range shown before it and the window.
struct ZoomLevel {
    double yMin = 0;
    double yMax = 0;
    double offset = 0;
    double span = 0;
};

// The undo list of rectangle zooms, four numbers per level as the window keeps it.
class ZoomStack {
public:
    void Push(const ZoomLevel& level);
    // The last level pushed, removed; nullopt when there is none.
    std::optional<ZoomLevel> Pop();
    void Clear() { m_values.clear(); }
    int Levels() const { return static_cast<int>(m_values.size() / 4); }
    bool Empty() const { return m_values.empty(); }
    // The zoom-level button's caption: "(" + levels + ")".
    std::string Caption() const;

private:
    std::vector<double> m_values;
};

// The auto-refresh interval in milliseconds for an "Update Rate" index (0 .. 4); an index
// outside that range gives the default of 500 ms.
int RefreshIntervalMs(std::int32_t updateRate);

}  // namespace korvane

/*
 * Implements the view-state arithmetic as free functions that keep no state, plus ZoomStack, which
 * holds the only state here. Every function that divides by the frame count goes through
 * EffectiveSampleCount, so an empty data set counts as one frame and never divides by zero.
 * ClampTimeWindow and ScrolledOffset take the window as it stands and return corrected numbers;
 * the caller stores them. ZoomStack packs each level as four doubles in push order, and Pop reads
 * them back from the end in reverse.
 */
#include "viewmodel/viewstate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/editvalue.h"

namespace korvane {

double EffectiveSampleCount(std::int64_t sampleCount) {
    return std::max(static_cast<double>(sampleCount), 1.0);
}

double LeapFirstOffset() {
    return 0;
}

double LeapBackOffset(double offset, double leap) {
    return std::max(offset - leap, 0.0);
}

double LeapForwardOffset(double offset, double leap, double span, double count) {
    // The cap keeps the last leap from running off the end. With count 100, leap 10 and span 20,
    // offset 90 gives min(100, 90) = 90; with leap 30 the cap becomes 100 - 20 = 80.
    return std::min(offset + leap, count - std::min(leap, span));
}

double LeapLastOffset(double count, double leap) {
    return count - leap;
}

double SpanAfter(SpanCommand command, double span, double leap) {
    switch (command) {
        case SpanCommand::ZoomIn:
            // Halving can leave a fraction or fall below kMinimumSpan (span 5 gives 2.5), and
            // LeapIn can go to zero or below; ClampTimeWindow raises the span when the page is
            // shown.
            return span * 0.5;
        case SpanCommand::ZoomOut:
            return span * 2;
        case SpanCommand::LeapIn:
            return span - leap;
        case SpanCommand::LeapOut:
            return span + leap;
    }
    // Reached only for a value outside the four enumerators; the span is then left unchanged.
    return span;
}

CheckedEntry CheckOffsetEntry(std::int64_t offset) {
    if (offset < 0) {
        return {0, true};
    }
    return {offset, false};
}

CheckedEntry CheckLeapEntry(std::int64_t leap) {
    if (leap < 1) {
        return {1, true};
    }
    return {leap, false};
}

CheckedEntry CheckSpanEntry(std::int64_t span, std::int64_t sampleCount) {
    if (span < kMinimumSpan) {
        return {kMinimumSpan, true};
    }
    // The lower bound is tested first, so it wins over a short data set: with 2 frames a span of 3
    // gives 4.
    if (sampleCount < span) {
        return {sampleCount, true};
    }
    return {span, false};
}

std::optional<ByteAddressEntry> ParseByteAddressEntry(std::string_view text,
                                                      std::int64_t bytesPerFrame) {
    if (text.empty() || text.front() != '&') {
        return std::nullopt;
    }
    std::int64_t address = 0;
    try {
        // The prefix makes ParseEditValue read the digits after '&' as hexadecimal.
        address = ParseEditValue("0x" + std::string(text.substr(1)));
    } catch (const ConversionError&) {
        address = 0;
    }
    ByteAddressEntry entry;
    // Integer division rounds toward zero: address 0x1000 with 4 bytes per frame gives frame
    // 0x400, written as "0x00000400". A frame size below 1 counts as 1.
    entry.frame = address / std::max<std::int64_t>(bytesPerFrame, 1);
    char digits[32];
    // The cast to unsigned prints a negative frame as its two's complement bits, sixteen digits
    // long; the buffer holds "0x", sixteen digits and the NUL.
    std::snprintf(digits, sizeof digits, "0x%08llX",
                  static_cast<unsigned long long>(static_cast<std::uint64_t>(entry.frame)));
    entry.text = digits;
    return entry;
}

ViewWindow ClampTimeWindow(ViewWindow window, std::int64_t sampleCount) {
    const double n = EffectiveSampleCount(sampleCount);
    // The offset is clamped with the span as given, before the span is raised. With 100 frames,
    // offset 99 and span 2 become offset 98, then span 4, trimmed back to 2.
    window.offset = std::min(window.offset, n - window.span);
    window.offset = std::max(window.offset, 0.0);
    window.span = std::max(window.span, static_cast<double>(kMinimumSpan));
    // With fewer frames than kMinimumSpan, the span ends up smaller than the minimum: 3 frames
    // give offset 0 and span 3.
    window.span = std::min(window.span, std::max(n - window.offset, 0.0));
    return window;
}

int ThumbPosition(double offset, std::int64_t sampleCount) {
    // Offset 250 gives thumb 250 with 1000 frames, and 50 with 5000.
    const double thumb = offset / EffectiveSampleCount(sampleCount) * kScrollBarMaximum;
    return static_cast<int>(std::clamp(std::trunc(thumb), 0.0, double{kScrollBarMaximum}));
}

int ScrollPageSize(double span, std::int64_t sampleCount) {
    const double page = span * kScrollBarMaximum / EffectiveSampleCount(sampleCount);
    return static_cast<int>(std::clamp(std::trunc(page), 0.0, double{kScrollBarMaximum}));
}

bool ScrollBarShown(double span, std::int64_t sampleCount) {
    // Compares the raw count, so an empty set never shows the bar.
    return static_cast<double>(sampleCount) > span;
}

std::optional<double> StepOffset(ScrollCode code, int position, double offset, double page,
                                 double last, bool ctrlHeld, bool wholeFrames) {
    switch (code) {
        case ScrollCode::LineUp:
            offset -= 1;
            break;
        case ScrollCode::LineDown:
            offset += 1;
            break;
        case ScrollCode::PageUp:
            offset -= page;
            break;
        case ScrollCode::PageDown:
            offset += page;
            break;
        case ScrollCode::Track:
            // Holding Ctrl lets the thumb be dragged without re-reading the data.
            if (ctrlHeld) {
                return std::nullopt;
            }
            // The thumb maps 0..kScrollBarMaximum linearly onto 0..last: position 500 with last
            // 900 gives 450.
            offset = position * last / kScrollBarMaximum;
            if (wholeFrames) {
                offset = std::trunc(offset);
            }
            break;
        case ScrollCode::Top:
            offset = 0;
            break;
        case ScrollCode::Bottom:
            offset = last;
            break;
        case ScrollCode::Position:
        case ScrollCode::EndScroll:
            break;
    }
    // A negative last (the page covers all the data, the bar is hidden then) gives 0.
    return std::max(0.0, std::min(offset, last));
}

std::optional<double> ScrolledOffset(ScrollCode code, int position, double offset, double span,
                                     std::int64_t sampleCount, bool ctrlHeld) {
    // A page step moves one whole span, and the highest offset keeps a full span on screen.
    return StepOffset(code, position, offset, span, EffectiveSampleCount(sampleCount) - span,
                      ctrlHeld, true);
}

ViewWindow RectangleZoomWindow(double xMin, double xMax, double extent, std::int64_t sampleCount) {
    const double n = EffectiveSampleCount(sampleCount);
    // The negated test also catches zero, negative and NaN extents; chart units are then frames.
    if (!(extent > 0)) {
        extent = n;
    }
    // Offsets and spans are whole frames everywhere else; a rectangle selects fractions.
    const double offset = std::trunc(xMin / extent * n);
    // With extent and count both 1000, xMin 10.25 and xMax 12.5 give offset 10 and span
    // round(2.25) = 2; the span is never below one frame.
    const double span = std::max(std::round((xMax - xMin) / extent * n), 1.0);
    return {offset, span};
}

void ZoomStack::Push(const ZoomLevel& level) {
    m_values.insert(m_values.end(), {level.yMin, level.yMax, level.offset, level.span});
}

std::optional<ZoomLevel> ZoomStack::Pop() {
    // Fewer than four values means no complete level is left.
    if (m_values.size() < 4) {
        return std::nullopt;
    }
    ZoomLevel level;
    level.span = m_values.back();
    m_values.pop_back();
    level.offset = m_values.back();
    m_values.pop_back();
    level.yMax = m_values.back();
    m_values.pop_back();
    level.yMin = m_values.back();
    m_values.pop_back();
    return level;
}

std::string ZoomStack::Caption() const {
    return "(" + std::to_string(Levels()) + ")";
}

int RefreshIntervalMs(std::int32_t updateRate) {
    static constexpr int kIntervals[] = {100, 250, 500, 1000, 2000};
    if (updateRate < 0 || updateRate > 4) {
        return 500;
    }
    return kIntervals[updateRate];
}

}  // namespace korvane

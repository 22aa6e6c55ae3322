#pragma once
// The spectrogram's colour maps as 256-entry tables, and the mapping of a level in dBFS to
// an entry given the reference level (top of the scale) and the dynamic range below it.
// The CLI's pictures and the page draw with the same tables.

#include <array>
#include <cstdint>
#include <string>

namespace korvane {

// Stored by number in settings; the names are what the options panel lists.
enum class ColorMapKind : std::uint8_t {
    Viridis = 0,
    Inferno = 1,
    Turbo = 2,
    Grey = 3,
    InvertedGrey = 4,
    Jet = 5,
};
constexpr int kColorMapKinds = 6;
const char* ColorMapName(ColorMapKind kind);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using ColorTable = std::array<Rgb, 256>;

// The table of a map, from its low end (entry 0) to its high end (entry 255).
const ColorTable& ColorMapTable(ColorMapKind kind);

// The entry of db on a scale from reference - range (entry 0) to reference (entry 255),
// levels outside clamped to the ends; NaN reads entry 0.
inline std::uint8_t ColorIndex(float db, float reference, float range) {
    const float t = (db - (reference - range)) / range * 255.0f + 0.5f;
    const float clamped = t > 0.0f ? (t < 255.0f ? t : 255.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped);
}

}  // namespace korvane

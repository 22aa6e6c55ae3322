#pragma once
// Writes an 8-bit palette PNG row by row, so that a picture of millions of pixels never
// exists in memory in more than its rows of indices. The one place that knows zlib.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace korvane {

struct PngPalette {
    std::array<std::uint8_t, 256 * 3> rgb{};  // entry i at 3i: red, green, blue
};

// Hands out the encoded bytes in pieces; false stops the encoding (a full disk).
using PngOutput = std::function<bool(std::string_view bytes)>;
// Fills row y (width indices into the palette), top row first.
using PngRowSource = std::function<void(std::uint32_t y, std::uint8_t* row)>;

// False when the size is zero or beyond the format's 2^31 - 1, or output refused bytes.
bool WritePalettePng(std::uint32_t width, std::uint32_t height, const PngPalette& palette,
                     const PngRowSource& rows, const PngOutput& output);

}  // namespace korvane

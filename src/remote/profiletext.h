#pragma once
// The value texts of description files as the viewer's settings layer writes and reads
// them: floats in the shortest general form with up to 15 significant digits ("0.01",
// "45271.5628472222", "1E-5"), ints in decimal or "0x" hexadecimal, blanks around a value
// ignored.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

std::string FormatProfileFloat(double value);

// False (value untouched) for an empty or malformed text.
bool ParseProfileInt(std::string_view text, int32_t& value);
bool ParseProfileFloat(std::string_view text, double& value);

std::string_view TrimBlanks(std::string_view text);

}  // namespace korvane

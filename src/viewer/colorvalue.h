#pragma once
// Colours as the settings keep them (0x00BBGGRR, or 0x80000000 + n for system colour n)
// turned into what the widgets draw with. System colours follow the desktop's palette.

#include <QColor>

#include <cstdint>

namespace korvane {

QColor ToDisplayColor(std::uint32_t value);
// The 0x00BBGGRR value of what the colour shows, system colours resolved.
std::uint32_t ResolveColorValue(std::uint32_t value);

}  // namespace korvane

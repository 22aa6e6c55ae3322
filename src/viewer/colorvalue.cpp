/*
 * Turns stored colour values into QColor, or back into plain 0x00BBGGRR numbers. Values with the
 * system flag are looked up in the application palette, others are split into red, green and blue
 * bytes. ResolveColorValue packs the result of ToDisplayColor back into the stored layout.
 */
#include "viewer/colorvalue.h"

#include <QApplication>
#include <QPalette>

namespace korvane {

namespace {

// When this bit is set, the low byte is a system colour index, not RGB.
constexpr std::uint32_t kSystemColorFlag = 0x80000000u;

// The desktop palette's nearest match for the system colour indexes the settings use.
QColor SystemColor(std::uint32_t index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
        case 5:  // window background
            return palette.color(QPalette::Base);
        case 8:  // window text
            return palette.color(QPalette::Text);
        case 13:  // selection
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:  // button face
            return palette.color(QPalette::Button);
        case 16:  // button shadow
            return palette.color(QPalette::Dark);
        case 18:  // button text
            return palette.color(QPalette::ButtonText);
        case 23:  // tool-tip text
            return palette.color(QPalette::ToolTipText);
        case 24:  // tool-tip background
            return palette.color(QPalette::ToolTipBase);
        default:
            // Any index not listed falls back to the window colour.
            return palette.color(QPalette::Window);
    }
}

}  // namespace

QColor ToDisplayColor(std::uint32_t value) {
    if ((value & kSystemColorFlag) != 0) {
        // Only the low byte is the index; the bits between it and the flag are ignored.
        return SystemColor(value & 0xFFu);
    }
    // Red is in the low byte and blue in the third: 0x000000FF gives red 255, 0x00FF0000 gives
    // blue 255.
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

std::uint32_t ResolveColorValue(std::uint32_t value) {
    const QColor color = ToDisplayColor(value);
    // Alpha is dropped. The packing mirrors ToDisplayColor's split, so a plain RGB value comes
    // back unchanged.
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

}  // namespace korvane

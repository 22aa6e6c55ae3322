#pragma once
// File names between the system (bytes, not always UTF-8) and Qt's text. Qt's own
// decoding puts U+FFFD for every byte that is not UTF-8, so a name read into a widget
// and back names another file. Here such a byte becomes a lone surrogate U+DC80 to
// U+DCFF (shown as a placeholder) and turns back into the same byte: every name
// survives the round trip.

#include <QString>

#include <string>
#include <string_view>

namespace korvane {

QString FileNameToQt(std::string_view bytes);
std::string FileNameFromQt(const QString& text);

}  // namespace korvane

#pragma once
// The program's picture: a trace over a grid and its spectrum below, on a dark tile. The
// same drawing is kept as an SVG for the desktop (data/korvane.svg, resource
// ":/korvane/korvane.svg").

#include <QIcon>
#include <QRectF>

class QPainter;

namespace korvane {

void DrawKorvaneLogo(QPainter& painter, const QRectF& area);
// The picture as a window icon.
QIcon KorvaneIcon();

}  // namespace korvane

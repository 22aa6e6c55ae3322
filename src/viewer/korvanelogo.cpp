/*
 * Draws the program's picture into any rectangle: the drawing is laid out on a fixed 64 by 64
 * tile, which is centred in the area and scaled to fit. The same drawing is painted into pixmaps
 * of several sizes to build the window icon.
 */
#include "viewer/korvanelogo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace korvane {

// Any state the drawing changes is saved first and restored at the end, so the caller's pen, brush
// and transform come back unchanged.
void DrawKorvaneLogo(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Laid out on a 64 x 64 tile, as the SVG is.
    const double side = std::min(area.width(), area.height());
    // The tile stays square and centred; for example, an area of 100 by 60 gives side 60 and a
    // tile spanning x 20 to 80.
    painter.translate(area.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 64.0, side / 64.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1b, 0x2a, 0x41));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    painter.setPen(QPen(QColor(0x3c, 0x55, 0x78), 1));
    // Four grid lines, at y 14, 26, 38 and 50.
    for (int line = 14; line <= 50; line += 12) {
        painter.drawLine(QPointF(8, line), QPointF(56, line));
    }

    QPainterPath trace;
    for (int i = 0; i <= 48; ++i) {
        const double x = 8 + i;
        // Two full periods of the sine over the 49 points from x 8 to 56, swinging 10 units either
        // side of y 26.
        const double y = 26 - 10 * std::sin(i * 2 * std::numbers::pi / 24);
        i == 0 ? trace.moveTo(x, y) : trace.lineTo(x, y);
    }
    painter.setPen(QPen(QColor(0xff, 0xa6, 0x2b), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);

    constexpr std::array<double, 7> kBars{4, 14, 5, 9, 3, 6, 2};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5e, 0xc8, 0xe5));
    for (std::size_t i = 0; i < kBars.size(); ++i) {
        // Bars stand 6.5 units apart on a baseline at y 54; for example, bar 1 spans x 16.5 to
        // 20.5 and rises 14 units.
        const double x = 10 + static_cast<double>(i) * 6.5;
        painter.drawRect(QRectF(x, 54 - kBars[i], 4, kBars[i]));
    }
    painter.restore();
}

QIcon KorvaneIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // The pixmap starts transparent, so the area outside the rounded tile stays clear in the
        // icon.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DrawKorvaneLogo(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace korvane
